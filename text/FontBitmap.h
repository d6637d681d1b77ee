// CFontBitmap, a font whose characters in a code range are the frames of a
// glyph sequence (CFontBitmapData) and whose other codes come from its
// TrueType face; and the glyph-sequence files of such fonts.
#pragma once

#include <cstdint>

#include "image/Sequence.h"
#include "text/Font.h"

namespace ql {

// The glyph frames: frame i holds code "Bitmap/First ASCII" + i.
class CFontBitmapData : public CSequence {
  QL_CLASS(CFontBitmapData, CSequence)

 public:
  CFontBitmapData() = default;
  ~CFontBitmapData() override = default;

  uint32_t m_HeightWithoutDecenders = 0;
};

class CFontBitmap : public CFont {
  QL_CLASS(CFontBitmap, CFont)

 public:
  CFontBitmap() = default;
  ~CFontBitmap() override;

  // The glyph data's frame for codes First ASCII .. (offset within Last ASCII
  // and the frame count); the TrueType glyph otherwise. The first call loads
  // the compiled glyph sequence named after the font's file.
  CFrame* GetGlyph(int code) override;
  // Nothing: the face and the TrueType glyphs stay until destruction.
  void ReleaseGlyphs() override {}

  // The glyph-sequence file ("Cache/<folder>/<name>.Sequence"): First ASCII,
  // Last ASCII and the ascent (u32 each), then the sequence body. The read
  // writes the compiled file when there is none.
  bool LoadGlyphSequence(const char* folder, const char* name);
  bool SaveGlyphSequence(const char* folder, const char* name, int quality, bool forceLossless, bool wasRLE);

  CFontBitmapData* GetGlyphData() const { return m_GlyphData; }
  // Tests and tools: glyph data given directly (taken over).
  void SetGlyphData(CFontBitmapData* data);

 public:  // reflected members
  uint32_t m_FirstAscii = 0;
  uint32_t m_LastAscii = 0;
  uint8_t m_BlendedWithBlack = 0;
  uint8_t m_FixedWidth = 0;

 private:
  void LoadGlyphData();
  CFontBitmapData* EnsureGlyphData();

  CFontBitmapData* m_GlyphData = nullptr;
  bool m_GlyphDataTried = false;
};

}  // namespace ql
