// Bitmap fonts: the glyph data class, glyph lookup with the TrueType fallback,
// and the glyph-sequence files.
#include "text/FontBitmap.h"

#include "core/DataSourceName.h"
#include "files/FileHandle.h"
#include "files/PathQueries.h"
#include "object/ReflectMacros.h"
#include "object/ResourceCollection.h"

namespace ql {

// Serves the characters of a code range from the frames of a glyph sequence and leaves other codes
// to the lookup of CFont. The first GetGlyph loads the compiled sequence, unless SetGlyphData or
// LoadGlyphSequence has supplied data before; m_GlyphDataTried keeps that load from being
// repeated. The height stored with the frames is passed to CFont as the ascent. LoadGlyphSequence
// and SaveGlyphSequence share one layout, so their field order must change together.
QL_DEFINE_CLASS(CFontBitmapData, 2.0f) {
  r.Unsigned("Height Without Decenders", &CFontBitmapData::m_HeightWithoutDecenders, 0);
}

QL_DEFINE_CLASS(CFontBitmap, 3.0f) {
  r.Unsigned("Bitmap/First ASCII", &CFontBitmap::m_FirstAscii, 32, 0, 255);
  r.Unsigned("Bitmap/Last ASCII", &CFontBitmap::m_LastAscii, 125, 0, 255);
  r.Bool("Load/Blended With Black", &CFontBitmap::m_BlendedWithBlack, false);
  r.Bool("Load/Fixed Width", &CFontBitmap::m_FixedWidth, false);
}

CFontBitmap::~CFontBitmap() { delete m_GlyphData; }

// Takes ownership. Null is accepted and also stops the automatic load, so every code then goes to
// CFont::GetGlyph; data without frames leaves the ascent as it was.
void CFontBitmap::SetGlyphData(CFontBitmapData* data) {
  if (data != m_GlyphData) delete m_GlyphData;
  m_GlyphData = data;
  m_GlyphDataTried = true;
  if (data && data->GetFrameCount() > 0) SetAscent(int(data->m_HeightWithoutDecenders));
}

CFontBitmapData* CFontBitmap::EnsureGlyphData() {
  if (!m_GlyphData) {
    m_GlyphData = new CFontBitmapData;
    m_GlyphData->ResetProperties();
  }
  return m_GlyphData;
}

void CFontBitmap::LoadGlyphData() {
  // Set before the early returns, so a failed load is not tried again for each character.
  m_GlyphDataTried = true;
  CFontBitmapData* data = EnsureGlyphData();
  CTextString path;
  if (!FindObjectSourceFile(this, &path)) return;
  CTextString folder, file;
  path.SplitPath(&folder, &file);
  // A font file's name ends in ".FONT.TXT".
  if (file.GetLength() <= 9) return;
  // Cuts the 9 characters of the suffix: "Menu.FONT.TXT" has 13, which leaves "Menu".
  const CTextString name = file.Left(file.GetLength() - 9);
  if (data->LoadCompiled(folder.GetText(), name.GetText())) SetAscent(int(data->m_HeightWithoutDecenders));
}

CFrame* CFontBitmap::GetGlyph(int code) {
  if (!m_GlyphDataTried) LoadGlyphData();
  // Unsigned on purpose: with First ASCII 32, code 65 gives frame 33, while code 10 wraps to
  // 4294967274 and fails the frame count test.
  const uint32_t offset = uint32_t(code) - m_FirstAscii;
  if (m_GlyphData && offset <= m_LastAscii && offset < m_GlyphData->GetFrameCount())
    return m_GlyphData->GetFrame(offset);
  return CFont::GetGlyph(code);
}

bool CFontBitmap::LoadGlyphSequence(const char* folder, const char* name) {
  const CTextString path = GetSequenceSourcePath(folder, name);
  CDataSourceNameScope source(path);
  CFileHandle in;
  if (!in.Open(path, FileOpenRead | FileOpenWholeFile)) return false;
  uint32_t first = 0, last = 0, ascent = 0;
  if (!in.ReadU32(&first) || !in.ReadU32(&last) || !in.ReadU32(&ascent)) return false;
  if (first > 255 || last > 255 || ascent > 65535) return false;
  m_FirstAscii = first;
  m_LastAscii = last;
  CFontBitmapData* data = EnsureGlyphData();
  m_GlyphDataTried = true;
  if (!data->ReadSourceBody(&in)) return false;
  SetAscent(int(ascent));
  // The compiled file carries the ascent for the glyph path.
  data->m_HeightWithoutDecenders = ascent;
  const CTextString compiled = GetSequenceCompiledPath(folder, name, GetFrameBitDepth());
  // A compiled file that exists is kept, even if its contents differ from what was just read.
  if (!FileExists(compiled.GetText(), 0)) data->SaveCompiled(compiled.GetText());
  return true;
}

bool CFontBitmap::SaveGlyphSequence(const char* folder, const char* name, int quality, bool forceLossless,
                                    bool wasRLE) {
  CFileHandle out;
  if (!out.Open(GetSequenceSourcePath(folder, name), FileOpenCreate | FileOpenWrite | FileOpenMakeFolders))
    return false;
  out.WriteU32(m_FirstAscii);
  out.WriteU32(m_LastAscii);
  out.WriteU32(uint32_t(GetAscent()));
  const bool written = EnsureGlyphData()->WriteSourceBody(&out, quality, forceLossless, wasRLE);
  // The close comes first so that it runs even when writing the body failed.
  return out.CloseChecked() && written;
}

}  // namespace ql
