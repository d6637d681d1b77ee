// CFont over FreeType with our DejaVu sample font: glyph frames and metrics
// checked for sanity (not exact pixels), the glyph table, the font collection
// and its references, the fallbacks and fatal reports; a line of text drawn
// into a frame and written under the build folder for a person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifdef QL_HAVE_PNG
#include <png.h>
#endif

#include "../support/TestSupport.h"
#include "blit/BlitType.h"
#include "core/FatalError.h"
#include "files/FileHandle.h"
#include "platform/Platform.h"
#include "files/FileNameList.h"
#include "image/DirtyRectFrame.h"
#include "image/Frame.h"
#include "image/TgaFile.h"
#include "object/ClassInfo.h"
#include "object/PropertyDescriptor.h"
#include "text/Font.h"
#include "text/FontLibrary.h"
#include "tests/text/SamplePng.h"

namespace ql {
namespace {

const std::string kDataResources = std::string(QL_TEST_SOURCE_DIR) + "/data/Ludora/Resources";

// A copy of the sample resources as the base folder, with the TrueType list
// scanned from it, at the session's frame depth; everything restored at the end.
class SampleResources {
 public:
  SampleResources() : savedBase_(GetBaseFolder().GetText()), savedDepth_(GetFrameBitDepth()) {
    SetFrameBitDepth(16);
    folder_.WriteFile("Resources/!default.ttf", qltest::ReadWholeFile(kDataResources + "/!default.ttf"));
    folder_.WriteFile("Resources/Fonts/Ludora Main 1024.FONT.TXT",
                      qltest::ReadWholeFile(kDataResources + "/Fonts/Ludora Main 1024.FONT.TXT"));
    SetBaseFolder(folder_.Path().c_str());
    ResetTrueTypeFileListForTests();
    ScanTrueTypeFontFiles();
  }
  ~SampleResources() {
    g_FontLibrary.RemoveAll();
    ResetTrueTypeFileListForTests();
    SetBaseFolder(savedBase_.c_str());
    SetFrameBitDepth(savedDepth_);
  }
  const qltest::TempFolder& Folder() const { return folder_; }

 private:
  qltest::TempFolder folder_;
  std::string savedBase_;
  int savedDepth_;
};

int DefaultFamily() { return GetTrueTypeFileList().FindNameText(kDefaultFontFamily, -1); }

// Pixels a run-length glyph covers (frame coordinates start at its hot spot).
int CountCovered(CFrame* glyph) {
  int n = 0;
  for (int y = 0; y < glyph->Height(); ++y)
    for (int x = 0; x < glyph->Width(); ++x) n += glyph->GetPixelValue(x + glyph->HotSpotX(), y + glyph->HotSpotY()) != 0;
  return n;
}

TEST(FontRender, GlyphFramesAndMetricsAreSane) {
  SampleResources resources;
  ASSERT_GE(DefaultFamily(), 0);
  CFont font;
  font.SetFontFamily(DefaultFamily());
  font.SetPointSize(16.0f);
  EXPECT_FALSE(font.HasFace());  // nothing opens before the first glyph

  // The line height is the same from the first call on.
  const int lineHeight = font.GetLineHeight();
  EXPECT_TRUE(font.HasFace());
  EXPECT_EQ(1, GetOpenFontFaceCount());
  const int ascent = font.GetAscent();
  EXPECT_GE(ascent, 12);
  EXPECT_LE(ascent, 20);
  EXPECT_GE(lineHeight, ascent - 6);
  EXPECT_LT(lineHeight, ascent);  // ascent + 1 - descent
  CFrame* x = font.GetGlyph('x');
  ASSERT_NE(nullptr, x);
  EXPECT_EQ(lineHeight, font.GetLineHeight());

  // Every glyph is as high as ascent + descent, run-length 565 frames, hot spot 1 - descent.
  const int descent = 1 - x->HotSpotY();
  EXPECT_GE(descent, 2);
  EXPECT_LE(descent, 6);
  EXPECT_EQ(ascent + 1 - descent, lineHeight);
  for (int code : {int('A'), int('g'), int('W'), int('1'), 0xe9, 0x416}) {
    SCOPED_TRACE(code);
    CFrame* glyph = font.GetGlyph(code);
    ASSERT_NE(nullptr, glyph);
    EXPECT_EQ(16, glyph->BitsPerPixel());
    EXPECT_EQ(FrameRunLengthAlphaPlane, glyph->RunLengthKind());
    EXPECT_EQ(ascent + descent, glyph->Height());
    EXPECT_EQ(1 - descent, glyph->HotSpotY());
    EXPECT_GE(glyph->Width(), 5);
    EXPECT_LE(glyph->Width(), 20);
    EXPECT_GT(CountCovered(glyph), 10);
    EXPECT_EQ(glyph, font.GetGlyph(code));  // made once
  }
  // A space is a transparent frame as wide as its advance.
  CFrame* space = font.GetGlyph(' ');
  ASSERT_NE(nullptr, space);
  EXPECT_EQ(0, CountCovered(space));
  EXPECT_GE(space->Width(), 3);
  EXPECT_LE(space->Width(), 8);
  EXPECT_EQ(ascent + descent, space->Height());
  // "W" is wider than "i"; a word measures as the sum of its glyphs.
  EXPECT_GT(font.GetCharWidth('W'), font.GetCharWidth('i'));
  EXPECT_EQ(uint32_t(font.GetCharWidth('W') + font.GetCharWidth('i')), font.GetTextWidth("Wi", -1));
  // Glyph colour is "Generated Color" (white).
  CFrame* a = font.GetGlyph('A');
  bool found = false;
  for (int yy = 0; yy < a->Height() && !found; ++yy)
    for (int xx = 0; xx < a->Width() && !found; ++xx) {
      CColor colour;
      if (a->GetPixelColor(xx + a->HotSpotX(), yy + a->HotSpotY(), &colour) && colour.Alpha() == 255) {
        EXPECT_EQ(255, colour.Red());
        EXPECT_EQ(255, colour.Green());
        EXPECT_EQ(255, colour.Blue());
        found = true;
      }
    }
  EXPECT_TRUE(found);

  font.ReleaseGlyphs();
  EXPECT_FALSE(font.HasFace());
  EXPECT_EQ(0, GetOpenFontFaceCount());
}

TEST(FontRender, GlyphTableGrowthAndCapitals) {
  SampleResources resources;
  CFont font;
  font.SetFontFamily(DefaultFamily());
  EXPECT_EQ(255u, font.GetGlyphTableSize());
  font.GetGlyph(254);
  EXPECT_EQ(255u, font.GetGlyphTableSize());
  font.GetGlyph(300);
  EXPECT_EQ(301u, font.GetGlyphTableSize());
  font.ReleaseGlyphs();
  EXPECT_EQ(301u, font.GetGlyphTableSize());  // entries emptied, size kept

  font.SetGenerateAllCaps(true);
  CFrame* upper = font.GetGlyph('A');
  EXPECT_EQ(upper, font.GetGlyph('a'));
  EXPECT_NE(font.GetGlyph('1'), upper);
  font.SetGenerateAllCaps(false);
  EXPECT_NE(font.GetGlyph('a')->Width(), 0);
  EXPECT_NE(font.GetGlyph('a'), font.GetGlyph('A'));
}

TEST(FontRender, DrawsIntoSixteenBitFramesAndMarksTheSurface) {
  SampleResources resources;
  CFont font;
  font.SetFontFamily(DefaultFamily());
  font.SetPointSize(20.0f);
  CDirtyRectFrame surface;
  surface.SetHistoryCount(1);
  surface.Resize(256, 64, 16);
  surface.Clear();
  font.DrawText(&surface, 10, 20, "Hello", JustifyLeft, 0);
  int lit = 0, left = 1000, right = -1;
  for (int y = 0; y < surface.Height(); ++y)
    for (int x = 0; x < surface.Width(); ++x)
      if (surface.GetPixelValue(x, y)) {
        ++lit;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_GT(lit, 50);
  EXPECT_GE(left, 10);
  EXPECT_LE(right, 10 + int(font.GetTextWidth("Hello", -1)));
  CFrame game;
  game.Create(256, 64, 16);
  CUpdateRectList* rects = surface.BuildUpdateRects(&game, 0, 0);
  ASSERT_NE(nullptr, rects);
  EXPECT_GT(rects->count, 0u);
}

TEST(FontRender, UnknownFamilyFallsBackToTheDefault) {
  SampleResources resources;
  CFont font;
  CPropertyDescriptor* family = CFont::GetStaticClassInfo()->FindPropertyByName(CTextString("Font Family"));
  ASSERT_NE(nullptr, family);
  family->SetFromText(&font, CTextString("Nope.ttf"), nullptr);
  EXPECT_EQ(DefaultFamily(), font.GetFontFamily());
  family->SetFromText(&font, CTextString("!DEFAULT.TTF"), nullptr);
  EXPECT_EQ(DefaultFamily(), font.GetFontFamily());
  EXPECT_NE(nullptr, font.GetGlyph('A'));
}

TEST(FontRender, MissingFontFileIsAFatalDataError) {
  qltest::TempFolder empty;
  const std::string savedBase = GetBaseFolder().GetText();
  SetBaseFolder(empty.Path().c_str());
  ResetTrueTypeFileListForTests();
  {
    CFont font;
    EXPECT_FATAL(font.GetGlyph('A'), "FATAL ERROR", "Resources/!default.ttf is not a font file or could not be opened");
    EXPECT_EQ(0, GetOpenFontFaceCount());
    empty.WriteFile("Resources/!default.ttf", "not a font at all");
    EXPECT_FATAL(font.GetGlyph('A'), "FATAL ERROR", "is not a font file");
    EXPECT_EQ(0, GetOpenFontFaceCount());
  }
  SetBaseFolder(savedBase.c_str());
}

// Without a handler the font engine's failures end the process with exit code 1.
TEST(FontRenderDeathTest, FontEngineFailuresExitWithOne) {
  qltest::TempFolder empty;
  empty.WriteFile("Resources/!default.ttf", "not a font at all");
  EXPECT_EXIT(
      {
        SetFatalHandler(nullptr);
        qlp::SetMessageBoxHook([](const char* caption, const char* text) {
          std::fprintf(stderr, "box[%s|%s]\n", caption, text);
          std::fflush(stderr);
        });
        SetBaseFolder(empty.Path().c_str());
        ResetTrueTypeFileListForTests();
        CFont font;
        font.GetGlyph('A');
      },
      ::testing::ExitedWithCode(1), "box\\[FATAL ERROR\\|Resources/!default.ttf is not a font file");
}

TEST(FontLibrary, LoadsFontFilesAndMakesReferences) {
  SampleResources resources;
  SetUpFontResources();
  const int index = g_FontLibrary.FindNameText("Fonts/Ludora Main 1024", -1);
  ASSERT_GE(index, 0);
  CFont* font = g_FontLibrary.GetFont(index);
  ASSERT_NE(nullptr, font);
  EXPECT_FLOAT_EQ(16.0f, font->GetPointSizeValue());
  EXPECT_EQ(DefaultFamily(), font->GetFontFamily());
  // The collection re-saves files that read differently: ours reads as written.
  EXPECT_EQ(qltest::ReadWholeFile(kDataResources + "/Fonts/Ludora Main 1024.FONT.TXT"),
            resources.Folder().ReadFile("Resources/Fonts/Ludora Main 1024.FONT.TXT"));

  ItemReferenceFactory factory = g_FontLibrary.GetItemReferenceFactory();
  ASSERT_NE(nullptr, factory);
  CObject* object = factory(&g_FontLibrary, index);
  auto* reference = static_cast<CFontReference*>(object);
  EXPECT_EQ(font, reference->GetFont());
  CFrame frame;
  frame.Create(40, 40, 16);
  reference->Draw(&frame, 10, 10);
  int lit = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) lit += frame.GetPixelValue(x, y) != 0;
  EXPECT_GT(lit, 10);
  delete object;
}

TEST(FontLibrary, ReferenceToAnItemNamedNoneHoldsNoFont) {
  SampleResources resources;
  resources.Folder().WriteFile("Resources/Other/none.FONT.TXT", "CFont\r\n{\r\n}\r\n");
  resources.Folder().WriteFile("Resources/Other/zz.FONT.TXT", "CFont\r\n{\r\n}\r\n");
  CFontLibrary library;
  library.SetSource(nullptr, "Resources/Other", 0);
  ASSERT_EQ(2, library.GetCount());
  ASSERT_STREQ("none", library.GetName(0));
  EXPECT_EQ(nullptr, CFontReference(&library, 0).GetFont());
  EXPECT_FALSE(library.IsObjectLoaded(0));
  EXPECT_EQ(library.GetFont(1), CFontReference(&library, 1).GetFont());
  EXPECT_EQ(library.GetFont(0), CFontReference(&library, 5).GetFont());  // out of range: item 0's rules
}

// ------------------------------------------------------------ a sample for the eye


TEST(FontSample, DrawsALineOfTextForAPersonToLookAt) {
  SampleResources resources;
  CFont font;
  font.SetFontFamily(DefaultFamily());
  font.SetPointSize(24.0f);
  font.SetGeneratedColor(CColor(255, 230, 120, 255));
  // Text is drawn onto the working depth, then widened for the files.
  CFrame surface;
  surface.Create(640, 120, 16);
  surface.FillAll(CColor(20, 30, 70, 255));
  CFrame& frame = surface;
  const char* line = "Quillmoss Ludora: the quick brown fox jumps";
  font.DrawText(&frame, 320, 20, line, JustifyCenter, 0);
  CFont small;
  small.SetFontFamily(DefaultFamily());
  small.SetPointSize(12.0f);
  small.DrawWrappedText(&frame, 20, 60,
                        "Wrapped, justified text with a first-line indent: every glyph is drawn through its "
                        "coverage, so the edges blend into the background.",
                        600, 2, JustifyLeft, 30, 0, JustifyLeft, 0, 0);
  int bright = 0;
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x) bright += (frame.GetPixelValue(x, y) >> 11) > 25;
  EXPECT_GT(bright, 500);
  CFrame wide;
  wide.Create(640, 120, 24);
  wide.BlitFrameAt(&surface, 0, 0, *CBlitTypeRegistry::GetInstance().GetBlitType(0));
  const std::string folder = std::getenv("QL_TEST_TMP") ? std::getenv("QL_TEST_TMP") : ".";
  EXPECT_TRUE(SaveCompressedTGA(&wide, (folder + "/text-sample.tga").c_str(), FileOpenAsGiven));
#ifdef QL_HAVE_PNG
  EXPECT_TRUE(WritePng((folder + "/text-sample.png").c_str(), wide));
#endif
}

}  // namespace
}  // namespace ql
