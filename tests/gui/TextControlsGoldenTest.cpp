// Golden scene of the text controls on the menu's 16-bit surface, in the
// built-in pixel font: static texts (left, centred, two lines, disabled), an
// edit box with typed text, a selection and the caret, a progress bar at 40 %
// and a sequence window. A mismatch writes the actual image and a diff under
// the build folder (golden-out).
#include <gtest/gtest.h>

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
#include "tests/gui/GoldenSupport.h"
#include "tests/gui/WindowTestSupport.h"

namespace qlgui {
namespace {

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
  PixelFont pixelFont_;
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
  qlp::SetTestClock(256);  // caret shown: the frame's update takes the blink
  edit->Update(0.0f);
  screen->Render();
  EXPECT_FLOAT_EQ(1.0f, registry.GetBlitType(mask)->GetAlpha());  // the disabled label's dimming undone

  EXPECT_TRUE(MatchesGolden("text_controls", surface));
}

}  // namespace
}  // namespace qlgui
