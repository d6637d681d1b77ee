// CFont, the reflective outline font: glyphs rendered through FreeType on first
// use and kept per character code, and the text operations of the toolkit
// (one line, several lines, word-wrapped paragraphs; measuring and wrapping).
#pragma once

#include <cstdint>
#include <vector>

#include "blit/Color.h"
#include "core/TextString.h"
#include "object/Object.h"
#include "object/ReflectMacros.h"

namespace ql {

class CBlitType;
class CFileNameList;
class CFontFace;
class CFrame;
class CFrameInterface;

// Justification values of the text operations; any other value acts as left.
enum ETextJustification : int32_t { JustifyLeft = 0, JustifyCenter = 1, JustifyRight = 2 };

// The font family every font falls back to when its name is not listed.
inline constexpr const char kDefaultFontFamily[] = "!default.ttf";

class CFont : public CObject {
  QL_CLASS(CFont, CObject)

 public:
  CFont();
  ~CFont() override;

  // ------------------------------------------------------------ glyphs
  // The glyph of the code masked to 8 or 16 bits.
  virtual CFrame* GetGlyphForChar(int code);
  virtual CFrame* GetGlyphForWideChar(int code);
  // Made on first use and kept; null when it cannot be made (tried again next time).
  virtual CFrame* GetGlyph(int code);
  // Ascent 0, face closed, every glyph deleted (the table keeps its size).
  virtual void ReleaseGlyphs();

  CFrame* GetGlyphIfPrintable(int code);  // null below 20
  int GetCharWidth(int code);             // 0 below 20 and for codes without a glyph
  int GetAscent();
  // Ascent plus the hot-spot row of the first glyph in the table; the same from
  // the first call on (the ascent is made first, which makes glyph 'A').
  int GetLineHeight();
  int GetPointSize() const;  // "Point Size" rounded up
  // New size from the unscaled one (kept in "OriginalPointSize") times factor.
  void ScalePointSize(float factor);

  // ------------------------------------------------------------ drawing
  // cellChar 0: proportional; otherwise every character takes a cell as wide as
  // that character's glyph.
  void DrawText(CFrameInterface* target, int x, int y, const CTextString& text, int justification, int cellChar);
  void DrawText(CFrameInterface* target, int x, int y, const char* text, int justification, int cellChar);
  // The characters [start, start + count) of text, as DrawText draws a whole line.
  void DrawTextRange(CFrameInterface* target, int x, int y, const CTextString& text, int start, int count,
                     int justification, int cellChar);
  // Number of lines drawn; endY (when given) receives the y below the last line.
  int DrawMultiLineText(CFrameInterface* target, int x, int y, const CTextString& text, int lineGap,
                        int justification, int* endY);
  int DrawMultiLineText(CFrameInterface* target, int x, int y, const char* text, int lineGap, int justification,
                        int* endY);
  int DrawWrappedText(CFrameInterface* target, int x, int y, const CTextString& text, int width, int lineGap,
                      int firstJustification, int firstLeftIndent, int firstRightIndent, int justification,
                      int leftIndent, int rightIndent);
  int DrawWrappedText(CFrameInterface* target, int x, int y, const char* text, int width, int lineGap,
                      int firstJustification, int firstLeftIndent, int firstRightIndent, int justification,
                      int leftIndent, int rightIndent);

  // ------------------------------------------------------------ measuring
  // count -1: the whole text.
  uint32_t GetTextWidth(const CTextString& text, int count);
  uint32_t GetTextWidth(const char* text, int count);
  // Width of the characters [start, start + count) (cut to the text); cellChar as DrawText.
  uint32_t GetTextRangeWidth(const CTextString& text, int start, int count, int cellChar);
  uint32_t GetMultiLineTextWidth(const CTextString& text);
  uint32_t GetMultiLineTextWidth(const char* text);
  int GetMultiLineTextHeight(const CTextString& text, int lineGap);
  int GetMultiLineTextHeight(const char* text, int lineGap);
  int GetWrappedTextHeight(const CTextString& text, int width, int lineGap, int firstJustification,
                           int firstLeftIndent, int firstRightIndent, int justification, int leftIndent,
                           int rightIndent);
  int GetWrappedTextHeight(const char* text, int width, int lineGap, int firstJustification, int firstLeftIndent,
                           int firstRightIndent, int justification, int leftIndent, int rightIndent);
  int GetWrappedTextWidth(const CTextString& text, int width, int lineGap, int firstJustification,
                          int firstLeftIndent, int firstRightIndent, int justification, int leftIndent,
                          int rightIndent);
  int GetWrappedTextWidth(const char* text, int width, int lineGap, int firstJustification, int firstLeftIndent,
                          int firstRightIndent, int justification, int leftIndent, int rightIndent);
  // Number of lines of the last wrapped layout measured.
  int GetWrappedLineCount() const { return m_Layout.lines; }
  // The text with newlines put in so that no line is wider than width.
  CTextString WrapText(const CTextString& text, int width);
  CTextString WrapText(const char* text, int width);
  // Characters of text that fit on one line of width (appended to fitted when given).
  int FitTextToWidth(const CTextString& text, int width, CTextString* fitted, bool breakWords);

  // ------------------------------------------------------------ properties
  int32_t GetFontFamily() const { return m_FontFamily; }
  float GetPointSizeValue() const { return m_PointSize; }
  bool GetGenerateAllCaps() const { return m_GenerateAllCaps != 0; }
  const CColor& GetGeneratedColor() const { return m_GeneratedColor; }
  // Null until a registered blit type is chosen ("Transparent Mask" until it exists).
  CBlitType* GetBlitType() const { return m_BlitType; }
  uint32_t GetGlyphTableSize() const { return uint32_t(m_Glyphs.size()); }
  // Bytes of the glyph frames cached; never above GetGlyphCacheLimit, as the
  // font lets go of its glyphs before it would pass it.
  uint64_t GetGlyphCacheBytes() const { return m_GlyphBytes; }
  static uint64_t GetGlyphCacheLimit();
  // Largest width and height of a glyph frame: a few em squares at the size.
  int GetGlyphSizeBound() const;
  bool HasFace() const { return m_Face != nullptr; }

  void SetFontFamily(int32_t index);
  void SetBlitTypeIndex(int32_t index);
  void SetPointSize(float size);
  void SetGenerateAllCaps(bool on);
  void SetGeneratedColor(const CColor& color) { m_GeneratedColor = color; }

 protected:
  // For fonts whose glyphs come from elsewhere (and tests): the ascent as known.
  void SetAscent(int ascent) { m_Ascent = ascent; }

 public:
  // Draws one glyph with its hot spot at (x, y) through the font's blit type.
  void DrawGlyph(CFrameInterface* target, CFrame* glyph, int x, int y);

 private:
  struct LayoutParams {
    int32_t width = 0, lineGap = 0, firstJustification = 0, firstLeft = 0, firstRight = 0, justification = 0,
            left = 0, right = 0;
    bool operator==(const LayoutParams&) const = default;
  };
  struct LayoutCache {
    const CTextString* identity = nullptr;
    CTextString text;
    LayoutParams params;
    int32_t height = 0, lines = 0, widestRight = 0, lastRight = 0;
  };
  struct ParagraphResult {
    int lines = 0, dy = 0, widestRight = 0, lastRight = 0;
  };

  // The characters of a text read by index, its length measured once (a
  // string's length is a scan of it).
  struct Codes;
  // Where the word at or after a position ends, remembered for callers that
  // move forward through one text (so a long word is scanned once).
  struct WordEndMemo {
    int from = -1, end = -1;
  };

  CFrame* RenderGlyph(int code);
  void KeepGlyph(int code, CFrame* glyph);
  void UpdateWrappedLayout(const CTextString& text, const LayoutParams& params);
  const LayoutCache& MeasureWrapped(const CTextString& text, const LayoutParams& params);
  // Lays out (and, with a target, draws) text[start, end) as one paragraph.
  ParagraphResult WrapParagraph(CFrameInterface* target, int x, int y, const Codes& text, int start, int end,
                                const LayoutParams& params);
  // FitTextToWidth on text[start, end), nothing copied: a word is measured
  // only until it is known not to fit.
  int FitRange(const Codes& text, int start, int end, uint32_t limit, bool breakWords, WordEndMemo* memo);
  uint32_t RangeWidth(const Codes& text, int start, int end, int cell);
  void DrawRange(CFrameInterface* target, int x, int y, const Codes& text, int start, int end, int justification,
                 int cellChar);
  int CharCode(const CTextString& text, int index) const;

  CFontFace* m_Face = nullptr;
  std::vector<CFrame*> m_Glyphs;
  uint64_t m_GlyphBytes = 0;
  int32_t m_Ascent = 0;
  CBlitType* m_BlitType = nullptr;

 public:  // reflected members (the property table addresses them)
  int32_t m_BlitTypeIndex = 0;
  float m_PointSize = 12.0f;
  int32_t m_FontFamily = 0;
  uint8_t m_GenerateAllCaps = 0;
  CColor m_GeneratedColor;

 private:
  LayoutCache m_Layout;
};

// The TrueType file list: every ".ttf" file under "Resources/", filled once per
// process by ScanTrueTypeFontFiles (the first menu session calls it).
CFileNameList& GetTrueTypeFileList();
void ScanTrueTypeFontFiles();
// The path a font family index opens (the listed name, such as
// "Resources/!default.ttf"; the default family's path for an index the list
// does not hold).
CTextString GetTrueTypeFilePath(int32_t index);
// Tests and tools: the list is scanned again at the next ScanTrueTypeFontFiles.
void ResetTrueTypeFileListForTests();

// A 32-bit coverage frame (colour with coverage alpha) made a glyph frame at
// bits through the load filters of depth conversion and run lengths: at 16 the
// alpha-plane run-length form, at 8 the five-plane one; a 16-bit glyph of one
// colour also gets its coverage rows (CFrame::BuildSolidCoverage). The font's
// own glyphs go through it at the frame depth; fonts whose glyphs come from
// elsewhere may use it too.
void ConvertGlyphFrame(CFrame* glyph, int32_t bits);

// Open faces of the process (the FreeType library is open while above 0).
int GetOpenFontFaceCount();

}  // namespace ql
