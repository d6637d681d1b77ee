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
#include "core/FatalError.h"
#include "core/FileSearchSpec.h"
#include "core/PlatformHelpers.h"
#include "files/FileHandle.h"
#include "files/FileNameList.h"
#include "image/Frame.h"
#include "text/GlyphBlit.h"

namespace ql {

// ------------------------------------------------------------ the FreeType face

namespace {

FT_Library g_FreeType = nullptr;
int g_OpenFaces = 0;

[[noreturn]] void FontFatal(const char* message, int error) {
  CTextString text;
  text.Format("%s\n  error = 0x%04x\n", message, unsigned(error));
  FatalDataError("FATAL ERROR", text.GetText());
}

unsigned long FontStreamRead(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
  if (count == 0) return 0;
  auto* file = static_cast<CFileHandle*>(stream->descriptor.pointer);
  if (!file->Seek(int64_t(offset))) return 0;
  return file->Read(buffer, uint32_t(count));
}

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
        g_FreeType = nullptr;
        FontFatal("Could not initialize FreeType library", error);
      }
    }
    const CTextString failure = path + " is not a font file or could not be opened";
    if (!m_File.Open(path, FileOpenRead | FileOpenOwnHandle | FileOpenArchiveFile)) Fail(failure);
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
    const FT_F26Dot6 size = FT_F26Dot6(pointSize * 64.0f);
    FT_Set_Char_Size(m_Face, size, size, 72, 72);
    ++g_OpenFaces;
  }

  ~CFontFace() {
    if (m_Face) FT_Done_Face(m_Face);
    if (--g_OpenFaces == 0 && g_FreeType) {
      FT_Done_FreeType(g_FreeType);
      g_FreeType = nullptr;
    }
    m_File.Close();
  }

  FT_Face Face() const { return m_Face; }
  int FaceAscent() const { return m_Face ? int(m_Face->size->metrics.ascender >> 6) : 0; }
  int FaceDescent() const { return m_Face ? int((-m_Face->size->metrics.descender) >> 6) : 0; }
  int m_Ascent = 0;  // 0 until the first glyph is made

 private:
  // The library closes again when no face is open; the report may unwind
  // into a test's handler.
  [[noreturn]] void Fail(const CTextString& text) {
    if (g_OpenFaces == 0 && g_FreeType) {
      FT_Done_FreeType(g_FreeType);
      g_FreeType = nullptr;
    }
    FontFatal(text.GetText(), 0);
  }

  FT_Face m_Face = nullptr;
  float m_PointSize;
  CFileHandle m_File;
  FT_StreamRec m_Stream;
  FT_Open_Args m_Arguments;
};

int GetOpenFontFaceCount() { return g_OpenFaces; }

// ------------------------------------------------------------ the TrueType file list

namespace {
bool g_TrueTypeListScanned = false;
constexpr const char kTrueTypeFolder[] = "Resources/";
}  // namespace

CFileNameList& GetTrueTypeFileList() {
  static CFileNameList list;
  return list;
}

void ScanTrueTypeFontFiles() {
  if (g_TrueTypeListScanned) return;
  g_TrueTypeListScanned = true;
  CFileSearchSpec search;
  search.SetFilesWithExtension(kTrueTypeFolder, "ttf");
  GetTrueTypeFileList().Fill(search, 0);
}

void ResetTrueTypeFileListForTests() {
  g_TrueTypeListScanned = false;
  GetTrueTypeFileList().Clear();
}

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
  CPropertyDescriptor* Clone() const override { return new CFontFamilyPropertyDescriptor(*this); }
  void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const override {
    CNamedList* list = GetValueList();
    int index = list ? list->FindNameText(value.GetText(), -1) : -1;
    if (index < 0 && list) index = list->FindNameText(kDefaultFontFamily, -1);
    static_cast<CFont*>(static_cast<CObject*>(object))->SetFontFamily(index);
  }
  // Written as the file's name.
  void GetText(const void* object, CTextString* text) const override {
    CEnumPropertyDescriptor::GetText(object, text);
    *text = CTextString(GetFileNamePart(text->GetText()));
  }
};

// "Blit Type": the default name may not be registered yet; it then leaves the
// font without a blit type (glyphs go through the glyph blit type). Other
// names follow the enumeration's rules.
class CFontBlitTypePropertyDescriptor : public CEnumPropertyDescriptor {
 public:
  using CEnumPropertyDescriptor::CEnumPropertyDescriptor;
  CPropertyDescriptor* Clone() const override { return new CFontBlitTypePropertyDescriptor(*this); }
  void SetFromText(void* object, const CTextString& value, CObjectStream* stream) const override {
    CNamedList* list = GetValueList();
    if (list && GetDefaultName() && value.CompareNoCaseText(GetDefaultName()) == 0 &&
        list->FindNameText(value.GetText(), -1) < 0) {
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

CFloatPropertyDescriptor* OriginalPointSizeDescriptor() {
  static CFloatPropertyDescriptor* descriptor = [] {
    auto* d = new CFloatPropertyDescriptor("OriginalPointSize", CMemberLocation{0, uint32_t(sizeof(float))}, 1,
                                           12.0f, nullptr, 0.0f, 200.0f, 1.0f, "Points");
    AttachPropertyToClassTree(d, CFont::GetStaticClassInfo(), 0, "");
    return d;
  }();
  return descriptor;
}
[[maybe_unused]] const bool g_OriginalPointSizeAtLoad = (OriginalPointSizeDescriptor(), true);

}  // namespace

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
  m_BlitType = index >= 0 ? registry.GetBlitType(index) : nullptr;
}

CFont::~CFont() {
  CFont::ReleaseGlyphs();
}

void CFont::SetFontFamily(int32_t index) {
  m_FontFamily = index;
  ReleaseGlyphs();
}

void CFont::SetBlitTypeIndex(int32_t index) {
  m_BlitTypeIndex = index;
  CBlitTypeRegistry& registry = CBlitTypeRegistry::GetInstance();
  m_BlitType = index >= 0 && index < registry.GetCount() ? registry.GetBlitType(index) : nullptr;
}

void CFont::SetPointSize(float size) {
  ReleaseGlyphs();
  m_PointSize = size;
}

void CFont::SetGenerateAllCaps(bool on) {
  ReleaseGlyphs();
  m_GenerateAllCaps = on ? 1 : 0;
}

int CFont::GetPointSize() const { return int(std::ceil(m_PointSize)); }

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
  m_Ascent = 0;
  delete m_Face;
  m_Face = nullptr;
  for (CFrame*& glyph : m_Glyphs) {
    delete glyph;
    glyph = nullptr;
  }
}

CFrame* CFont::GetGlyphForChar(int code) { return GetGlyph(code & 0xff); }
CFrame* CFont::GetGlyphForWideChar(int code) { return GetGlyph(code & 0xffff); }

CFrame* CFont::GetGlyph(int code) {
  if (code < 0) return nullptr;
  if (m_GenerateAllCaps && code >= 'a' && code <= 'z') code -= 'a' - 'A';
  if (uint32_t(code) >= m_Glyphs.size()) m_Glyphs.resize(size_t(code) + 1, nullptr);
  if (CFrame* glyph = m_Glyphs[size_t(code)]) return glyph;
  CFrame* glyph = RenderGlyph(code);
  m_Glyphs[size_t(code)] = glyph;
  return glyph;
}

CFrame* CFont::RenderGlyph(int code) {
  // Glyph colours are always opaque.
  m_GeneratedColor.Set(m_GeneratedColor.Red(), m_GeneratedColor.Green(), m_GeneratedColor.Blue(), 255);
  if (!m_Face) m_Face = new CFontFace(GetTrueTypeFilePath(m_FontFamily), m_PointSize);
  FT_Face face = m_Face->Face();
  if (FT_Error error = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) FontFatal("Invalid charmap.\n", error);
  FT_Glyph glyph = nullptr;
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(code & 0xffff)), FT_LOAD_NO_BITMAP) ||
      FT_Get_Glyph(face->glyph, &glyph))
    return nullptr;
  const int advance = int(face->glyph->advance.x >> 6);
  if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) || glyph->format != FT_GLYPH_FORMAT_BITMAP) {
    FT_Done_Glyph(glyph);
    return nullptr;
  }
  const FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap;
  const int left = reinterpret_cast<FT_BitmapGlyph>(glyph)->left;
  const int top = reinterpret_cast<FT_BitmapGlyph>(glyph)->top;
  const bool empty = bitmap.width == 0 || bitmap.rows == 0;
  if (!empty && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
    FT_Done_Glyph(glyph);
    return nullptr;
  }
  const int ascent = m_Face->FaceAscent(), descent = m_Face->FaceDescent();
  if (m_Face->m_Ascent == 0) m_Face->m_Ascent = ascent;
  const int width = std::max({int(bitmap.width), advance, 1});
  const int height = std::max({int(bitmap.rows), 1, ascent + descent});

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
    const int y = ascent - top + row;
    if (y < 0 || y >= height) continue;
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
  return frame;
}

CFrame* CFont::GetGlyphIfPrintable(int code) { return code < 20 ? nullptr : GetGlyph(code); }

int CFont::GetCharWidth(int code) {
  if (code < 20) return 0;
  CFrame* glyph = GetGlyph(code);
  return glyph ? glyph->Width() : 0;
}

int CFont::GetAscent() {
  if (m_Ascent == 0) {
    GetGlyphForChar('A');
    if (m_Ascent == 0 && m_Face) m_Ascent = m_Face->m_Ascent ? m_Face->m_Ascent : m_Face->FaceAscent();
  }
  return m_Ascent;
}

int CFont::GetLineHeight() {
  const int ascent = GetAscent();
  for (CFrame* glyph : m_Glyphs)
    if (glyph) return glyph->HotSpotY() + ascent;
  return ascent;
}

void CFont::DrawGlyph(CFrameInterface* target, CFrame* glyph, int x, int y) {
  if (!target || !glyph) return;
  CBlitType* named = m_BlitType;
  // Glyphs are plain 32-bit coverage frames: only the glyph blit type reads their
  // alpha ("Transparent Mask" draws plain sources opaque). Run-length glyphs go
  // through the font's own type.
  if (named && glyph->Pixels() && glyph->RunLengthKind() != 0) {
    CBlitSurface from = glyph->DescribeForBlit(), to = target->DescribeForBlit();
    if (named->GetBlitFunction(from, to)) {
      target->BlitFrameAt(glyph, x, y, *named);
      return;
    }
  }
  // The named blit type's alpha (the toolkit dims text through it) carries over.
  const float alpha = named ? named->GetAlpha() : 1.0f;
  if (g_GlyphBlitType.GetAlpha() != alpha) g_GlyphBlitType.SetAlpha(alpha);
  target->BlitFrameAt(glyph, x, y, g_GlyphBlitType);
}

// ------------------------------------------------------------ measuring

int CFont::CharCode(const CTextString& text, int index) const {
  const int code = text.GetAtUnchecked(index);
  return text.IsWide() ? code & 0xffff : code & 0xff;  // narrow characters are unsigned
}

uint32_t CFont::GetTextWidth(const CTextString& text, int count) {
  const int length = text.GetLength();
  const int n = count < 0 || count > length ? length : count;
  uint32_t width = 0;
  for (int i = 0; i < n; ++i) {
    const int code = CharCode(text, i);
    if (code == 0) break;
    width += uint32_t(GetCharWidth(code));
  }
  return width;
}

uint32_t CFont::GetTextWidth(const char* text, int count) { return GetTextWidth(CTextString(text), count); }

uint32_t CFont::GetMultiLineTextWidth(const CTextString& text) {
  uint32_t widest = 0;
  const int length = text.GetLength();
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
  const int lines = text.CountChar('\n') + 1;
  return lines * GetLineHeight() + lineGap * (lines - 1);
}

int CFont::GetMultiLineTextHeight(const char* text, int lineGap) {
  return GetMultiLineTextHeight(CTextString(text), lineGap);
}

int CFont::FitTextToWidth(const CTextString& text, int width, CTextString* fitted, bool breakWords) {
  const uint32_t limit = uint32_t(std::max(width, 0));
  const int length = text.GetLength();
  if (!text.IsWide()) {
    int position = 0, taken = 0;
    uint32_t used = 0;
    bool firstEndedInNewline = false;
    while (position < length && CharCode(text, position) != 0) {
      int end = position;
      if (text.GetAtUnchecked(position) != ' ')
        while (end < length && text.GetAtUnchecked(end) != ' ' && text.GetAtUnchecked(end) != '\n' &&
               CharCode(text, end) != 0)
          ++end;
      bool newline = false;
      if (end < length && (text.GetAtUnchecked(end) == ' ' || text.GetAtUnchecked(end) == '\n')) {
        newline = text.GetAtUnchecked(end) == '\n';
        ++end;
      }
      const CTextString token = text.Mid(position, end - position);
      const uint32_t tokenWidth = GetTextWidth(token, newline ? token.GetLength() - 1 : -1);
      if (position == 0) firstEndedInNewline = newline;
      if (used + tokenWidth >= limit) break;
      if (fitted) *fitted += token;
      taken += end - position;
      used += tokenWidth;
      position = end;
      if (newline) break;
    }
    if (taken > 0) return taken;
    if (firstEndedInNewline || !breakWords) return 0;
  }
  int count = 0;
  uint32_t used = 0;
  while (count < length) {
    const int code = CharCode(text, count);
    if (code == 0) break;
    const uint32_t w = uint32_t(GetCharWidth(code));
    if (used + w >= limit) break;
    used += w;
    ++count;
  }
  if (fitted) *fitted += text.Left(count);
  return count;
}

CTextString CFont::WrapText(const CTextString& text, int width) {
  CTextString result;
  result.Reserve(text.GetLength());
  CTextString rest = text;
  for (int n; (n = FitTextToWidth(rest, width, nullptr, true)) > 0;) {
    int keep = n;
    while (keep > 0 && (rest.GetAtUnchecked(keep - 1) == ' ' || rest.GetAtUnchecked(keep - 1) == '\n')) --keep;
    result += rest.Left(keep);
    rest = rest.Tail(n);
    if (rest.IsNotEmpty()) result += '\n';
  }
  return result;
}

CTextString CFont::WrapText(const char* text, int width) { return WrapText(CTextString(text), width); }

CFont::ParagraphResult CFont::WrapParagraph(CFrameInterface* target, int x, int y, const CTextString& text, int start,
                                            int end, const LayoutParams& p) {
  ParagraphResult result;
  int avail = std::max(0, p.width - p.firstLeft - p.firstRight);
  const int availLater = std::max(0, p.width - p.left - p.right);
  int justification = p.firstJustification, left = p.firstLeft;
  const int lineStep = GetLineHeight() + p.lineGap;
  int position = start;
  for (;;) {
    while (position < end && text.GetAtUnchecked(position) == ' ') ++position;
    CTextString line;
    const int n = position < end ? FitTextToWidth(text.Mid(position, end - position), avail, &line, avail >= availLater)
                                 : 0;
    if (n > 0) {
      position += n;
      const int lineWidth = int(GetTextWidth(line, -1));
      int lineX = x + left, right = lineWidth + left;
      if (justification == JustifyCenter) {
        lineX += avail / 2;
        right = (lineWidth + avail) / 2 + left;
      } else if (justification == JustifyRight) {
        lineX += avail;
        right = avail + left;
      }
      if (target) DrawText(target, lineX, y + result.dy, line, justification, 0);
      result.widestRight = std::max(result.widestRight, right);
      result.lastRight = right;
    } else if (avail < availLater) {
      result.lastRight = 0;
    } else {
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
  int lines = 0;
  const int length = text.GetLength();
  for (int start = 0; start < length;) {
    int end = text.FindChar('\n', start);
    if (end < 0) end = length;
    const ParagraphResult paragraph = WrapParagraph(target, x, y, text, start, end, params);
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
  const int length = text.GetLength();
  for (int start = 0; start < length;) {
    int end = text.FindChar('\n', start);
    if (end < 0) end = length;
    const ParagraphResult paragraph = WrapParagraph(nullptr, 0, 0, text, start, end, params);
    lines += paragraph.lines;
    widest = std::max(widest, paragraph.widestRight);
    if (paragraph.lines) last = paragraph.lastRight;
    start = end + 1;
  }
  m_Layout.lines = lines;
  m_Layout.widestRight = widest;
  m_Layout.lastRight = last;
  m_Layout.height = lines * GetLineHeight() + params.lineGap * (lines > 0 ? lines - 1 : 0);
}

const CFont::LayoutCache& CFont::MeasureWrapped(const CTextString& text, const LayoutParams& params) {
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
  const int length = text.GetLength();
  if (start < 0) start = 0;
  const int end = count < 0 || count > length - start ? length : start + count;
  const int cell = cellChar ? GetCharWidth(cellChar) : 0;
  uint32_t width = 0;
  for (int i = start; i < end; ++i) {
    const int code = CharCode(text, i);
    if (code == 0) break;
    if (cell) width += code >= 32 ? uint32_t(cell) : 0;
    else width += uint32_t(GetCharWidth(code));
  }
  return width;
}

void CFont::DrawTextRange(CFrameInterface* target, int x, int y, const CTextString& text, int start, int count,
                          int justification, int cellChar) {
  const int length = text.GetLength();
  if (start < 0) start = 0;
  const int end = count < 0 || count > length - start ? length : start + count;
  if (start >= end) return;
  const int cell = cellChar ? GetCharWidth(cellChar) : 0;
  const int lineWidth = int(GetTextRangeWidth(text, start, end - start, cellChar));
  int pen = x;
  if (justification == JustifyCenter)
    pen -= lineWidth >> 1;
  else if (justification == JustifyRight)
    pen -= lineWidth;
  // Glyphs that land wholly outside the target's bounds (a clipped window, a
  // damaged area) would draw nothing: they are only measured.
  CRect bounds{};
  if (target) target->GetBounds(&bounds);
  auto draw = [&](CFrame* glyph, int gx) {
    CRect g;
    glyph->GetBounds(&g);
    if (int64_t(gx) + g.right <= bounds.left || int64_t(gx) + g.left >= bounds.right ||
        int64_t(y) + g.bottom <= bounds.top || int64_t(y) + g.top >= bounds.bottom)
      return;
    DrawGlyph(target, glyph, gx, y);
  };
  for (int i = start; i < end; ++i) {
    const int code = CharCode(text, i);
    if (code == 0) break;
    if (code < 20) continue;
    CFrame* glyph = GetGlyph(code);
    if (!glyph) continue;  // a glyph that cannot be made draws nothing and takes no room
    if (cell) {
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
  bool endedWithNewline = true;
  for (int start = 0; start < length;) {
    int end = text.FindChar('\n', start);
    endedWithNewline = end >= 0;
    if (end < 0) end = length;
    DrawText(target, x, y, text.Mid(start, end - start), justification, 0);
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
