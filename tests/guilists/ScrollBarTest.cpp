// The scroll bar: layout both ways, the thumb (length, minimum, empty ranges),
// position clamping and notices, parts and pointer shapes, paging that turns
// into a drag through the screen's auto-repeat, the wheel, the size scale,
// following a target, docking and trimming rectangles around the bar.
#include <cmath>
#include <memory>

#include "gui/lists/ScrollBar.h"
#include "gui/Bevel.h"
#include "image/Frame.h"
#include "tests/guilists/ListsTestSupport.h"

namespace qlgui {
namespace {

using ql::CJScrollBar;
using ql::CPoint;
using ql::CRect;

bool Same(const CRect& a, const CRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class ScrollBarTest : public WindowTest {
 protected:
  void TearDown() override {
    ql::SetSizeScale(1.0f);
    WindowTest::TearDown();
  }
};

TEST_F(ScrollBarTest, LayoutBothWays) {
  CJScrollBar v(nullptr, 1), h(nullptr, 0);
  EXPECT_TRUE(Same(v.GetRect(), CRect{0, 0, 15, 415}));
  EXPECT_TRUE(Same(v.GetFirstArrowRect(), CRect{0, 0, 15, 15}));
  EXPECT_TRUE(Same(v.GetSecondArrowRect(), CRect{0, 400, 15, 415}));
  EXPECT_TRUE(Same(v.GetTrackRect(), CRect{0, 15, 15, 400}));
  EXPECT_TRUE(Same(h.GetRect(), CRect{0, 0, 415, 15}));
  EXPECT_TRUE(Same(h.GetFirstArrowRect(), CRect{0, 0, 15, 15}));
  EXPECT_TRUE(Same(h.GetSecondArrowRect(), CRect{400, 0, 415, 15}));
  EXPECT_TRUE(Same(h.GetTrackRect(), CRect{15, 0, 400, 15}));
  EXPECT_STREQ("~CJScrollBar", v.GetText());
}

TEST_F(ScrollBarTest, ThumbLengthOffsetAndEmptyRanges) {
  // Track 385 pixels long, from y 15.
  struct Case {
    float minimum, maximum, position;
    int32_t top, length;
    float scale;
  };
  const Case cases[] = {
      {0, 1000, 0, 15, 107, 0.278f},         // 385 x 385 / 1385 = 107.02
      {0, 1000, 500, 154, 107, 0.278f},      // offset 0.278 x 500 = 139
      {0, 1000, 1000, 293, 107, 0.278f},     // the thumb ends at the track's end
      {100, 200, 150, 55, 305, 0.8f},        // 385 x 385 / 485 = 305.6; 0.8 x 50
      {0, 1e9f, 5e8f, 205, 4, 381e-9f},      // never shorter than 4; 190.5 truncated
      {0, 0, 0, 15, 385, 0.0f},              // nothing to scroll: the thumb is the track
      {10, 5, 7, 15, 385, 0.0f},             // a negative range too
      {0, -385, 0, 15, 385, 0.0f},           // range + track of 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " at " << c.position);
    CJScrollBar bar(nullptr, 1);
    bar.SetRange(c.minimum, c.maximum);
    bar.SetPosition(c.position, true);
    EXPECT_TRUE(Same(bar.GetThumbRect(), CRect{0, c.top, 15, c.top + c.length}))
        << bar.GetThumbRect().top << " " << bar.GetThumbRect().bottom;
    EXPECT_FLOAT_EQ(c.scale, bar.GetScale());
  }
}

TEST_F(ScrollBarTest, AutoHideFollowsTheRange) {
  CJScrollBar bar(nullptr, 1);
  bar.SetAutoHide(true);
  bar.SetRange(0, 0);
  EXPECT_FALSE(bar.IsShown());
  bar.SetRange(0, 0.5f);
  EXPECT_FALSE(bar.IsShown());
  bar.SetRange(0, 1);
  EXPECT_TRUE(bar.IsShown());
}

TEST_F(ScrollBarTest, PositionClampsNotifiesAndTheTargetGetsTheRequest) {
  NoticeParent parent;
  auto* bar = new CJScrollBar(&parent, 1);
  parent.AddChild(bar, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  NoticeParent target(CRect{0, 0, 100, 100});
  target.SetContentSize(100, 400);
  bar->SetTarget(&target);
  bar->SetRange(0, 250);

  bar->SetPosition(400, false);  // clamped to 250; the target clamps 400 itself to 300
  EXPECT_EQ(250.0f, bar->GetPosition());
  EXPECT_EQ(300, target.GetScrollY());
  EXPECT_EQ(1, parent.Count(ql::kNotifyChanged));

  bar->SetPosition(250, false);  // the same value: nothing at all
  EXPECT_EQ(1, parent.Count(ql::kNotifyChanged));
  EXPECT_EQ(300, target.GetScrollY());

  bar->SetPosition(20.9f, true);  // silent: no notice, no target scroll
  EXPECT_EQ(1, parent.Count(ql::kNotifyChanged));
  EXPECT_EQ(300, target.GetScrollY());

  bar->SetPosition(-5, false);
  EXPECT_EQ(0.0f, bar->GetPosition());
  EXPECT_EQ(0, target.GetScrollY());
  EXPECT_EQ(2, parent.Count(ql::kNotifyChanged));

  bar->SetRange(0, 100);  // a range change clamps without a notice
  bar->SetPosition(80, false);
  bar->SetRange(0, 50);
  EXPECT_EQ(50.0f, bar->GetPosition());
  EXPECT_EQ(3, parent.Count(ql::kNotifyChanged));
}

TEST_F(ScrollBarTest, PartsAndPointerShapes) {
  FillCursorTable();
  struct Case {
    int32_t orientation;
    CPoint point;
    int32_t part, role;
  };
  // Range 0..1000 at 500: vertical thumb 154..261, horizontal the same along x.
  const Case cases[] = {
      {1, {7, 3}, CJScrollBar::PartFirstArrow, 15},  {1, {7, 410}, CJScrollBar::PartSecondArrow, 17},
      {1, {7, 200}, CJScrollBar::PartThumb, 9},      {1, {7, 100}, CJScrollBar::PartPageDown, 16},
      {1, {7, 300}, CJScrollBar::PartPageUp, 18},    {1, {20, 300}, CJScrollBar::PartNone, 0},
      {0, {3, 7}, CJScrollBar::PartFirstArrow, 19},  {0, {410, 7}, CJScrollBar::PartSecondArrow, 21},
      {0, {200, 7}, CJScrollBar::PartThumb, 7},      {0, {100, 7}, CJScrollBar::PartPageDown, 20},
      {0, {300, 7}, CJScrollBar::PartPageUp, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.orientation << " " << c.point.x << "," << c.point.y);
    CJScrollBar bar(nullptr, c.orientation);
    bar.SetRange(0, 1000);
    bar.SetPosition(500, true);
    EXPECT_EQ(c.part, bar.PartAt(c.point));
    EXPECT_EQ(Shape(c.role), bar.GetCursor(c.point));
  }
}

TEST_F(ScrollBarTest, PagingTurnsIntoADragThroughTheScreensAutoRepeat) {
  FillCursorTable();
  ql::CFrame surface;
  surface.Create(200, 450, 32);
  ql::CScreenWindow screen(&surface, nullptr);
  auto* bar = new CJScrollBar(&screen, 1);
  screen.AddChild(bar, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  bar->SetRange(0, 100);
  bar->SetPageStep(10);
  qlp::SetTestClock(1000);
  Mouse().SetClientPosition(7, 380);  // the track below the thumb
  Mouse().PressButtons(ql::kMouseButtonLeft);
  screen.Update(0);
  EXPECT_EQ(10.0f, bar->GetPosition());
  EXPECT_EQ(CJScrollBar::PartPageUp, bar->GetPressedPart());
  float last = bar->GetPosition();
  for (uint32_t t = 2000; t < 40000 && bar->GetPressedPart() == CJScrollBar::PartPageUp; t += 1000) {
    qlp::SetTestClock(t);
    screen.Update(0);
    EXPECT_GE(bar->GetPosition(), last);
    last = bar->GetPosition();
  }
  // The thumb reached the pointer: the repeat found it and a drag began.
  EXPECT_EQ(CJScrollBar::PartThumb, bar->GetPressedPart());
  EXPECT_LE(bar->GetThumbRect().top, 380);
  EXPECT_GT(bar->GetThumbRect().bottom, 380);
  EXPECT_LT(bar->GetPosition(), 100.0f);
  // Dragging moves by pixels / scale and shows the drag shape.
  const float before = bar->GetPosition();
  ql::CSequence* cursor = nullptr;
  EXPECT_TRUE(bar->MouseMove(CPoint{7, 370}, CPoint{0, -10}, &cursor));
  EXPECT_FLOAT_EQ(std::max(0.0f, before - 10.0f / bar->GetScale()), bar->GetPosition());
  EXPECT_EQ(Shape(10), cursor);
  EXPECT_TRUE(bar->MouseUp(0, CPoint{7, 370}));
  EXPECT_EQ(CJScrollBar::PartNone, bar->GetPressedPart());
  EXPECT_FALSE(bar->MouseUp(0, CPoint{7, 370}));
  EXPECT_FALSE(bar->MouseMove(CPoint{7, 360}, CPoint{0, -10}, &cursor));
  Mouse().ReleaseButtons(ql::kMouseButtonLeft);
  screen.Update(0);
}

TEST_F(ScrollBarTest, ArrowsWheelAndOtherButtons) {
  CJScrollBar bar(nullptr, 1);
  bar.SetRange(0, 1000);
  bar.SetPosition(500, true);
  bar.SetLineStep(2);
  EXPECT_TRUE(bar.MouseDown(0, CPoint{7, 3}));
  EXPECT_EQ(498.0f, bar.GetPosition());
  EXPECT_EQ(CJScrollBar::PartFirstArrow, bar.GetPressedPart());
  EXPECT_TRUE(bar.MouseUp(0, CPoint{7, 3}));
  EXPECT_TRUE(bar.MouseDown(0, CPoint{7, 410}));
  EXPECT_EQ(500.0f, bar.GetPosition());
  bar.MouseUp(0, CPoint{});
  EXPECT_TRUE(bar.MouseDown(1, CPoint{7, 410}));  // consumed, nothing happens
  EXPECT_EQ(500.0f, bar.GetPosition());
  EXPECT_TRUE(bar.Wheel(2, CPoint{}));  // 2 x 2 x 12 toward the minimum
  EXPECT_EQ(452.0f, bar.GetPosition());
  EXPECT_TRUE(bar.Wheel(-1, CPoint{}));
  EXPECT_EQ(476.0f, bar.GetPosition());
}

TEST_F(ScrollBarTest, AnEmptyRangeDragChangesNothing) {
  CJScrollBar bar(nullptr, 1);
  bar.SetRange(0, 0);
  EXPECT_TRUE(bar.MouseDown(0, CPoint{7, 200}));  // the thumb fills the track
  EXPECT_EQ(CJScrollBar::PartThumb, bar.GetPressedPart());
  EXPECT_TRUE(bar.MouseMove(CPoint{7, 300}, CPoint{0, 100}, nullptr));
  EXPECT_EQ(0.0f, bar.GetPosition());
  EXPECT_FALSE(std::isnan(bar.GetPosition()));
}

TEST_F(ScrollBarTest, SizeScaleSetsTheThickness) {
  const std::pair<float, int32_t> cases[] = {{1.0f, 15}, {1.5f, 22}, {0.5f, 7}, {2.0f, 30}};
  for (const auto& c : cases) {
    ql::SetSizeScale(c.first);
    EXPECT_EQ(c.second, CJScrollBar::GetThickness());
    CJScrollBar bar(nullptr, 1);
    EXPECT_EQ(c.second, bar.GetWidth());
  }
}

TEST_F(ScrollBarTest, SyncWithTarget) {
  NoticeParent target(CRect{0, 0, 150, 200});
  CJScrollBar v(nullptr, 1), h(nullptr, 0);
  target.SetContentSize(600, 1000);
  target.SetScrollPosition(30, 50);
  v.SyncWithTarget(&target);
  EXPECT_EQ(0.0f, v.GetMinimum());
  EXPECT_EQ(800.0f, v.GetMaximum());
  EXPECT_EQ(50.0f, v.GetPosition());
  EXPECT_EQ(200.0f, v.GetPageStep());
  EXPECT_EQ(10.0f, v.GetLineStep());
  h.SyncWithTarget(&target);
  EXPECT_EQ(450.0f, h.GetMaximum());
  EXPECT_EQ(30.0f, h.GetPosition());
  EXPECT_EQ(150.0f, h.GetPageStep());

  // The content shrank under the scroll position: the target scrolls back first.
  target.SetContentSize(600, 300);
  target.SetScrollPosition(30, 100);
  v.SyncWithTarget(&target);
  EXPECT_EQ(100, target.GetScrollY());
  EXPECT_EQ(100.0f, v.GetMaximum());

  // All of it fits: an empty range at 0, steps untouched.
  NoticeParent small(CRect{0, 0, 150, 200});
  small.SetContentSize(100, 100);
  v.SetLineStep(3);
  v.SyncWithTarget(&small);
  EXPECT_EQ(0.0f, v.GetMaximum());
  EXPECT_EQ(0.0f, v.GetPosition());
  EXPECT_EQ(3.0f, v.GetLineStep());
}

TEST_F(ScrollBarTest, ABarScrollingItsParentStaysDocked) {
  NoticeParent parent(CRect{0, 0, 200, 150});
  parent.SetContentSize(500, 800);
  auto* bar = new CJScrollBar(&parent, 1);
  bar->SetTarget(&parent);
  parent.AddChild(bar, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  bar->SetRect(CRect{0, 0, 15, 40});
  EXPECT_EQ(parent.GetScrollX() + parent.GetVisibleContentWidth(), bar->GetRect().right);
  EXPECT_EQ(parent.GetScrollY() + parent.GetTopInset(), bar->GetRect().top);
  EXPECT_EQ(parent.GetVisibleContentHeight(), bar->GetHeight());
  EXPECT_EQ(650.0f, bar->GetMaximum());  // the length changed: it synced with the parent
  parent.SetScrollPosition(0, 120);
  bar->SetRect(bar->GetRect());
  EXPECT_EQ(120, bar->GetRect().top);
}

// A bar whose thumb face is an opaque texture does not draw the track in the
// thumb's rows, which the face hides: the track's rows and the thumb come out
// as the track drawn whole with the thumb over it, on a patterned picture and
// through a limit crossing the thumb. A face without a texture, or a
// transparent bar, shows the track through the thumb: drawn whole.
TEST_F(ScrollBarTest, AnOpaqueThumbFaceHidesTheTrackBeneathItUndrawn) {
  class CountingFrame : public ql::CFrame {
   public:
    void FillRect(const CRect& rect, const ql::CColor& color) override {
      CRect r = rect;
      if (ql::ClipRectToBounds(inner, &r)) filledInside += int64_t(r.right - r.left) * (r.bottom - r.top);
      CFrame::FillRect(rect, color);
    }
    CRect inner{};
    int64_t filledInside = 0;
  };
  auto paint = [](ql::CFrame* f) {
    f->Create(20, 150, 16);
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 20; ++x) reinterpret_cast<uint16_t*>(f->Pixels() + size_t(y) * f->Pitch() * 2)[x] = uint16_t(x * 977 + y * 3571);
  };
  std::unique_ptr<ql::CFrame> texture(new ql::CFrame);
  texture->Create(16, 16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) texture->SetPixel(x, y, ql::CColor(x * 16, y * 16, (x ^ y) * 16, 255));
  struct Case {
    const char* name;
    bool textured, transparent;
    CRect limit;
    bool hidden;  // the track is not drawn under the thumb
  };
  const Case cases[] = {
      {"textured", true, false, CRect{0, 0, 20, 150}, true},
      {"textured, through a limit across the thumb", true, false, CRect{0, 40, 20, 70}, true},
      {"no texture", false, false, CRect{0, 0, 20, 150}, false},
      {"transparent", true, true, CRect{0, 0, 20, 150}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ql::SetWindowSkinFrames(c.textured ? texture.get() : nullptr, nullptr, nullptr, nullptr);
    CJScrollBar bar(nullptr, 1);
    bar.SetRect(CRect{0, 0, 15, 140});
    bar.SetTransparent(c.transparent);
    bar.SetRange(0.0f, 100.0f);
    bar.SetPosition(37.0f, true);
    const CRect thumb = bar.GetThumbRect(), track = bar.GetTrackRect();
    ASSERT_GT(thumb.top, track.top);
    ASSERT_LT(thumb.bottom, track.bottom);
    CountingFrame drawn;
    paint(&drawn);
    const int32_t band = kFontHeight / 5;  // the thumb's own bevel
    drawn.inner = CRect{thumb.left + band, thumb.top + band, thumb.right - band, thumb.bottom - band};
    ql::COffsetClippedProxyFrame proxy(&drawn);
    proxy.SetLimit(c.limit);
    proxy.SetClipRect(CRect{0, 0, 15, 140});
    bar.Draw(&proxy);
    // The track whole, then the thumb, cut to the limit afterwards.
    ql::CFrame whole, untouched;
    paint(&whole);
    paint(&untouched);
    ql::COffsetClippedProxyFrame free(&whole);
    free.SetClipRect(CRect{0, 0, 15, 140});
    bar.DrawTrack(&free, track, nullptr, nullptr, ql::BevelSunken);
    bar.DrawThumb(&free, thumb);
    for (int y = track.top; y < track.bottom; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool in = x >= c.limit.left && x < c.limit.right && y >= c.limit.top && y < c.limit.bottom;
        ASSERT_EQ(in ? whole.GetPixelValue(x, y) : untouched.GetPixelValue(x, y), drawn.GetPixelValue(x, y))
            << x << "," << y;
      }
    EXPECT_EQ(c.hidden, drawn.filledInside == 0) << "the track's fill beneath the thumb";
  }
  ql::SetWindowSkinFrames(nullptr, nullptr, nullptr, nullptr);
}

TEST_F(ScrollBarTest, ClipOutScrollBar) {
  NoticeParent parent(CRect{10, 20, 310, 220});
  auto* v = new CJScrollBar(&parent, 1);
  parent.AddChild(v, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  v->SetRect(CRect{285, 0, 300, 200});  // absolute {295, 20, 310, 220}
  auto* h = new CJScrollBar(&parent, 0);
  parent.AddChild(h, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  h->SetRect(CRect{0, 185, 280, 200});  // absolute {10, 205, 290, 220}
  const CPoint origin{10, 20};
  struct Case {
    const CJScrollBar* bar;
    CRect in;
    bool trimmed;
    CRect out;
  };
  const Case cases[] = {
      {v, {0, 0, 300, 200}, true, {0, 0, 284, 200}},      // right edge inside: cut before the bar
      {v, {290, 0, 400, 200}, true, {301, 0, 400, 200}},  // left edge inside: starts after it
      {v, {0, 0, 100, 200}, false, {0, 0, 100, 200}},     // no overlap
      {v, {280, 0, 295, 200}, true, {280, 0, 284, 200}},
      {v, {280, 0, 305, 200}, false, {280, 0, 305, 200}},  // both edges outside the bar
      {v, {200, 0, 400, 200}, false, {200, 0, 400, 200}},  // the bar lies inside: not trimmed
      {h, {0, 0, 280, 200}, true, {0, 0, 280, 184}},
      {h, {0, 190, 280, 300}, true, {0, 201, 280, 300}},
  };
  for (const Case& c : cases) {
    CRect r = c.in;
    EXPECT_EQ(c.trimmed, c.bar->ClipOutScrollBar(&r, origin));
    EXPECT_TRUE(Same(c.out, r)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

}  // namespace
}  // namespace qlgui
