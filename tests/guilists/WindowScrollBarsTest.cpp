// The window base's own scroll bars, made through the hooks the scroll bar
// registers: which bars a content and a size need, bars that appear, move,
// grow, shrink and go as the content changes, input through the screen
// (arrows, the wheel, the thumb) that scrolls the window while the bars stay
// put, children seen only in the area the bars leave, and the square between
// two bars.
#include <memory>

#include "gui/ScrollBarHooks.h"
#include "gui/lists/ScrollBar.h"
#include "image/Frame.h"
#include "tests/guilists/ListsTestSupport.h"

namespace qlgui {
namespace {

using ql::CJScrollBar;
using ql::CJWindow;
using ql::CPoint;
using ql::CRect;

void ExpectRect(const CRect& expected, const CRect& actual, const char* what) {
  EXPECT_EQ(expected.left, actual.left) << what;
  EXPECT_EQ(expected.top, actual.top) << what;
  EXPECT_EQ(expected.right, actual.right) << what;
  EXPECT_EQ(expected.bottom, actual.bottom) << what;
}

CJScrollBar* RealBar(CJWindow* bar) { return dynamic_cast<CJScrollBar*>(bar); }

// A 16-bit screen with a 200 x 100 window at (10, 10) that has its own bars on.
class WindowScrollBarsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    surface_.Create(300, 200, 16);
    surface_.FillAll(kGround);
    screen_ = std::make_unique<ql::CScreenWindow>(&surface_, nullptr);
    window_ = new NoticeParent(CRect{10, 10, 210, 110});
    screen_->AddChild(window_, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    window_->SetAutoScrollBars(true);
  }
  void TearDown() override {
    screen_.reset();
    ql::SetSizeScale(1.0f);
    WindowTest::TearDown();
  }
  CJWindow* Content(const char* name, const CRect& rect) {
    auto* w = new CJWindow(nullptr, name);
    window_->AddChild(w, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    w->SetRect(rect);
    return w;
  }
  void Press(const CPoint& p) { PressAt(*screen_, p); }
  void MoveTo(const CPoint& p) { MovePointer(*screen_, p); }
  void Release() { ReleaseOn(*screen_); }
  uint16_t Pixel(int32_t x, int32_t y) const {
    return *reinterpret_cast<const uint16_t*>(surface_.Pixels() + (size_t(y) * surface_.Pitch() + size_t(x)) * 2);
  }

  static inline const ql::CColor kGround{200, 0, 200, 255};
  ql::CFrame surface_;
  std::unique_ptr<ql::CScreenWindow> screen_;
  NoticeParent* window_ = nullptr;
};

// Thickness t = 15: a vertical bar when the content is taller, or when it is
// wider and within t of the height; a horizontal one when it is wider than
// what the vertical bar leaves; neither where it would not fit.
TEST_F(WindowScrollBarsTest, TheContentAndTheSizeDecideWhichBarsThereAre) {
  struct Case {
    int32_t width, height, contentWidth, contentHeight;
    bool vertical, horizontal;
  };
  const Case cases[] = {
      {200, 100, 0, 0, false, false},      // the content is the window
      {200, 100, 200, 100, false, false},
      {200, 100, 185, 300, true, false},   // taller, and no wider than what the bar leaves
      {200, 100, 186, 300, true, true},    // one pixel wider than that
      {200, 100, 400, 100, true, true},    // wider, and the height taken by the horizontal bar
      {200, 100, 400, 85, false, true},    // wider, and short enough for the horizontal bar
      {200, 100, 400, 86, true, true},
      {200, 44, 185, 300, false, false},   // 3 t not below the height: no vertical bar
      {200, 46, 185, 300, true, false},
      {200, 44, 200, 300, false, true},    // 4 t not below it either: the horizontal bar alone
      {30, 100, 31, 300, false, false},    // 2 t not below the width
      {31, 100, 10, 300, true, false},
      {200, 100, 600, 600, true, true},
      {59, 100, 600, 600, true, false},    // two bars need 4 t below the width for the horizontal
      {61, 61, 600, 600, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " showing " << c.contentWidth << "x"
                                    << c.contentHeight);
    window_->SetContentSize(c.contentWidth, c.contentHeight);
    window_->SetSize(c.width, c.height);
    EXPECT_EQ(c.vertical, window_->GetVerticalScrollBar() != nullptr);
    EXPECT_EQ(c.horizontal, window_->GetHorizontalScrollBar() != nullptr);
    EXPECT_EQ(c.width - (c.vertical ? 15 : 0), window_->GetVisibleContentWidth());
    EXPECT_EQ(c.height - (c.horizontal ? 15 : 0), window_->GetVisibleContentHeight());
  }
}

TEST_F(WindowScrollBarsTest, TheWindowBaseMakesRealBarsThroughItsHooks) {
  const ql::CScrollBarHooks& hooks = ql::GetScrollBarHooks();
  ASSERT_NE(nullptr, hooks.make);
  EXPECT_EQ(nullptr, window_->GetVerticalScrollBar()) << "the content fits";

  // The content outgrows the window downwards: a real vertical bar along the
  // right edge that scrolls the window over the part that does not fit.
  window_->SetContentSize(185, 300);
  CJScrollBar* vertical = RealBar(window_->GetVerticalScrollBar());
  ASSERT_NE(nullptr, vertical);
  EXPECT_EQ(window_, vertical->GetParent());
  EXPECT_EQ(window_, vertical->GetTarget());
  EXPECT_TRUE(vertical->IsVertical());
  EXPECT_EQ(nullptr, window_->GetHorizontalScrollBar());
  ExpectRect(CRect{185, 0, 200, 100}, vertical->GetRect(), "vertical");
  EXPECT_EQ(200.0f, vertical->GetMaximum());
  EXPECT_EQ(0.0f, vertical->GetPosition());

  // Scrolled, the bar stays where it is on the screen and shows the position.
  window_->SetScrollPosition(0, 70);
  ExpectRect(CRect{185, 70, 200, 170}, vertical->GetRect(), "vertical, scrolled");
  ExpectRect(CRect{195, 10, 210, 110}, vertical->GetAbsoluteRect(), "vertical on the screen");
  EXPECT_EQ(70.0f, vertical->GetPosition());

  // Wider too: a horizontal bar below, the vertical one stops above it, both
  // ranges count the other bar.
  window_->SetContentSize(400, 300);
  CJScrollBar* horizontal = RealBar(window_->GetHorizontalScrollBar());
  ASSERT_NE(nullptr, horizontal);
  EXPECT_EQ(vertical, RealBar(window_->GetVerticalScrollBar())) << "the same bar";
  EXPECT_FALSE(horizontal->IsVertical());
  ExpectRect(CRect{185, 70, 200, 155}, vertical->GetRect(), "vertical beside a horizontal bar");
  ExpectRect(CRect{0, 155, 185, 170}, horizontal->GetRect(), "horizontal");
  EXPECT_EQ(215.0f, vertical->GetMaximum());
  EXPECT_EQ(215.0f, horizontal->GetMaximum());

  // The window grows: the bars follow its edges and their ranges shrink.
  window_->SetSize(250, 150);
  ExpectRect(CRect{235, 70, 250, 205}, vertical->GetRect(), "vertical of the larger window");
  ExpectRect(CRect{0, 205, 235, 220}, horizontal->GetRect(), "horizontal of the larger window");
  EXPECT_EQ(165.0f, vertical->GetMaximum());
  EXPECT_EQ(165.0f, horizontal->GetMaximum());

  // The content fits again: the bars go, and the scroll offset with them.
  window_->SetContentSize(100, 50);
  EXPECT_EQ(nullptr, window_->GetVerticalScrollBar());
  EXPECT_EQ(nullptr, window_->GetHorizontalScrollBar());
  EXPECT_EQ(0, window_->GetScrollY());
  EXPECT_EQ(nullptr, window_->GetFirstChild()) << "deleted, not only hidden";

  // Turned off, the window keeps no bars whatever its content.
  window_->SetContentSize(400, 300);
  ASSERT_NE(nullptr, window_->GetVerticalScrollBar());
  window_->SetAutoScrollBars(false);
  EXPECT_EQ(nullptr, window_->GetVerticalScrollBar());
  EXPECT_EQ(nullptr, window_->GetFirstChild());
  window_->SetContentSize(500, 500);
  EXPECT_EQ(nullptr, window_->GetFirstChild());

  // The bars' thickness follows the size scale.
  window_->SetAutoScrollBars(true);
  ql::SetSizeScale(2.0f);
  EXPECT_EQ(30, hooks.thickness());
  window_->SetSize(250, 151);
  ExpectRect(CRect{220, 0, 250, 121}, window_->GetVerticalScrollBar()->GetRect(), "a thicker bar");
}

TEST_F(WindowScrollBarsTest, TheBarsScrollTheWindowByArrowWheelAndThumb) {
  window_->SetContentSize(185, 300);
  CJWindow* row = Content("row", CRect{0, 40, 185, 60});
  CJScrollBar* bar = RealBar(window_->GetVerticalScrollBar());
  ASSERT_NE(nullptr, bar);
  EXPECT_EQ(10.0f, bar->GetLineStep());
  EXPECT_EQ(100.0f, bar->GetPageStep());

  // The second arrow, at the bottom of the bar on the screen: one line down.
  Press(CPoint{202, 105});
  Release();
  EXPECT_EQ(10, window_->GetScrollY());
  EXPECT_EQ(10 + 40 - 10, row->GetAbsoluteRect().top) << "the content moved up";
  ExpectRect(CRect{195, 10, 210, 110}, bar->GetAbsoluteRect(), "the bar stayed");

  // The wheel over the content (which takes no wheel itself) goes to the bar: 12 lines down.
  Mouse().SetClientPosition(60, 60);
  Mouse().AddWheelSteps(-1.0f);
  screen_->Update(0);
  EXPECT_EQ(130, window_->GetScrollY());

  // The thumb dragged up by 13 pixels: 13 / scale positions.
  const CRect thumb = bar->GetThumbRect();
  const CPoint grip{202, 10 + thumb.top + 3};
  Press(grip);
  ASSERT_EQ(CJScrollBar::PartThumb, bar->GetPressedPart());
  MoveTo(CPoint{grip.x, grip.y - 13});
  Release();
  EXPECT_EQ(ql::TruncateToInt32(130.0f - 13.0f / bar->GetScale()), window_->GetScrollY());
  EXPECT_LT(window_->GetScrollY(), 130);

  // Past the end the window keeps its last full view.
  bar->SetPosition(1000.0f, false);
  EXPECT_EQ(200, window_->GetScrollY());
}

TEST_F(WindowScrollBarsTest, ChildrenAreSeenOnlyBesideTheBarsAndTheSquareBetweenThemIsFilled) {
  ql::CFrame texture;
  texture.Create(8, 8, 16);
  texture.FillAll(ql::CColor(40, 120, 60, 255));
  ql::SetWindowSkinFrames(&texture, nullptr, nullptr, nullptr);
  CJWindow* wide = Content("wide", CRect{0, 0, 400, 300});
  window_->SetContentSize(400, 300);
  ASSERT_NE(nullptr, window_->GetVerticalScrollBar());
  ASSERT_NE(nullptr, window_->GetHorizontalScrollBar());
  // On the screen the window spans (10, 10) to (210, 110); the bars leave 185 x 85.
  ExpectRect(CRect{10, 10, 195, 95}, wide->GetVisibleRect(), "the child beside the bars");

  // A press on a bar reaches the bar though the child lies under it.
  Press(CPoint{202, 90});  // the vertical bar's second arrow
  Release();
  EXPECT_EQ(10, window_->GetScrollY());

  screen_->Render();
  const uint16_t green = ql::CColor(40, 120, 60, 255).Value565();
  // The square between the bars, at (195, 95) to (210, 110).
  EXPECT_EQ(green, Pixel(195, 95));
  EXPECT_EQ(green, Pixel(209, 109));
  EXPECT_EQ(kGround.Value565(), Pixel(194, 111)) << "nothing below the window";

  // With one bar there is no square.
  window_->SetContentSize(185, 300);
  ASSERT_EQ(nullptr, window_->GetHorizontalScrollBar());
  ExpectRect(CRect{10, 10, 195, 110}, wide->GetVisibleRect(), "the child beside one bar");
  ql::SetWindowSkinFrames(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace
}  // namespace qlgui
