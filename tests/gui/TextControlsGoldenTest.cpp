// Golden scene of the text controls on a 16-bit surface, in the built-in pixel
// font: static texts (left, centred, two lines, disabled), an edit box with
// typed text, a selection and the caret, a progress bar at 40 % and a
// sequence window. The scene's PNG is written to <build>/test-tmp/golden/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "blit/BlitType.h"
#include "gui/ScreenWindow.h"
#include "gui/controls/EditBox.h"
#include "gui/controls/ProgressBar.h"
#include "gui/controls/SequenceWindow.h"
#include "gui/controls/StaticText.h"
#include "gui/input/KeyCodes.h"
#include "image/Sequence.h"
#include "platform/Platform.h"
#include "tests/gui/PixelTestFont.h"
#include "tests/gui/WindowTestSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/TestSupport.h"

namespace qlgui {
namespace {

std::string GoldenDir() { return std::string(QL_TEST_SOURCE_DIR) + "/tests/gui/golden"; }
std::string OutputDir() {
  const char* tmp = std::getenv("QL_TEST_TMP");
  return std::string(tmp ? tmp : ".") + "/golden";
}

qltest::RgbImage ToRgb(const ql::CFrame& frame) {
  qltest::RgbImage image;
  image.width = frame.Width();
  image.height = frame.Height();
  image.rgb.resize(size_t(image.width) * image.height * 3);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      ql::CColor c;
      frame.GetPixelColor(x, y, &c);
      uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
      p[0] = c.Red(), p[1] = c.Green(), p[2] = c.Blue();
    }
  return image;
}

// Four 24 x 24 frames: a square that moves round and changes colour.
ql::CSequence* MakeSpinner() {
  auto* sequence = new ql::CSequence;
  const ql::CColor colours[] = {{200, 40, 40, 255}, {40, 160, 40, 255}, {40, 60, 200, 255}, {220, 180, 20, 255}};
  const int corners[][2] = {{2, 2}, {12, 2}, {12, 12}, {2, 12}};
  for (int i = 0; i < 4; ++i) {
    auto* frame = new ql::CFrame;
    frame->Create(24, 24, 16);
    frame->FillAll(ql::CColor(0, 0, 0, 0));
    frame->FillRectangle(0, 0, 24, 1, ql::CColor(60, 60, 60, 255));
    frame->FillRectangle(0, 23, 24, 24, ql::CColor(60, 60, 60, 255));
    frame->FillRectangle(corners[i][0], corners[i][1], corners[i][0] + 10, corners[i][1] + 10, colours[i]);
    sequence->AddFrame(frame, false, false);
  }
  sequence->SetFramesPerSecond(8.0f);
  sequence->RecalculateBounds();
  return sequence;
}

class TextControlsGoldenTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ql::SetDefaultWindowFont(&pixelFont_);
    ql::SetEditInsertMode(true);
  }
  void TearDown() override {
    ql::SetEditInsertMode(true);
    WindowTest::TearDown();
  }
  PixelTestFont pixelFont_;
};

TEST_F(TextControlsGoldenTest, Scene) {
  ql::CFrame surface;
  surface.Create(320, 150, 16);
  surface.FillAll(ql::CColor(186, 186, 186, 255));
  auto screen = std::make_unique<ql::CScreenWindow>(&surface, nullptr);
  std::unique_ptr<ql::CSequence> spinner(MakeSpinner());
  auto place = [&](ql::CJWindow* window, int x, int y) {
    screen->AddChild(window, ql::PlaceTopLeft, nullptr, x, y, ql::kPlacePixelOffsets | ql::kPlaceNoParentGrowth);
  };

  place(new ql::CJStaticText(screen.get(), "Static text"), 6, 6);
  auto* centred = new ql::CJStaticText(screen.get(), "Centred");
  centred->SetAutoSize(false);
  centred->SetJustification(1);
  centred->SetWidth(140);
  place(centred, 170, 6);
  place(new ql::CJStaticText(screen.get(), "Two\nlines"), 6, 26);
  auto* disabled = new ql::CJStaticText(screen.get(), "Disabled");
  disabled->SetEnabled(false);
  place(disabled, 170, 26);

  auto* edit = new ql::CJEditBox(screen.get(), "");
  edit->SetWidth(150);
  place(edit, 6, 62);
  edit->SetFocus(true);
  for (const char* c = "Hello 42"; *c; ++c) edit->OnKey(static_cast<uint8_t>(*c));
  Keys().KeyDown(ql::kScanLeftShift);
  for (int i = 0; i < 3; ++i) edit->OnKey(ql::kKeyLeft);
  Keys().KeyUp(ql::kScanLeftShift);
  ASSERT_STREQ("Hello 42", edit->GetText());
  ASSERT_EQ(5, edit->GetCaret());
  ASSERT_EQ(8, edit->GetAnchor());

  auto* bar = new ql::CJProgressBar(screen.get(), 100.0f);
  bar->SetLabelFormat("%d%%");
  bar->SetWidth(150);
  place(bar, 6, 96);
  bar->SetValue(40.0f);
  ASSERT_STREQ("40%", bar->GetText());

  auto* sequence = new ql::CJSequenceWindow(screen.get(), spinner.get(), "");
  place(sequence, 190, 62);
  sequence->Update(0.125f);  // one frame on
  ASSERT_FLOAT_EQ(1.0f, sequence->GetPosition());

  ql::CBlitTypeRegistry& registry = ql::CBlitTypeRegistry::GetInstance();
  const int mask = registry.FindNameText("Transparent Mask", -1);
  ASSERT_GE(mask, 0);
  qlp::SetTestClock(256);  // caret shown
  screen->Render();
  EXPECT_FLOAT_EQ(1.0f, registry.GetBlitType(mask)->GetAlpha());  // the disabled label's dimming undone

  EXPECT_TRUE(qltest::MatchesGolden(GoldenDir(), OutputDir(), "text-controls", ToRgb(surface)));
}

TEST(GoldenImageTest, PngRoundTripAndMismatchReport) {
  qltest::RgbImage image;
  image.width = 5;
  image.height = 3;
  for (int i = 0; i < 15 * 3; ++i) image.rgb.push_back(uint8_t(i * 17));
  qltest::RgbImage back;
  ASSERT_TRUE(qltest::DecodePng(qltest::EncodePng(image), &back));
  EXPECT_EQ(image.width, back.width);
  EXPECT_EQ(image.rgb, back.rgb);
  EXPECT_FALSE(qltest::DecodePng("not a png", &back));
  std::string damaged = qltest::EncodePng(image);
  damaged.resize(damaged.size() - 20);
  EXPECT_FALSE(qltest::DecodePng(damaged, &back));

  // A golden that differs in one pixel fails and leaves a diff beside the image.
  const std::string dir = OutputDir() + "/self-test";
  if (const char* regenerate = std::getenv("QL_REGENERATE_GOLDENS"); regenerate && std::string(regenerate) == "1")
    GTEST_SKIP() << "regenerating";
  qltest::WriteWholeFile(dir + "/kept.png", qltest::EncodePng(image));
  EXPECT_TRUE(qltest::MatchesGolden(dir, dir + "/out", "kept", image));
  image.rgb[7] ^= 1;
  const testing::AssertionResult result = qltest::MatchesGolden(dir, dir + "/out", "kept", image);
  EXPECT_FALSE(result);
  EXPECT_NE(std::string::npos, std::string(result.message()).find("1 pixels differ, the first at (2, 0)"));
  EXPECT_FALSE(qltest::ReadWholeFile(dir + "/out/kept.diff.png").empty());
}

}  // namespace
}  // namespace qlgui
