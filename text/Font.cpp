// CFont: properties, the FreeType face over our file layer, glyph frames, and
// the measuring, wrapping and drawing of text; the TrueType file list.
#include "text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "blit/BlitType.h"
#include "blit/TransparentMaskBlitType.h"
#include "core/FatalError.h"
#include "core/FileSearchSpec.h"
#include "core/PlatformHelpers.h"
#include "files/FileHandle.h"
#include "files/FileNameList.h"
#include "image/Frame.h"
#include "image/DepthConversion.h"
#include "image/ImageLoadFilter.h"

namespace ql {

// ------------------------------------------------------------ the FreeType face

namespace {

// Shared by all faces: the first CFontFace starts the library, and the last one to go shuts it
// down.
FT_Library g_FreeType = nullptr;
// Counts the faces whose constructor ran to its end. A face that fails while opening is not in it,
// which is why Fail can test for 0.
int g_OpenFaces = 0;

// The font engine's failures end the process with exit code 1.
constexpr int kFontEngineExitCode = 1;

// Callers depend on this not returning: the CFontFace constructor goes on to use m_Face without
// another test.
[[noreturn]] void FontFatal(const char* message, int error) {
  CTextString text;
  text.Format("%s\n  error = 0x%04x\n", message, unsigned(error));
  FatalDataErrorWithExitCode("FATAL ERROR", text.GetText(), kFontEngineExitCode);
}

// FreeType's read callback. For a count of 0 FreeType expects a status, where 0 means success;
// nothing need move then, because each real read carries its own offset and seeks first. For other
// counts the result is the number of bytes read, so 0 reports a failure.
unsigned long FontStreamRead(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
  if (count == 0) return 0;
  auto* file = static_cast<CFileHandle*>(stream->descriptor.pointer);
  if (!file->Seek(int64_t(offset))) return 0;
  return file->Read(buffer, uint32_t(count));
}

// FreeType calls this from FT_Done_Face, so m_File and m_Stream have to be alive until the face is
// gone.
void FontStreamClose(FT_Stream stream) { static_cast<CFileHandle*>(stream->descriptor.pointer)->Close(); }

}  // namespace

// One open face: the file stays open for the face's whole life, read through
// a FreeType stream record over our file handle.
class CFontFace {
 public:
  QL_POOL_ALLOCATED

  CFontFace(const CTextString& path, float pointSize) : m_PointSize(pointSize) {
    if (!g_FreeType) {
      const FT_Error error = FT_Init_FreeType(&g_FreeType);
      if (error) {
        // Reset before the report, which may unwind into a test's handler: the next face then
        // tries to start the library again.
        g_FreeType = nullptr;
        FontFatal("Could not initialize FreeType library", error);
      }
    }
    const CTextString failure = path + " is not a font file or could not be opened";
    if (!m_File.Open(path, FileOpenRead | FileOpenOwnHandle | FileOpenArchiveFile)) Fail(failure);
    // FreeType looks at more fields of these plain C records than are set here, so the rest must
    // be zero and not leftover memory.
    std::memset(&m_Stream, 0, sizeof m_Stream);
    m_Stream.size = m_File.GetLength();
    m_Stream.descriptor.pointer = &m_File;
    m_Stream.read = FontStreamRead;
    m_Stream.close = FontStreamClose;
    std::memset(&m_Arguments, 0, sizeof m_Arguments);
    m_Arguments.flags = FT_OPEN_STREAM;
    m_Arguments.stream = &m_Stream;
    if (FT_Open_Face(g_FreeType, &m_Arguments, 0, &m_Face)) {
      m_Face = nullptr;
      Fail(failure);
    }
    // FreeType takes sizes in 64ths of a point: 12 points become 768. At 72 dots per inch a point
    // is a pixel, so that font has 12 pixels to the em.
    const FT_F26Dot6 size = FT_F26Dot6(pointSize * 64.0f);
    FT_Set_Char_Size(m_Face, size, size, 72, 72);
    // Counted as the last step. A constructor left early by Fail has no destructor run for it, so
    // counting sooner would leave the number too high and the library open.
    ++g_OpenFaces;
  }

  ~CFontFace() {
    // The face goes before the library, because FT_Done_FreeType also destroys the faces that are
    // still open and m_Face would then be released twice.
    if (m_Face) FT_Done_Face(m_Face);
    if (--g_OpenFaces == 0 && g_FreeType) {
      FT_Done_FreeType(g_FreeType);
      g_FreeType = nullptr;
    }
    m_File.Close();
  }

  FT_Face Face() const { return m_Face; }
  // FreeType's metrics are in 64ths of a pixel, so the shift by 6 leaves whole pixels: 704 gives
  // 11.
  int FaceAscent() const { return m_Face ? int(m_Face->size->metrics.ascender >> 6) : 0; }
  // FreeType gives a descender below the baseline as a negative number. It is negated before the
  // shift, so that -200 gives 3 and not -4 turned round.
  int FaceDescent() const { return m_Face ? int((-m_Face->size->metrics.descender) >> 6) : 0; }
  // The same kept inside a glyph frame of bound rows: the ascent first, the
  // descent in what is left (a negative one counts as 0).
  int BoundedAscent(int bound) const { return std::clamp(FaceAscent(), 0, bound); }
  // With a bound of 48, an ascent of 40 and a descent of 20, the descent becomes 8, so the two
  // together do not pass the bound. The upper limit cannot be negative, as BoundedAscent is at
  // most bound.
  int BoundedDescent(int bound) const { return std::clamp(FaceDescent(), 0, bound - BoundedAscent(bound)); }
  int m_Ascent = 0;  // 0 until the first glyph is made

 private:
  // The library closes again when no face is open; the report may unwind
  // into a test's handler.
  [[noreturn]] void Fail(const CTextString& text) {
    // The failing face has not been counted yet, so 0 means that no other font is using the
    // library.
    if (g_OpenFaces == 0 && g_FreeType) {
      FT_Done_FreeType(g_FreeType);
      g_FreeType = nullptr;
    }
    FontFatal(text.GetText(), 0);
  }

  FT_Face m_Face = nullptr;
  float m_PointSize;
  CFileHandle m_File;
  // FreeType keeps a pointer to this record while the face is open, and the record points to
  // m_File. A CFontFace must therefore stay at its address once it is built.
  FT_StreamRec m_Stream;
  FT_Open_Args m_Arguments;
};

int GetOpenFontFaceCount() { return g_OpenFaces; }

// ------------------------------------------------------------ the TrueType file list

namespace {
bool g_TrueTypeListScanned = false;
constexpr const char kTrueTypeFolder[] = "Resources/";
}  // namespace

// The list is created on the first call, so the "Font Family" descriptor can be given its address
// even when no scan has filled it.
CFileNameList& GetTrueTypeFileList() {
  static CFileNameList list;
  return list;
}

void ScanTrueTypeFontFiles() {
  if (g_TrueTypeListScanned) return;
  // The flag records the scan, not the list's count, so a folder without fonts is not searched
  // again on each call.
  g_TrueTypeListScanned = true;
  CFileSearchSpec search;
  search.SetFilesWithExtension(kTrueTypeFolder, "ttf");
  GetTrueTypeFileList().Fill(search, 0);
}

void ResetTrueTypeFileListForTests() {
  g_TrueTypeListScanned = false;
  GetTrueTypeFileList().Clear();
}

// Fonts hold a position in the list, not a name. An index outside it, such as -1 or any index
// after the list was cleared, leads to the default family's file in the resource folder.
CTextString GetTrueTypeFilePath(int32_t index) {
  CFileNameList& list = GetTrueTypeFileList();
  if (index >= 0 && index < list.GetCount()) return list.GetNameString(index);
  return CTextString(kTrueTypeFolder) + kDefaultFontFamily;
}

// ------------------------------------------------------------ property descriptors

namespace {

// "Font Family": a name not in the list falls back to the default family
// (index -1 when that is not listed either) instead of a fatal report.
class CFontFamilyPropertyDescriptor : public CEnumPropertyDescriptor {
 public:
  using CEnumPropertyDescriptor::CEnumPropertyDescriptor;
  // Returns the same derived type, so a copied descriptor keeps the fallback in SetFromText.
  CPropertyDescriptor* Clone() const override { return new CFontFamilyPropertyDescriptor(*this); }
  void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const override {
    CNamedList* list = GetValueList();
    int index = list ? list->FindNameText(value.GetText(), -1) : -1;
    if (index < 0 && list) index = list->FindNameText(kDefaultFontFamily, -1);
    // The untyped pointer stands for a CObject and is cast back to that first, so that the step to
    // CFont can adjust the address if the base does not sit at its start. Going through the setter
    // also drops glyphs of the former family.
    static_cast<CFont*>(static_cast<CObject*>(object))->SetFontFamily(index);
  }
  // Written as the file's name.
  void GetText(const void* object, CTextString* text) const override {
    CEnumPropertyDescriptor::GetText(object, text);
    *text = CTextString(GetFileNamePart(text->GetText()));
  }
};

// "Blit Type": the default name may not be registered yet; it then leaves the
// font without a blit type (glyphs then go through "Transparent Mask" itself). Other
// names follow the enumeration's rules.
class CFontBlitTypePropertyDescriptor : public CEnumPropertyDescriptor {
 public:
  using CEnumPropertyDescriptor::CEnumPropertyDescriptor;
  CPropertyDescriptor* Clone() const override { return new CFontBlitTypePropertyDescriptor(*this); }
  void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const override {
    CNamedList* list = GetValueList();
    if (list && GetDefaultName() && value.CompareNoCaseText(GetDefaultName()) == 0 &&
        list->FindNameText(value.GetText(), -1) < 0) {
      // Index -1 makes SetBlitTypeIndex store a null blit type, the state that GetText recognises
      // when it writes the default name back.
      static_cast<CFont*>(static_cast<CObject*>(object))->SetBlitTypeIndex(-1);
      return;
    }
    CEnumPropertyDescriptor::SetFromText(object, value, stream);
  }
  // Without the blit type the default name is kept, so a re-saved file keeps it.
  void GetText(const void* object, CTextString* text) const override {
    CEnumPropertyDescriptor::GetText(object, text);
    if (text->IsEmpty() && GetDefaultName() &&
        static_cast<const CFont*>(static_cast<const CObject*>(object))->GetBlitType() == nullptr)
      *text = GetDefaultName();
  }
};

// Describes the size a font had before its first scaling. It is no member of CFont, hence the
// location with offset 0: ScalePointSize keeps the value as a dynamic one on the fonts that need
// it. The descriptor is made once and shared by all of them.
CFloatPropertyDescriptor* OriginalPointSizeDescriptor() {
  static CFloatPropertyDescriptor* descriptor = [] {
    auto* d = new CFloatPropertyDescriptor("OriginalPointSize", CMemberLocation{0, uint32_t(sizeof(float))}, 1,
                                           12.0f, nullptr, 0.0f, 200.0f, 1.0f, "Points");
    AttachPropertyToClassTree(d, CFont::GetStaticClassInfo(), 0, "");
    return d;
  }();
  return descriptor;
}
// Calls the function while the program loads, so the property is attached to the class without
// waiting for a first ScalePointSize. The comma expression merely gives the constant a value.
[[maybe_unused]] const bool g_OriginalPointSizeAtLoad = (OriginalPointSizeDescriptor(), true);

}  // namespace

// The family, point size and capitals settings go through their setters because the kept glyphs
// depend on them, and the setters release those glyphs. Writing the members directly would leave
// glyphs of the former setting in use.
QL_DEFINE_CLASS(CFont, 13.0f) {
  r.Add(new CFontFamilyPropertyDescriptor("Font Family", MemberLocationOf(&CFont::m_FontFamily),
                                          &GetTrueTypeFileList(), 1, kDefaultFontFamily, nullptr))
      .Setter<&CFont::SetFontFamily>();
  r.Add(new CFontBlitTypePropertyDescriptor("Blit Type", MemberLocationOf(&CFont::m_BlitTypeIndex),
                                            &CBlitTypeRegistry::GetInstance(), 1, "Transparent Mask", nullptr))
      .Setter<&CFont::SetBlitTypeIndex>();
  auto* color = new CColorProperty("Generated Color", MemberLocationOf(&CFont::m_GeneratedColor), 1, 255, 255, 255,
                                   255, nullptr);
  color->SetHasAlpha(true);
  r.Add(color);
  r.Float("Point Size", &CFont::m_PointSize, 12.0f, 3.0f, 72.0f, 1.0f).Setter<&CFont::SetPointSize>();
  r.Bool("Generate All Caps", &CFont::m_GenerateAllCaps, false).Setter<&CFont::SetGenerateAllCaps>();
}

// ------------------------------------------------------------ construction and properties

CFont::CFont() : m_Glyphs(255, nullptr) {
  m_GeneratedColor.Set(255, 255, 255, 255);  // the property defaults, for fonts made directly
  CBlitTypeRegistry& registry = CBlitTypeRegistry::GetInstance();
  const int index = registry.FindNameText("Transparent Mask", -1);
  // Null is a valid state here: DrawGlyph then draws with g_TransparentMaskBlitType.
  m_BlitType = index >= 0 ? registry.GetBlitType(index) : nullptr;
}

CFont::~CFont() {
  CFont::ReleaseGlyphs();
}

// Stores the index and drops the face without opening a file. RenderGlyph opens the new one for
// the next glyph, so a missing font file is reported there and not here.
void CFont::SetFontFamily(int32_t index) {
  m_FontFamily = index;
  ReleaseGlyphs();
}

void CFont::SetBlitTypeIndex(int32_t index) {
  m_BlitTypeIndex = index;
  CBlitTypeRegistry& registry = CBlitTypeRegistry::GetInstance();
  // An index outside the registry is still stored, but gives a null blit type.
  m_BlitType = index >= 0 && index < registry.GetCount() ? registry.GetBlitType(index) : nullptr;
}

void CFont::SetPointSize(float size) {
  // The face is opened for one size, so it goes together with its glyphs. This happens even when
  // the size stays the same, which is why ScalePointSize compares first.
  ReleaseGlyphs();
  m_PointSize = size;
}

void CFont::SetGenerateAllCaps(bool on) {
  ReleaseGlyphs();
  m_GenerateAllCaps = on ? 1 : 0;
}

// Rounded up to whole points: 11.5 gives 12.
int CFont::GetPointSize() const { return int(std::ceil(m_PointSize)); }

// The factor applies to the size before the first scaling, not to the present one, so calls do not
// add up: a 12 point font scaled by 2 and then by 0.5 goes to 24 and then to 6, not back to 12.
void CFont::ScalePointSize(float factor) {
  CFloatPropertyDescriptor* original = OriginalPointSizeDescriptor();
  float unscaled;
  if (HasDynamicValue(original)) {
    unscaled = original->GetDynamicValue(this);
  } else {
    unscaled = m_PointSize;
    original->SetDynamicValue(this, unscaled);
  }
  const float size = unscaled * factor;
  if (size != m_PointSize) SetPointSize(size);
}

// ------------------------------------------------------------ glyphs

void CFont::ReleaseGlyphs() {
  // The ascent comes from the face and goes with it; 0 tells GetAscent to find it again.
  m_Ascent = 0;
  delete m_Face;
  m_Face = nullptr;
  // Taken by reference so that the slots themselves become null. The table keeps its length, and
  // GetGlyph sees the empty slots as glyphs still to be made.
  for (CFrame*& glyph : m_Glyphs) {
    delete glyph;
    glyph = nullptr;
  }
  m_GlyphBytes = 0;
}

// The mask turns a negative value from a signed char into its unsigned code: -23 becomes 233,
// where GetGlyph itself would answer null.
CFrame* CFont::GetGlyphForChar(int code) { return GetGlyph(code & 0xff); }
CFrame* CFont::GetGlyphForWideChar(int code) { return GetGlyph(code & 0xffff); }

// Looks in the table first and renders on a miss. The font owns the frame, and a later call for
// another code may delete it when KeepGlyph empties the cache, so use it before asking for the
// next glyph.
CFrame* CFont::GetGlyph(int code) {
  if (code < 0) return nullptr;
  // Just the letters a to z are mapped: 'b' (98) becomes 66 and shares the slot of 'B'.
  if (m_GenerateAllCaps && code >= 'a' && code <= 'z') code -= 'a' - 'A';
  // The table is indexed by code and grows to the highest one asked for: code 8364 makes it 8365
  // slots long, the new ones null.
  if (uint32_t(code) >= m_Glyphs.size()) m_Glyphs.resize(size_t(code) + 1, nullptr);
  if (CFrame* glyph = m_Glyphs[size_t(code)]) return glyph;
  CFrame* glyph = RenderGlyph(code);
  // A glyph that could not be made leaves its slot null, so it is tried again on the next request.
  if (glyph) KeepGlyph(code, glyph);
  return glyph;
}

namespace {

// A glyph frame is at most this many em squares wide and high at the font's
// size (1 point = 1 pixel): hostile metrics or outlines cannot make it larger.
constexpr int kGlyphEmBound = 4;

int GlyphSizeBound(float pointSize) {
  // A size outside the range, or one that is not a number, counts as one pixel and gives a bound
  // of 4. A size of 12.5 is rounded up to 13 and gives 52.
  const float em = pointSize > 1.0f && pointSize < 1000.0f ? std::ceil(pointSize) : 1.0f;
  return kGlyphEmBound * int(em);
}

// The cached glyphs' bytes, added up per font: past this the font lets go of
// the glyphs it holds before it keeps another.
constexpr uint64_t kGlyphCacheBytes = uint64_t(4) << 20;

}  // namespace

int CFont::GetGlyphSizeBound() const { return GlyphSizeBound(m_PointSize); }
uint64_t CFont::GetGlyphCacheLimit() { return kGlyphCacheBytes; }

// The new glyph is not in the table yet, so emptying the table cannot delete it. The caller must
// have found the slot null, as GetGlyph has, or the frame in it would be lost.
void CFont::KeepGlyph(int code, CFrame* glyph) {
  const uint64_t bytes = glyph ? glyph->GetMemorySize() : 0;
  // The limit is 4194304 bytes: with 4190000 held, a glyph of 5000 bytes empties the table first.
  // One glyph above the limit by itself is still kept, alone.
  if (m_GlyphBytes + bytes > kGlyphCacheBytes) {
    for (CFrame*& kept : m_Glyphs) {
      delete kept;
      kept = nullptr;
    }
    m_GlyphBytes = 0;
  }
  m_Glyphs[size_t(code)] = glyph;
  m_GlyphBytes += bytes;
}

// Goes from FreeType's outline to a coverage bitmap, then to 32-bit pixels, then to the frame
// depth. The caller owns the result. Null means that this glyph could not be made, while a font
// file that cannot be opened or has no Unicode charmap ends in a fatal report.
CFrame* CFont::RenderGlyph(int code) {
  // Glyph colours are always opaque.
  m_GeneratedColor.Set(m_GeneratedColor.Red(), m_GeneratedColor.Green(), m_GeneratedColor.Blue(), 255);
  // Opened for the first glyph and kept for the following ones until ReleaseGlyphs.
  if (!m_Face) m_Face = new CFontFace(GetTrueTypeFilePath(m_FontFamily), m_PointSize);
  FT_Face face = m_Face->Face();
  if (FT_Error error = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) FontFatal("Invalid charmap.\n", error);
  FT_Glyph glyph = nullptr;
  // A character that the font lacks gets glyph index 0, the font's own sign for a missing
  // character, so it still yields a frame. Bitmaps embedded in the font are passed over in favour
  // of outlines.
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(code & 0xffff)), FT_LOAD_NO_BITMAP) ||
      FT_Get_Glyph(face->glyph, &glyph))
    return nullptr;
  const int bound = GlyphSizeBound(m_PointSize);
  const int advance = std::clamp(int(face->glyph->advance.x >> 6), 0, bound);
  // An outline whose box passes the bound is not rendered at all: it stands
  // as an empty cell (FreeType would make its whole bitmap first).
  FT_BBox box;
  FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
  const bool oversized = int64_t(box.xMax) - box.xMin > bound || int64_t(box.yMax) - box.yMin > bound;
  // The last argument lets FreeType free the outline once the bitmap replaces it. On failure glyph
  // still points to the outline, so the FT_Done_Glyph below is right in both cases.
  if (!oversized && (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) ||
                     glyph->format != FT_GLYPH_FORMAT_BITMAP)) {
    FT_Done_Glyph(glyph);
    return nullptr;
  }
  // Stands in for the bitmap of an oversized outline, whose glyph was not converted and must not
  // be read as a bitmap glyph. Its zero size makes empty true.
  static const FT_Bitmap kNoBitmap = {};
  const FT_Bitmap& bitmap = oversized ? kNoBitmap : reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap;
  const int left = oversized ? 0 : reinterpret_cast<FT_BitmapGlyph>(glyph)->left;
  const int top = oversized ? 0 : reinterpret_cast<FT_BitmapGlyph>(glyph)->top;
  // An empty bitmap is no failure: a space has no pixels but still needs a frame as wide as its
  // advance, since measuring and drawing step by the frame's width.
  const bool empty = bitmap.width == 0 || bitmap.rows == 0;
  if (!empty && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
    FT_Done_Glyph(glyph);
    return nullptr;
  }
  const int ascent = m_Face->BoundedAscent(bound), descent = m_Face->BoundedDescent(bound);
  // Left here for GetAscent, which makes a glyph in order to learn it.
  if (m_Face->m_Ascent == 0) m_Face->m_Ascent = ascent;
  // Wide enough for both the pixels and the advance: a bitmap 9 wide with an advance of 7 gives 9.
  // The 1 keeps a glyph without either from asking for a frame of no width.
  const int width = std::max({std::min(int(bitmap.width), bound), advance, 1});
  // With an ascent of 11 and a descent of 3, a bitmap of 9 rows still gets 14 rows, so glyphs of
  // ordinary height share one frame height.
  const int height = std::max({std::min(int(bitmap.rows), bound), 1, ascent + descent});

  CFrame* frame = new CFrame;
  frame->Create(width, height, 32);
  uint8_t* pixels = frame->Pixels();
  if (!pixels) {
    delete frame;
    FT_Done_Glyph(glyph);
    return nullptr;
  }
  const uint8_t b = m_GeneratedColor.Blue(), g = m_GeneratedColor.Green(), r = m_GeneratedColor.Red();
  // The bitmap's top row lands at ascent - top, so the baseline is row ascent;
  // what falls outside the frame is cut off.
  for (int row = 0; !empty && row < int(bitmap.rows); ++row) {
    // With an ascent of 11 and a top of 9, row 0 lands on frame row 2, and row 9 on row 11, the
    // first below the baseline.
    const int y = ascent - top + row;
    if (y < 0 || y >= height) continue;
    // Rows are pitch bytes apart, which may be more than the bitmap's width.
    const uint8_t* coverage = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
    for (int column = 0; column < int(bitmap.width); ++column) {
      const int x = left + column;
      if (x < 0 || x >= width || coverage[column] == 0) continue;
      uint8_t* p = pixels + (ptrdiff_t(y) * width + x) * 4;
      p[0] = b, p[1] = g, p[2] = r, p[3] = coverage[column];
    }
  }
  frame->SetHotSpotOffset(0, 1 - descent);
  FT_Done_Glyph(glyph);
  // Kept at the frame depth with run lengths, the colour rounded as fills round it.
  ConvertGlyphFrame(frame, GetFrameBitDepth());
  return frame;
}

void ConvertGlyphFrame(CFrame* glyph, int32_t bits) {
  if (!glyph) return;
  CImageLoadFilter chain;
  chain.InsertNode(NewLoadFilterNode<CConvertDepthFilter>(false, bits));
  chain.AddFilter(LoadFilterRunLengthEncode);
  chain.Apply(glyph);
  // Tested after the chain has run, because the depth and the run length kind are results of the
  // conversion.
  if (glyph->BitsPerPixel() == 16 && glyph->RunLengthKind() == FrameRunLengthAlphaPlane) glyph->BuildSolidCoverage();
}

CFrame* CFont::GetGlyphIfPrintable(int code) { return code < 20 ? nullptr : GetGlyph(code); }

int CFont::GetCharWidth(int code) {
  // The same floor of 20 as in DrawRange, so control codes such as a line feed take no room in
  // measuring or in drawing.
  if (code < 20) return 0;
  CFrame* glyph = GetGlyph(code);
  return glyph ? glyph->Width() : 0;
}

int CFont::GetAscent() {
  if (m_Ascent == 0) {
    // Asked for its side effect: rendering opens the face and notes the ascent. If the glyph fails
    // but the face is open, the ascent comes from the face's metrics.
    GetGlyphForChar('A');
    if (m_Ascent == 0 && m_Face)
      m_Ascent = m_Face->m_Ascent ? m_Face->m_Ascent : m_Face->BoundedAscent(GlyphSizeBound(m_PointSize));
  }
  return m_Ascent;
}

int CFont::GetLineHeight() {
  // Comes before the loop because it may render 'A', which gives the loop a glyph to find in a
  // font not used so far.
  const int ascent = GetAscent();
  for (CFrame* glyph : m_Glyphs)
    if (glyph) return glyph->HotSpotY() + ascent;
  return ascent;
}

void CFont::DrawGlyph(CFrameInterface* target, CFrame* glyph, int x, int y) {
  if (!target || !glyph) return;
  target->BlitFrameAt(glyph, x, y, m_BlitType ? *m_BlitType : static_cast<CBlitType&>(g_TransparentMaskBlitType));
}

// ------------------------------------------------------------ measuring

int CFont::CharCode(const CTextString& text, int index) const {
  const int code = text.GetAtUnchecked(index);
  return text.IsWide() ? code & 0xffff : code & 0xff;  // narrow characters are unsigned
}

uint32_t CFont::GetTextWidth(const CTextString& text, int count) {
  const int length = text.GetLength();
  // A negative count, or one past the end, means the whole text.
  const int n = count < 0 || count > length ? length : count;
  return GetTextRangeWidth(text, 0, n, 0);
}

uint32_t CFont::GetTextWidth(const char* text, int count) { return GetTextWidth(CTextString(text), count); }

uint32_t CFont::GetMultiLineTextWidth(const CTextString& text) {
  uint32_t widest = 0;
  const int length = text.GetLength();
  // The test allows start to equal length, so the empty line after a final line feed is visited
  // too; it measures 0.
  for (int start = 0; start <= length;) {
    int end = text.FindChar('\n', start);
    if (end < 0) end = length;
    widest = std::max(widest, GetTextWidth(text.Mid(start, end - start), -1));
    start = end + 1;
  }
  return widest;
}

uint32_t CFont::GetMultiLineTextWidth(const char* text) { return GetMultiLineTextWidth(CTextString(text)); }

int CFont::GetMultiLineTextHeight(const CTextString& text, int lineGap) {
  // A final line feed opens one more line here: "a\nb\n" counts as 3, and an empty text as 1.
  // Three lines of 14 with a gap of 2 are 46 high.
  const int lines = text.CountChar('\n') + 1;
  return lines * GetLineHeight() + lineGap * (lines - 1);
}

int CFont::GetMultiLineTextHeight(const char* text, int lineGap) {
  return GetMultiLineTextHeight(CTextString(text), lineGap);
}

// ------------------------------------------------------------ wrapping
//
// Every wrap walks its text once by index ranges: no line copies the rest of
// its paragraph, and a word is measured only until it no longer fits.

struct CFont::Codes {
  // Points into the text's own block without copying it, so the text must outlive this object and
  // stay unchanged.
  explicit Codes(const CTextString& text)
      : narrow(text.IsWide() ? nullptr : reinterpret_cast<const uint8_t*>(text.GetText())),
        wide(text.IsWide() ? text.GetWideText() : nullptr),
        length(text.GetLength()) {}
  int operator[](int i) const { return narrow ? narrow[i] : int(wide[i]); }
  bool IsWide() const { return narrow == nullptr; }

  const uint8_t* narrow;
  const WideChar* wide;
  int length;
};

namespace {

// The first space or line feed at or after from (end when none), from the
// memo when an earlier scan already passed from.
template <class Codes, class Memo>
int WordEnd(const Codes& text, int from, int end, Memo* memo) {
  // Between the start of the earlier scan and its end there is no space or line feed, so the
  // answer is the same from any point there. Without this, a long word broken over many lines
  // would be scanned to its end for each of them. A memo belongs to one text and one end.
  if (memo->from >= 0 && memo->from <= from && from <= memo->end) return memo->end;
  int at = from;
  while (at < end && text[at] != ' ' && text[at] != '\n') ++at;
  memo->from = from;
  memo->end = at;
  return at;
}

}  // namespace

// Answers how many codes from start go on one line, counting the space or line feed that ends it,
// or 0 when nothing fits. The width must stay below limit: at 50, a width of 49 fits and 50 does
// not. Wide text skips the word rules and breaks between any two characters.
int CFont::FitRange(const Codes& text, int start, int end, uint32_t limit, bool breakWords, WordEndMemo* memo) {
  if (!text.IsWide()) {
    // Tokens: a single space, or a word with the space or line feed that ends it.
    uint32_t used = 0;
    for (int position = start; position < end;) {
      uint32_t width = 0;
      bool fits = true;
      int wordEnd = position;
      if (text[position] != ' ')
        for (; wordEnd < end && text[wordEnd] != ' ' && text[wordEnd] != '\n';) {
          width += uint32_t(GetCharWidth(text[wordEnd++]));
          if (used + width >= limit) {
            fits = false;
            break;
          }
        }
      int tokenEnd = wordEnd;
      bool newline = false;
      if (fits && tokenEnd < end && (text[tokenEnd] == ' ' || text[tokenEnd] == '\n')) {
        newline = text[tokenEnd] == '\n';
        // The space after a word has to fit as well; a line feed takes no width.
        if (!newline) width += uint32_t(GetCharWidth(' '));
        ++tokenEnd;
      }
      if (!fits || used + width >= limit) {
        // With letters 10 wide, a space of 5 and a limit of 40, "ab cd" uses 25 for "ab ", and
        // "cd" would bring it to 45. The answer is 3, and the next line starts at "cd".
        if (position > start) return position - start;
        // The first token does not fit: one that ends its line fits nothing;
        // others are broken between characters when that is allowed.
        if (!breakWords) return 0;
        const int ending = WordEnd(text, wordEnd, end, memo);
        if (ending < end && text[ending] == '\n') return 0;
        break;
      }
      used += width;
      position = tokenEnd;
      // A line feed ends the line and is counted in: "ab\ncd" gives 3 when it fits.
      if (newline || position >= end) return position - start;
    }
    if (!breakWords) return 0;
  }
  // Reached by wide text and by a narrow word that has to be split. With characters 10 wide and a
  // limit of 25, two fit. If the first is already too wide the answer is 0, which callers must
  // treat as a stop.
  int count = 0;
  for (uint32_t used = 0; start + count < end; ++count) {
    const uint32_t w = uint32_t(GetCharWidth(text[start + count]));
    if (used + w >= limit) break;
    used += w;
  }
  return count;
}

// With a cell width, each code from 32 up counts as one cell whatever its glyph; with cell 0 each
// glyph counts its own width.
uint32_t CFont::RangeWidth(const Codes& text, int start, int end, int cell) {
  uint32_t width = 0;
  for (int i = start; i < end; ++i) {
    const int code = text[i];
    if (cell) width += code >= 32 ? uint32_t(cell) : 0;
    else width += uint32_t(GetCharWidth(code));
  }
  return width;
}

int CFont::FitTextToWidth(const CTextString& text, int width, CTextString* fitted, bool breakWords) {
  const Codes codes(text);
  WordEndMemo memo;
  // Limited to 0 before the cast, since -1 would turn into 4294967295 and let nearly any text fit.
  const int n = FitRange(codes, 0, codes.length, uint32_t(std::max(width, 0)), breakWords, &memo);
  if (fitted && n > 0) fitted->AppendLeft(text, n);
  return n;
}

CTextString CFont::WrapText(const CTextString& text, int width) {
  const Codes codes(text);
  const uint32_t limit = uint32_t(std::max(width, 0));
  // Written straight into the result's block, grown by doubling when the
  // breaks between characters add more line feeds than were planned for.
  CTextString result;
  if (codes.length == 0) return result;
  if (text.IsWide()) result.MakeWide();
  const int unit = text.IsWide() ? 2 : 1;
  // Counted in characters, not bytes: a text of 80 starts with room for 98.
  int capacity = codes.length + codes.length / 8 + 8, length = 0;
  char* out = result.GetBuffer(capacity);
  auto room = [&](int more) {
    if (length + more <= capacity) return;
    // The length so far is handed over before a larger block is asked for, and out is fetched
    // again because the block may have moved.
    result.ReleaseBuffer(length);
    capacity = std::max(length + more, capacity * 2);
    out = result.GetBuffer(capacity);
  };
  WordEndMemo memo;
  for (int position = 0, n; (n = FitRange(codes, position, codes.length, limit, true, &memo)) > 0;) {
    // Spaces and line feeds at the line's end are not copied, but position still moves past them:
    // "ab cd" broken after 3 codes becomes "ab\ncd".
    int keep = n;
    while (keep > 0 && (codes[position + keep - 1] == ' ' || codes[position + keep - 1] == '\n')) --keep;
    // One more than the line itself, for the line feed written below without a further check.
    room(keep + 1);
    const char* from = unit == 1 ? text.GetText() + position : reinterpret_cast<const char*>(codes.wide + position);
    std::memcpy(out + size_t(length) * unit, from, size_t(keep) * unit);
    length += keep;
    position += n;
    // Line feeds go between lines, so the result has none after its last line even if the text
    // ended with one.
    if (position < codes.length) {
      if (unit == 1) out[length] = '\n';
      else reinterpret_cast<WideChar*>(out)[length] = u'\n';
      ++length;
    }
  }
  result.ReleaseBuffer(length);
  return result;
}

CTextString CFont::WrapText(const char* text, int width) { return WrapText(CTextString(text), width); }

// Lays out a range that holds no line feed. With a null target it just measures, so
// UpdateWrappedLayout and DrawWrappedText share the same breaks. The result gives the number of
// lines, the distance moved down, and the right edges relative to x.
CFont::ParagraphResult CFont::WrapParagraph(CFrameInterface* target, int x, int y, const Codes& text, int start,
                                            int end, const LayoutParams& p) {
  ParagraphResult result;
  int avail = std::max(0, p.width - p.firstLeft - p.firstRight);
  const int availLater = std::max(0, p.width - p.left - p.right);
  int justification = p.firstJustification, left = p.firstLeft;
  const int lineStep = GetLineHeight() + p.lineGap;
  WordEndMemo memo;
  int position = start;
  for (;;) {
    while (position < end && text[position] == ' ') ++position;
    // Words may be split when the first line is at least as wide as the later ones. On a narrower
    // first line a word that does not fit is left for the next line instead.
    const int n = position < end ? FitRange(text, position, end, uint32_t(avail), avail >= availLater, &memo) : 0;
    if (n > 0) {
      const int lineWidth = int(RangeWidth(text, position, position + n, 0));
      int lineX = x + left, right = lineWidth + left;
      if (justification == JustifyCenter) {
        lineX += avail / 2;
        right = (lineWidth + avail) / 2 + left;
      } else if (justification == JustifyRight) {
        // The line's right edge; DrawRange steps back by the line's width.
        lineX += avail;
        right = avail + left;
      }
      if (target) DrawRange(target, lineX, y + result.dy, text, position, position + n, justification, 0);
      position += n;
      result.widestRight = std::max(result.widestRight, right);
      result.lastRight = right;
    } else if (avail < availLater) {
      // Nothing fits on the narrower first line: it stays blank but is counted, and position does
      // not move. Since avail becomes availLater below, this happens at most once in a paragraph.
      result.lastRight = 0;
    } else {
      // Taken at the end of the range, and also when not even one character fits the full width,
      // where going on would loop forever.
      break;
    }
    ++result.lines;
    result.dy += lineStep;
    justification = p.justification;
    left = p.left;
    avail = availLater;
  }
  return result;
}

int CFont::DrawWrappedText(CFrameInterface* target, int x, int y, const CTextString& text, int width, int lineGap,
                           int firstJustification, int firstLeftIndent, int firstRightIndent, int justification,
                           int leftIndent, int rightIndent) {
  const LayoutParams params{width,      lineGap,       firstJustification, firstLeftIndent, firstRightIndent,
                            justification, leftIndent, rightIndent};
  const Codes codes(text);
  int lines = 0;
  for (int start = 0; start < codes.length;) {
    int end = start;
    while (end < codes.length && codes[end] != '\n') ++end;
    // One call for each paragraph, so the first-line indents and justification apply again after
    // each line feed.
    const ParagraphResult paragraph = WrapParagraph(target, x, y, codes, start, end, params);
    lines += paragraph.lines;
    y += paragraph.dy;
    start = end + 1;
  }
  return lines;
}

int CFont::DrawWrappedText(CFrameInterface* target, int x, int y, const char* text, int width, int lineGap,
                           int firstJustification, int firstLeftIndent, int firstRightIndent, int justification,
                           int leftIndent, int rightIndent) {
  return DrawWrappedText(target, x, y, CTextString(text), width, lineGap, firstJustification, firstLeftIndent,
                         firstRightIndent, justification, leftIndent, rightIndent);
}

void CFont::UpdateWrappedLayout(const CTextString& text, const LayoutParams& params) {
  int lines = 0, widest = 0, last = 0;
  const Codes codes(text);
  for (int start = 0; start < codes.length;) {
    int end = start;
    while (end < codes.length && codes[end] != '\n') ++end;
    const ParagraphResult paragraph = WrapParagraph(nullptr, 0, 0, codes, start, end, params);
    lines += paragraph.lines;
    widest = std::max(widest, paragraph.widestRight);
    // A paragraph without lines leaves the value of the one before it.
    if (paragraph.lines) last = paragraph.lastRight;
    start = end + 1;
  }
  m_Layout.lines = lines;
  m_Layout.widestRight = widest;
  m_Layout.lastRight = last;
  // The gap counts between lines and not after the last, unlike in dy: two lines of 15 with a gap
  // of 3 are 33 high.
  m_Layout.height = lines * GetLineHeight() + params.lineGap * (lines > 0 ? lines - 1 : 0);
}

const CFont::LayoutCache& CFont::MeasureWrapped(const CTextString& text, const LayoutParams& params) {
  // Holds one result, so asking for the height and then the width of the same text wraps it once.
  // The contents are compared as well as the address, because a string can be changed in place.
  if (m_Layout.identity == &text && m_Layout.params == params && m_Layout.text == text) return m_Layout;
  m_Layout.identity = &text;
  m_Layout.params = params;
  m_Layout.text = text;
  UpdateWrappedLayout(text, params);
  return m_Layout;
}

int CFont::GetWrappedTextHeight(const CTextString& text, int width, int lineGap, int firstJustification,
                                int firstLeftIndent, int firstRightIndent, int justification, int leftIndent,
                                int rightIndent) {
  return MeasureWrapped(text, {width, lineGap, firstJustification, firstLeftIndent, firstRightIndent, justification,
                               leftIndent, rightIndent})
      .height;
}

int CFont::GetWrappedTextHeight(const char* text, int width, int lineGap, int firstJustification,
                                int firstLeftIndent, int firstRightIndent, int justification, int leftIndent,
                                int rightIndent) {
  const CTextString temporary(text);
  const int height = GetWrappedTextHeight(temporary, width, lineGap, firstJustification, firstLeftIndent,
                                          firstRightIndent, justification, leftIndent, rightIndent);
  m_Layout.identity = nullptr;  // the temporary's address means nothing after this call
  return height;
}

int CFont::GetWrappedTextWidth(const CTextString& text, int width, int lineGap, int firstJustification,
                               int firstLeftIndent, int firstRightIndent, int justification, int leftIndent,
                               int rightIndent) {
  return MeasureWrapped(text, {width, lineGap, firstJustification, firstLeftIndent, firstRightIndent, justification,
                               leftIndent, rightIndent})
      .widestRight;
}

int CFont::GetWrappedTextWidth(const char* text, int width, int lineGap, int firstJustification, int firstLeftIndent,
                               int firstRightIndent, int justification, int leftIndent, int rightIndent) {
  const CTextString temporary(text);
  const int widest = GetWrappedTextWidth(temporary, width, lineGap, firstJustification, firstLeftIndent,
                                         firstRightIndent, justification, leftIndent, rightIndent);
  m_Layout.identity = nullptr;
  return widest;
}

// ------------------------------------------------------------ drawing

void CFont::DrawText(CFrameInterface* target, int x, int y, const CTextString& text, int justification,
                     int cellChar) {
  DrawTextRange(target, x, y, text, 0, text.GetLength(), justification, cellChar);
}

uint32_t CFont::GetTextRangeWidth(const CTextString& text, int start, int count, int cellChar) {
  const Codes codes(text);
  if (start < 0) start = 0;
  // Compared by subtraction, because start + count could overflow for a very large count. A start
  // past the end leaves nothing to measure.
  const int end = count < 0 || count > codes.length - start ? codes.length : start + count;
  return start < end ? RangeWidth(codes, start, end, cellChar ? GetCharWidth(cellChar) : 0) : 0;
}

void CFont::DrawTextRange(CFrameInterface* target, int x, int y, const CTextString& text, int start, int count,
                          int justification, int cellChar) {
  const Codes codes(text);
  if (start < 0) start = 0;
  const int end = count < 0 || count > codes.length - start ? codes.length : start + count;
  if (start >= end) return;
  DrawRange(target, x, y, codes, start, end, justification, cellChar);
}

void CFont::DrawRange(CFrameInterface* target, int x, int y, const Codes& text, int start, int end,
                      int justification, int cellChar) {
  const int cell = cellChar ? GetCharWidth(cellChar) : 0;
  int pen = x;
  if (justification == JustifyCenter || justification == JustifyRight) {
    const int lineWidth = int(RangeWidth(text, start, end, cell));
    pen -= justification == JustifyCenter ? lineWidth >> 1 : lineWidth;
  }
  // Glyphs that land wholly outside the target's bounds (a clipped window, a
  // damaged area) would draw nothing: they are only measured.
  CRect bounds{};
  if (target) target->GetBounds(&bounds);
  auto draw = [&](CFrame* glyph, int gx) {
    CRect g;
    glyph->GetBounds(&g);
    // Added in 64 bits, so that a pen far outside the target cannot overflow and seem to be
    // inside.
    if (int64_t(gx) + g.right <= bounds.left || int64_t(gx) + g.left >= bounds.right ||
        int64_t(y) + g.bottom <= bounds.top || int64_t(y) + g.top >= bounds.bottom)
      return;
    DrawGlyph(target, glyph, gx, y);
  };
  for (int i = start; i < end; ++i) {
    const int code = text[i];
    // A zero code ends the drawing even if the text's length goes on.
    if (code == 0) break;
    if (code < 20) continue;
    CFrame* glyph = GetGlyph(code);
    if (!glyph) continue;  // a glyph that cannot be made draws nothing and takes no room
    if (cell) {
      // Centred in its cell: a glyph 6 wide in a cell of 10 moves 2 to the right, and one 14 wide
      // starts 2 to the left and hangs over both sides.
      draw(glyph, pen + (cell - glyph->Width()) / 2);
      pen += cell;
    } else {
      draw(glyph, pen);
      pen += glyph->Width();
    }
  }
}

void CFont::DrawText(CFrameInterface* target, int x, int y, const char* text, int justification, int cellChar) {
  DrawText(target, x, y, CTextString(text), justification, cellChar);
}

int CFont::DrawMultiLineText(CFrameInterface* target, int x, int y, const CTextString& text, int lineGap,
                             int justification, int* endY) {
  const int length = text.GetLength();
  int lines = 0;
  // True from the start, so an empty text leaves *endY untouched, as does one that ends with a
  // line feed. Otherwise *endY receives the y of the line below the last one drawn.
  bool endedWithNewline = true;
  for (int start = 0; start < length;) {
    int end = text.FindChar('\n', start);
    endedWithNewline = end >= 0;
    if (end < 0) end = length;
    DrawText(target, x, y, text.Mid(start, end - start), justification, 0);
    // A final line feed adds no line here: "a\nb\n" draws and returns 2.
    ++lines;
    y += GetLineHeight() + lineGap;
    start = end + 1;
  }
  if (endY && !endedWithNewline) *endY = y;
  return lines;
}

int CFont::DrawMultiLineText(CFrameInterface* target, int x, int y, const char* text, int lineGap, int justification,
                             int* endY) {
  return DrawMultiLineText(target, x, y, CTextString(text), lineGap, justification, endY);
}

}  // namespace ql
