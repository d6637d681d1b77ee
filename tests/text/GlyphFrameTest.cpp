// Glyph frames of outline fonts checked against a model read from FreeType
// itself (our own box font, tests/text/data/): the frame's size and hot spot,
// where the coverage lands (left, ascent - top), the run-length form at the
// frame depth with its alpha bands, the colour rounded as fills round it, the
// effect of each registered blit type on 16-, 24- and 32-bit frames, the
// coverage rows of 16-bit glyphs, glyphs on 8-bit frames, and the bounds on a
// glyph's size and the glyph cache.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../support/TestSupport.h"
#include "blit/BlitType.h"
#include "blit/ExpandTables.h"
#include "blit/NormalBlitType.h"
#include "blit/TransparentMaskBlitType.h"
#include "core/CpuFeatures.h"
#include "files/FileNameList.h"
#include "image/Frame.h"
#include "text/Font.h"

namespace ql {
namespace {

const std::string kTestFonts = std::string(QL_TEST_SOURCE_DIR) + "/tests/text/data/";

// The font files under Resources/ of a temporary base folder, listed.
class FontFolder {
 public:
  FontFolder() : savedBase_(GetBaseFolder().GetText()), savedDepth_(GetFrameBitDepth()) {
    for (const char* name : {"QuillmossBoxes.ttf", "QuillmossHostile.ttf"})
      folder_.WriteFile(std::string("Resources/") + name, qltest::ReadWholeFile(kTestFonts + name));
    SetBaseFolder(folder_.Path().c_str());
    ResetTrueTypeFileListForTests();
    ScanTrueTypeFontFiles();
    SetFrameBitDepth(16);
  }
  ~FontFolder() {
    SetFrameBitDepth(savedDepth_);
    ResetTrueTypeFileListForTests();
    SetBaseFolder(savedBase_.c_str());
  }
  static int Family(const char* name) { return GetTrueTypeFileList().FindNameText(name, -1); }

 private:
  qltest::TempFolder folder_;
  std::string savedBase_;
  int savedDepth_;
};

// What FreeType itself renders for a code: the model of a glyph frame.
struct ModelGlyph {
  int width = 0, height = 0, descent = 0;
  std::vector<uint8_t> coverage;  // width x height, where the bitmap lands
  uint8_t At(int x, int y) const { return coverage[size_t(y) * size_t(width) + size_t(x)]; }
};

ModelGlyph FreeTypeModel(const std::string& file, float pointSize, int code) {
  ModelGlyph m;
  FT_Library library;
  EXPECT_EQ(0, FT_Init_FreeType(&library));
  FT_Face face;
  EXPECT_EQ(0, FT_New_Face(library, file.c_str(), 0, &face));
  FT_Set_Char_Size(face, FT_F26Dot6(pointSize * 64.0f), FT_F26Dot6(pointSize * 64.0f), 72, 72);
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  EXPECT_EQ(0, FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(code)), FT_LOAD_NO_BITMAP));
  EXPECT_EQ(0, FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL));
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  const int ascent = int(face->size->metrics.ascender >> 6);
  m.descent = int((-face->size->metrics.descender) >> 6);
  m.width = std::max({int(bitmap.width), int(face->glyph->advance.x >> 6), 1});
  m.height = std::max({int(bitmap.rows), 1, ascent + m.descent});
  m.coverage.assign(size_t(m.width) * size_t(m.height), 0);
  for (int row = 0; row < int(bitmap.rows); ++row)
    for (int column = 0; column < int(bitmap.width); ++column) {
      const int x = face->glyph->bitmap_left + column, y = ascent - face->glyph->bitmap_top + row;
      if (x >= 0 && x < m.width && y >= 0 && y < m.height)
        m.coverage[size_t(y) * size_t(m.width) + size_t(x)] = bitmap.buffer[row * bitmap.pitch + column];
    }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return m;
}

uint32_t Fill565(uint8_t r, uint8_t g, uint8_t b) {
  CFrame filled;
  filled.Create(1, 1, 16);
  filled.FillAll(CColor(r, g, b, 255));
  return uint32_t(filled.Pixels()[0]) | uint32_t(filled.Pixels()[1]) << 8;
}

uint32_t PixelAt(const CFrame& frame, int x, int y) {
  const int bytes = frame.BytesPerPixel();
  const uint8_t* p = frame.Pixels() + (size_t(y) * size_t(frame.Pitch()) + size_t(x)) * size_t(bytes);
  uint32_t v = 0;
  for (int k = 0; k < bytes; ++k) v |= uint32_t(p[k]) << (8 * k);
  return v;
}

std::unique_ptr<CFrame> Target(int width, int height, int bits, uint32_t background) {
  auto frame = std::make_unique<CFrame>();
  frame->Create(width, height, bits);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = frame->Pixels() + (size_t(y) * size_t(frame->Pitch()) + size_t(x)) * size_t(bits / 8);
      for (int k = 0; k < bits / 8; ++k) p[k] = uint8_t(background >> (8 * k));
    }
  return frame;
}

// 565 channels expanded to B | G << 8 | R << 16.
uint32_t Expand(uint32_t p) {
  return Expand5To8Table[p & 31] | Expand6To8Table[(p >> 5) & 63] << 8 | Expand5To8Table[p >> 11] << 16;
}

const char kCodes[] = "HoijT .";

TEST(GlyphFrame, CoverageLandsAtLeftAndAscentMinusTopInTheAlphaPlaneForm) {
  FontFolder fonts;
  CFont font;
  font.SetFontFamily(FontFolder::Family("QuillmossBoxes.ttf"));
  font.SetPointSize(16.0f);
  font.SetGeneratedColor(CColor(180, 90, 30, 255));
  const uint32_t colour = Fill565(180, 90, 30);
  for (const char* c = kCodes; *c; ++c) {
    SCOPED_TRACE(std::string("code '") + *c + "'");
    const ModelGlyph model = FreeTypeModel(kTestFonts + "QuillmossBoxes.ttf", 16.0f, *c);
    CFrame* glyph = font.GetGlyph(*c);
    ASSERT_NE(nullptr, glyph);
    EXPECT_EQ(model.width, glyph->Width());
    EXPECT_EQ(model.height, glyph->Height());
    EXPECT_EQ(0, glyph->HotSpotX());
    EXPECT_EQ(1 - model.descent, glyph->HotSpotY());
    EXPECT_EQ(16, glyph->BitsPerPixel());
    EXPECT_EQ(FrameRunLengthAlphaPlane, glyph->RunLengthKind());
    // Onto a 32-bit frame "Normal" shows every plane: opaque pixels with alpha
    // 255, translucent ones with their own alpha, dropped ones not at all.
    std::unique_ptr<CFrame> shown = Target(model.width, model.height, 32, 0);
    shown->BlitFrameAt(glyph, -glyph->HotSpotX(), -glyph->HotSpotY(), *CBlitTypeRegistry::GetInstance().GetBlitType(0));
    int opaque = 0, translucent = 0;
    for (int y = 0; y < model.height; ++y)
      for (int x = 0; x < model.width; ++x) {
        const uint8_t c8 = model.At(x, y);
        const uint32_t got = PixelAt(*shown, x, y);
        if (c8 <= 5) {
          EXPECT_EQ(0u, got) << x << "," << y;
        } else if (c8 >= 251) {
          ++opaque;
          EXPECT_EQ(Expand(colour) | 0xff000000u, got) << x << "," << y;
        } else {
          // A fill of translucent pixels keeps its first pixel's alpha, equal
          // to this one's in the top five bits.
          ++translucent;
          EXPECT_EQ(Expand(colour), got & 0xffffff) << x << "," << y;
          EXPECT_EQ(uint32_t(c8) & 0xf8, (got >> 24) & 0xf8) << x << "," << y << " coverage " << int(c8);
        }
      }
    if (*c == 'H' || *c == 'T') EXPECT_GT(opaque, 20);
    if (*c == 'i') EXPECT_GT(translucent, 4);
  }
}

// The glyph's colour is the fills' 565: rounded, not cut.
TEST(GlyphFrame, ColourIsRoundedAsFillsRoundIt) {
  FontFolder fonts;
  struct Case {
    uint8_t r, g, b;
    uint32_t expected;
  };
  const Case cases[] = {{100, 100, 100, 0x6b2d}, {7, 3, 7, 0x0821}, {255, 255, 255, 0xffff},
                        {3, 1, 3, 0x0000},       {250, 5, 129, 0xf830}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.r));
    EXPECT_EQ(c.expected, Fill565(c.r, c.g, c.b));
    CFont font;
    font.SetFontFamily(FontFolder::Family("QuillmossBoxes.ttf"));
    font.SetPointSize(16.0f);
    font.SetGeneratedColor(CColor(c.r, c.g, c.b, 255));
    std::unique_ptr<CFrame> target = Target(40, 30, 16, 0x1234);
    font.DrawText(target.get(), 2, 12, "I", JustifyLeft, 0);
    // The stem of 'I' is whole pixels: two columns from x = 3, ten rows.
    const ModelGlyph model = FreeTypeModel(kTestFonts + "QuillmossBoxes.ttf", 16.0f, 'I');
    const int top = 12 + (1 - model.descent);
    int stem = 0;
    for (int y = 0; y < model.height; ++y)
      for (int x = 0; x < model.width; ++x)
        if (model.At(x, y) == 255) {
          ++stem;
          EXPECT_EQ(c.expected, PixelAt(*target, 2 + x, top + y));
        }
    EXPECT_EQ(20, stem);
  }
}

// ------------------------------------------------------------ the font's blit type

// A channel of the blend of s over d by a (0..255), within the rounding of
// either of the 565 blends and a fill's alpha (the top five bits kept).
bool NearBlend(uint32_t got, uint32_t s, uint32_t d, int a) {
  const int shifts[3] = {11, 5, 0}, masks[3] = {31, 63, 31};
  for (int k = 0; k < 3; ++k) {
    const int gv = int(got >> shifts[k]) & masks[k], sv = int(s >> shifts[k]) & masks[k],
              dv = int(d >> shifts[k]) & masks[k];
    if (gv < std::min(sv, dv) || gv > std::max(sv, dv)) return false;
    const double expected = dv + (sv - dv) * a / 255.0;
    if (std::abs(gv - expected) > (masks[k] == 63 ? 4.0 : 3.0)) return false;
  }
  return true;
}

uint32_t AmplifyModel(uint32_t s, uint32_t d) {
  auto channel = [](uint32_t i, uint32_t j) {
    const int v = int(double(i) * double(j) * double(1.0f / 31.0f) + double(i) + 0.5);
    return uint32_t(std::min(v, 31));
  };
  return channel(d >> 11, s >> 11) << 11 | channel((d >> 6) & 31, (s >> 6) & 31) << 6 | channel(d & 31, s & 31);
}

enum class Expect { Blend, Amplify, Opaque, WithAlpha, Nothing };

TEST(GlyphFrame, TheFontsBlitTypeDrawsTheGlyphs) {
  FontFolder fonts;
  const ModelGlyph model = FreeTypeModel(kTestFonts + "QuillmossBoxes.ttf", 16.0f, 'i');
  const ModelGlyph stem = FreeTypeModel(kTestFonts + "QuillmossBoxes.ttf", 16.0f, 'H');
  struct Case {
    const char* type;
    int bits;
    float alpha;
    Expect expect;
  };
  const Case cases[] = {
      {"Normal", 16, 1.0f, Expect::Blend},
      {"Transparent Mask", 16, 1.0f, Expect::Blend},
      {"Blend Black Bias", 16, 1.0f, Expect::Blend},
      {"Blend Test Light", 16, 1.0f, Expect::Blend},
      {"Blend Amplify Light", 16, 1.0f, Expect::Amplify},
      {"Transparent Mask", 16, 0.5f, Expect::Blend},
      {"Normal", 24, 1.0f, Expect::Opaque},
      {"Transparent Mask", 24, 1.0f, Expect::Nothing},
      {"Blend Black Bias", 24, 1.0f, Expect::Nothing},
      {"Normal", 32, 1.0f, Expect::WithAlpha},
      {"Transparent Mask", 32, 1.0f, Expect::WithAlpha},
      {"Blend Amplify Light", 32, 1.0f, Expect::Nothing},
      // 565 glyphs have no routine onto 8-bit frames (the game's 8-bit buffer
      // is converted from the 16-bit surface instead).
      {"Transparent Mask", 8, 1.0f, Expect::Nothing},
      {"Normal", 8, 1.0f, Expect::Nothing},
  };
  const uint32_t background565 = 0x4208, colour = Fill565(240, 200, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " onto " + std::to_string(c.bits) + " bits, alpha " +
                 std::to_string(c.alpha));
    CBlitTypeRegistry& registry = CBlitTypeRegistry::GetInstance();
    const int index = registry.FindNameText(c.type, -1);
    ASSERT_GE(index, 0);
    CBlitType* type = registry.GetBlitType(index);
    const float savedAlpha = type->GetAlpha();
    type->SetAlpha(c.alpha);
    CFont font;
    font.SetFontFamily(FontFolder::Family("QuillmossBoxes.ttf"));
    font.SetPointSize(16.0f);
    font.SetGeneratedColor(CColor(240, 200, 40, 255));
    font.SetBlitTypeIndex(index);
    const uint32_t background = c.bits == 8    ? 3u
                                : c.bits == 16 ? background565
                                               : Expand(background565) | (c.bits == 32 ? 0x80u << 24 : 0);
    std::unique_ptr<CFrame> target = Target(40, 30, c.bits, background);
    font.DrawText(target.get(), 3, 10, "Hi", JustifyLeft, 0);
    type->SetAlpha(savedAlpha);
    const int a255 = int(c.alpha * 255.0f + 0.5f);
    int drawn = 0;
    for (int which = 0; which < 2; ++which) {
      const ModelGlyph& m = which ? model : stem;
      const int left = 3 + (which ? stem.width : 0), top = 10 + 1 - m.descent;
      for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
          const int coverage = m.At(x, y);
          const uint32_t got = PixelAt(*target, left + x, top + y);
          SCOPED_TRACE(std::to_string(which) + ": " + std::to_string(x) + "," + std::to_string(y) + " coverage " +
                       std::to_string(coverage));
          if (coverage <= 5 || c.expect == Expect::Nothing) {
            EXPECT_EQ(background, got);
            continue;
          }
          ++drawn;
          const bool opaque = coverage >= 251;
          switch (c.expect) {
            case Expect::Blend:
              if (opaque && c.alpha == 1.0f)
                EXPECT_EQ(colour, got);
              else
                EXPECT_TRUE(NearBlend(got, colour, background565, opaque ? a255 : coverage * a255 / 255))
                    << std::hex << got;
              break;
            case Expect::Amplify:
              EXPECT_EQ(opaque ? AmplifyModel(colour, background565) : 0xffffu, got);
              break;
            case Expect::Opaque:
              EXPECT_EQ(Expand(colour), got);
              break;
            case Expect::WithAlpha:
              EXPECT_EQ(Expand(colour), got & 0xffffff);
              EXPECT_EQ(opaque ? 0xffu : uint32_t(coverage) & 0xf8, opaque ? got >> 24 : (got >> 24) & 0xf8);
              break;
            case Expect::Nothing:
              break;
          }
        }
    }
    if (c.expect != Expect::Nothing) EXPECT_EQ(56, drawn);  // 48 of the H, 8 of the i
  }
}

// A 16-bit glyph keeps coverage rows; drawn through them it gives what its
// planes give, pixel for pixel, whatever the place (cut at any edge of the
// target) and the variant of the blit type.
TEST(GlyphFrame, CoverageRowsDrawWhatThePlanesDraw) {
  FontFolder fonts;
  CFont font;
  font.SetFontFamily(FontFolder::Family("QuillmossBoxes.ttf"));
  font.SetPointSize(16.0f);
  font.SetGeneratedColor(CColor(200, 120, 250, 255));
  const int saved = CCpuFeatures::GetOverride();
  std::mt19937 random(7);
  int drawnWhole = 0;
  for (int mode : {kCpuPlain, kCpuFast}) {
    CCpuFeatures::SetOverride(mode);
    CTransparentMaskBlitType mask;
    CNormalBlitType normal;
    for (CBlitType* type : {static_cast<CBlitType*>(&mask), static_cast<CBlitType*>(&normal)})
      for (const char* c = kCodes; *c; ++c) {
        CFrame* glyph = font.GetGlyph(*c);
        ASSERT_NE(nullptr, glyph);
        EXPECT_TRUE(glyph->HasSolidCoverage()) << *c;
        EXPECT_NE(nullptr, glyph->DescribeForBlit().solidCoverage) << *c;
        for (int round = 0; round < 12; ++round) {
          const int x = int(random() % 40) - 12, y = int(random() % 30) - 8;
          std::unique_ptr<CFrame> through = Target(28, 20, 16, 0), planes = Target(28, 20, 16, 0);
          for (CFrame* target : {through.get(), planes.get()})
            for (int i = 0; i < 28 * 20; ++i) reinterpret_cast<uint16_t*>(target->Pixels())[i] = uint16_t(i * 2741);
          through->BlitFrameAt(glyph, x, y, *type);
          glyph->DropSolidCoverage();
          planes->BlitFrameAt(glyph, x, y, *type);
          EXPECT_TRUE(glyph->BuildSolidCoverage());
          ASSERT_EQ(0, std::memcmp(through->Pixels(), planes->Pixels(), 28 * 20 * 2))
              << "'" << *c << "' at " << x << ", " << y << (mode == kCpuFast ? " SSE2" : " plain");
          drawnWhole += x >= 0 && x + glyph->Width() <= 28;
        }
      }
  }
  CCpuFeatures::SetOverride(saved);
  EXPECT_GT(drawnWhole, 60);
}

// Coverage rows belong to the storage they were built from: a frame of two
// colours has none, and every change of the storage drops them.
TEST(GlyphFrame, CoverageRowsGoWithAnyChangeOfTheStorage) {
  auto glyphOf = [](bool twoColours) {
    auto frame = std::make_unique<CFrame>();
    frame->Create(9, 5, 32);
    for (int i = 0; i < 45; ++i) {
      uint8_t* p = frame->Pixels() + 4 * i;
      p[0] = 40, p[1] = 90, p[2] = twoColours && i == 44 ? 200 : 160, p[3] = uint8_t(i * 37);
    }
    ConvertGlyphFrame(frame.get(), 16);
    return frame;
  };
  EXPECT_FALSE(glyphOf(true)->HasSolidCoverage());
  const std::pair<const char*, std::function<void(CFrame&)>> changes[] = {
      {"FreePixels", [](CFrame& f) { f.FreePixels(); }},
      {"SetPlane", [](CFrame& f) { f.SetPlane(1, nullptr, nullptr); }},
      {"SetPixels", [](CFrame& f) {
         uint8_t* main = f.Pixels();
         f.SetPixels(main);
       }},
      {"SetRowOffsetTable", [](CFrame& f) { f.SetRowOffsetTable(const_cast<int32_t*>(f.RowOffsets())); }},
      {"SetFlags", [](CFrame& f) { f.SetFlags(f.Flags()); }},
      {"SetBitsPerPixel", [](CFrame& f) { f.SetBitsPerPixel(16); }},
      {"SetSize", [](CFrame& f) { f.SetSize(9, 5); }},
      {"Create", [](CFrame& f) { f.Create(9, 5, 16); }},
  };
  for (const auto& change : changes) {
    std::unique_ptr<CFrame> glyph = glyphOf(false);
    ASSERT_TRUE(glyph->HasSolidCoverage()) << change.first;
    const uint32_t withRows = glyph->GetMemorySize();
    glyph->DropSolidCoverage();
    EXPECT_LT(glyph->GetMemorySize(), withRows);  // the rows are counted with the frame
    ASSERT_TRUE(glyph->BuildSolidCoverage());
    change.second(*glyph);
    EXPECT_FALSE(glyph->HasSolidCoverage()) << change.first;
  }
}

// At the frame depth of 8 the glyphs are five-plane 8-bit frames, drawn onto
// 8-bit frames with the palette index of their colour.
TEST(GlyphFrame, EightBitGlyphsDrawOntoEightBitFrames) {
  FontFolder fonts;
  SetFrameBitDepth(8);
  CColorTable& conversion = g_ConversionColorTable;
  conversion.SetType(ColorTablePalette);
  std::fill(conversion.GetData(), conversion.GetData() + 768, uint8_t(0));
  conversion.SetPaletteEntry(1, 255, 255, 255);
  conversion.SetPaletteEntry(7, 240, 200, 40);
  CFont font;
  font.SetFontFamily(FontFolder::Family("QuillmossBoxes.ttf"));
  font.SetPointSize(16.0f);
  font.SetGeneratedColor(CColor(240, 200, 40, 255));
  CFrame* glyph = font.GetGlyph('H');
  ASSERT_NE(nullptr, glyph);
  EXPECT_EQ(8, glyph->BitsPerPixel());
  EXPECT_EQ(FrameRunLengthFivePlane, glyph->RunLengthKind());
  std::unique_ptr<CFrame> target = Target(30, 30, 8, 3);
  font.DrawText(target.get(), 2, 10, "H", JustifyLeft, 0);
  conversion.SetType(ColorTableEmpty);
  const ModelGlyph model = FreeTypeModel(kTestFonts + "QuillmossBoxes.ttf", 16.0f, 'H');
  int drawn = 0;
  for (int y = 0; y < model.height; ++y)
    for (int x = 0; x < model.width; ++x) {
      const uint32_t got = PixelAt(*target, 2 + x, 10 + 1 - model.descent + y);
      // Coverage below 26 is dropped; every other band is drawn with the index.
      if (model.At(x, y) > 25) {
        ++drawn;
        EXPECT_EQ(7u, got) << x << "," << y;
      } else {
        EXPECT_EQ(3u, got) << x << "," << y;
      }
    }
  EXPECT_EQ(48, drawn);
}

// ------------------------------------------------------------ bounds

TEST(GlyphFrame, HostileMetricsAndOutlinesStayWithinAFewEmSquares) {
  FontFolder fonts;
  for (float size : {3.0f, 16.0f, 72.0f}) {
    SCOPED_TRACE(size);
    CFont font;
    font.SetFontFamily(FontFolder::Family("QuillmossHostile.ttf"));
    font.SetPointSize(size);
    const int bound = font.GetGlyphSizeBound();
    EXPECT_EQ(4 * int(std::ceil(size)), bound);
    for (int code : {'H', 'W', ' ', 'j'}) {
      CFrame* glyph = font.GetGlyph(code);
      ASSERT_NE(nullptr, glyph) << char(code);
      EXPECT_LE(glyph->Width(), bound) << char(code);
      EXPECT_LE(glyph->Height(), bound) << char(code);
      EXPECT_LE(glyph->GetMemorySize(), uint32_t(bound * bound * 3 + 4096)) << char(code);
    }
    EXPECT_LE(font.GetAscent(), bound);
    EXPECT_LE(font.GetLineHeight(), bound + 1);
    // A whole sentence costs little.
    std::unique_ptr<CFrame> target = Target(200, 100, 16, 0);
    font.DrawText(target.get(), 0, 20, "WWWWHHHH jjjj WHW", JustifyLeft, 0);
    EXPECT_LE(font.GetGlyphCacheBytes(), uint64_t(8) * uint64_t(bound * bound * 3 + 4096));
  }
}

TEST(GlyphFrame, TheGlyphCacheStaysUnderItsLimit) {
  FontFolder fonts;
  CFont font;
  font.SetFontFamily(FontFolder::Family("QuillmossHostile.ttf"));
  font.SetPointSize(72.0f);
  uint64_t highest = 0;
  int made = 0;
  // Codes the font lacks draw its .notdef frame, one cached glyph each.
  for (int code = 0x100; code < 0x100 + 2000; ++code) {
    if (font.GetGlyph(code)) ++made;
    highest = std::max(highest, font.GetGlyphCacheBytes());
  }
  EXPECT_EQ(2000, made);
  EXPECT_LE(highest, CFont::GetGlyphCacheLimit());
  EXPECT_GT(highest, CFont::GetGlyphCacheLimit() / 2);  // the cache is used, then let go
  EXPECT_NE(nullptr, font.GetGlyph('H'));
}

}  // namespace
}  // namespace ql
