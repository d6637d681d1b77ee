// Drawing only what changed: a small scene on a surface that keeps its
// picture, one case per kind of change a window can show. After each change
// the frame drawn from the damage equals the frame drawn whole, the change
// was visible, it was drawn without redrawing the whole screen, and the frame
// after it, with nothing changed, draws nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/NamedList.h"
#include "core/StringPairList.h"
#include "gui/DamageRegion.h"
#include "gui/ScreenWindow.h"
#include "gui/controls/Button.h"
#include "gui/controls/EditBox.h"
#include "gui/controls/FrameWindow.h"
#include "gui/controls/ProgressBar.h"
#include "gui/controls/SequenceWindow.h"
#include "gui/controls/StaticText.h"
#include "gui/input/KeyCodes.h"
#include "gui/lists/GridControl.h"
#include "gui/lists/Header.h"
#include "gui/lists/ListBox.h"
#include "gui/lists/ScrollBar.h"
#include "image/DirtyRectFrame.h"
#include "image/Sequence.h"
#include "platform/Platform.h"
#include "tests/gui/ControlTestSupport.h"
#include "tests/gui/WindowTestSupport.h"

namespace qlgui {
namespace {

using ql::CColor;
using ql::CPoint;
using ql::CRect;

constexpr int kWidth = 240, kHeight = 160;

// The pointer the hooks draw: a 6 x 6 square whose colour is its "frame" of
// animation, at the mouse position.
int g_PointerFrame = 0;
bool g_PointerHidden = false;
CRect PointerBox() {
  const int x = ql::GetMouseState().GetX(), y = ql::GetMouseState().GetY();
  return CRect{x, y, x + 6, y + 6};
}
void DrawHookPointer(ql::CFrameInterface* target) {
  if (!g_PointerHidden) target->FillRect(PointerBox(), CColor(255, 40 * (g_PointerFrame % 6), 0, 160));
}
bool HookPointerRect(CRect* rect, const void** look) {
  *rect = PointerBox();
  *look = reinterpret_cast<const void*>(uintptr_t(g_PointerFrame + 1));
  return !g_PointerHidden;
}

// Four 16 x 16 frames of a sequence, one colour each.
ql::CSequence* MakeSequence() {
  auto* sequence = new ql::CSequence;
  for (int i = 0; i < 4; ++i) {
    auto* frame = new ql::CFrame;
    frame->Create(16, 16, 16);
    frame->FillAll(CColor(60 * i + 20, 200 - 40 * i, 90, 255));
    sequence->AddFrame(frame, false, false);
  }
  sequence->SetFramesPerSecond(10.0f);
  sequence->RecalculateBounds();
  return sequence;
}

class DamageTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    background_.Create(kWidth, kHeight, 16);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) background_.SetPixel(x, y, CColor(x, y, (x ^ y) & 255, 255));
    surface_.SetHistoryCount(1);
    surface_.SetKeepsCopiedPicture(true);
    surface_.Resize(kWidth, kHeight, 16);
    surface_.SetBackground(&background_);
    surface_.Clear();
    whole_.SetHistoryCount(1);
    whole_.Resize(kWidth, kHeight, 16);
    whole_.SetBackground(&background_);
    ql::CPointerHooks hooks;
    hooks.drawPointer = &DrawHookPointer;
    hooks.pointerRect = &HookPointerRect;
    ql::SetPointerHooks(hooks);
    g_PointerFrame = 0;
    g_PointerHidden = false;
    screen_ = std::make_unique<ql::CScreenWindow>(&surface_, nullptr);
    // The areas as the windows damage them: joined only where they overlap.
    screen_->SetDamagePassCost(0);
    sequence_.reset(MakeSequence());
    FillList(&list_, {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet"});
  }
  void TearDown() override {
    screen_.reset();
    ql::SetPointerHooks(ql::CPointerHooks{});
    WindowTest::TearDown();
  }
  static void FillList(ql::CStringPairList* list, const std::vector<std::string>& names) {
    for (const std::string& name : names) list->AddWithData(name.c_str(), 0);
  }

  // A frame as the session draws one: the update, then what changed.
  void Frame(float seconds = 0.0f) {
    screen_->Update(seconds);
    screen_->RenderFrame();
  }
  std::vector<uint8_t> Pixels(const ql::CFrame& f) const {
    std::vector<uint8_t> out;
    for (int y = 0; y < kHeight; ++y) {
      const uint8_t* row = f.Pixels() + size_t(f.RowOffsets()[y]) * 2;
      out.insert(out.end(), row, row + kWidth * 2);
    }
    return out;
  }
  // The frame drawn whole, as the full-redraw check draws it.
  std::vector<uint8_t> Whole() {
    whole_.RestoreBackground(CRect{0, 0, kWidth, kHeight});
    screen_->RenderWholeInto(&whole_);
    return Pixels(whole_);
  }
  // Where the surface first differs from the frame drawn whole, or "same".
  std::string FirstDifference() {
    const std::vector<uint8_t> whole = Whole(), drawn = Pixels(surface_);
    for (size_t i = 0; i < whole.size(); i += 2)
      if (whole[i] != drawn[i] || whole[i + 1] != drawn[i + 1])
        return "differs at (" + std::to_string(i / 2 % kWidth) + ", " + std::to_string(i / 2 / kWidth) + ")";
    return "same";
  }
  int64_t DrawnArea() const { return screen_->GetLastDrawnDamage().GetArea(); }
  // The whole scene drawn, then one frame more for the previous-frame cells:
  // the picture equals a whole draw and a further frame draws nothing.
  void DrawWholeAndSettle() {
    screen_->InvalidateAll();
    Frame();
    Frame();
    ASSERT_EQ("same", FirstDifference());
    Frame();
    ASSERT_EQ(0, DrawnArea());
  }
  template <class W>
  W* Add(W* w, const CRect& rect) {
    screen_->AddChild(w, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    w->SetRect(rect);
    return w;
  }

  ql::CFrame background_;
  ql::CDirtyRectFrame surface_, whole_;
  std::unique_ptr<ql::CScreenWindow> screen_;
  std::unique_ptr<ql::CSequence> sequence_;
  ql::CStringPairList list_;

 public:
  static ql::CScreenWindow* screenForScenes_;
  std::unique_ptr<ql::CFrame> picture_{MakeFrame(30, 20, CColor(250, 250, 10, 255))};
  std::unique_ptr<ql::CFrame> otherPicture_{MakeFrame(30, 20, CColor(10, 250, 250, 255))};
};

struct Scene {
  DamageTest* test = nullptr;
  ql::CScreenWindow* screen() const;
  ProbeWindow* plain = nullptr;  // painted, 60 x 30 at (10, 10)
  ProbeWindow* over = nullptr;   // painted, overlapping plain
  ql::CJImageButton* imageButton = nullptr;
  ql::CJButton* button = nullptr;
  ql::CJEditBox* edit = nullptr;
  ql::CJStaticText* text = nullptr;
  ql::CJPictureWindow* picture = nullptr;
  ql::CJCheckBox* check = nullptr;
  ql::CJButton* radioA = nullptr;
  ql::CJButton* radioB = nullptr;
  ql::CJProgressBar* bar = nullptr;
  ql::CJSequenceWindow* sequence = nullptr;
  ql::CJListBox* list = nullptr;
};

ql::CScreenWindow* DamageTest::screenForScenes_ = nullptr;
ql::CScreenWindow* Scene::screen() const { return DamageTest::screenForScenes_; }

TEST_F(DamageTest, EveryChangeIsDrawnExactlyAndOnlyWhereItShows) {
  screenForScenes_ = screen_.get();
  struct Case {
    const char* name;
    std::function<void(Scene&)> change;
    bool keepsChanging = false;  // an animation: the next frame draws again
    bool wholeScreen = false;    // the change is everywhere
  };
  const std::vector<Case> cases = {
      {"hover", [](Scene& s) {
         ql::GetMouseState().SetClientPosition(105, 15);  // onto the image button
       }},
      {"press", [](Scene& s) { s.button->MouseDown(0, CPoint{110, 50}); }},
      {"a click's flash, one frame", [](Scene& s) { s.button->Click(); }, true},
      {"focus", [](Scene& s) { s.screen()->BringToFront(s.edit); }},
      {"focus frame by Tab", [](Scene& s) { s.screen()->OnKey(ql::kKeyTab); }},
      {"caret blink", [](Scene& s) {
         s.screen()->BringToFront(s.edit);
         qlp::SetTestClock(256);
       }},
      {"typed text", [](Scene& s) {
         s.screen()->BringToFront(s.edit);
         s.edit->OnKey('x');
       }},
      {"text set", [](Scene& s) { s.text->SetText("Changed"); }},
      {"picture set", [](Scene& s) { s.picture->SetPicture(s.test->otherPicture_.get(), 0, 0); }},
      {"check state", [](Scene& s) { s.check->SetChecked(1); }},
      {"radio state", [](Scene& s) { s.radioB->Click(); }},
      {"list selection", [](Scene& s) { s.list->SelectRow(2, false); }},
      {"list scroll, smooth steps", [](Scene& s) { s.list->SetScrollTarget(3 * s.list->RowHeight()); }, true},
      {"progress", [](Scene& s) { s.bar->SetValue(70.0f); }},
      {"sequence frame advancing", [](Scene& s) { s.sequence->SetPosition(2.0f); }},
      {"tooltip shown", [](Scene& s) { s.plain->ShowTooltip(0, "Tip", 40, 60); }},
      {"show", [](Scene& s) { s.over->Show(true, 0); }},
      {"hide", [](Scene& s) { s.plain->Show(false, 0); }},
      {"move", [](Scene& s) { s.plain->MoveTo(30, 100); }},
      {"resize", [](Scene& s) { s.plain->SetSize(90, 50); }},
      {"z-order", [](Scene& s) {
         s.over->Show(true, 0);
         s.screen()->BringToFront(s.plain);
       }},
      {"window added", [](Scene& s) {
         auto* w = new ProbeWindow("added", nullptr, CRect{});
         w->paint = CColor(0, 0, 200, 255);
         s.screen()->AddChild(w, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
         w->SetRect(CRect{150, 120, 190, 150});
       }},
      {"window removed", [](Scene& s) { delete s.plain; }},
      {"enabled state", [](Scene& s) { s.check->SetEnabled(false); }},
      {"theme's skin frames", [](Scene& s) {
         ql::SetWindowSkinFrames(s.test->otherPicture_.get(), nullptr, nullptr, nullptr);
       }, false, true},
      {"pointer moved", [](Scene& s) { ql::GetMouseState().SetClientPosition(200, 130); }},
      {"pointer animated", [](Scene&) { ++g_PointerFrame; }},
  };
  // As the windows damage it, and joined for fewer drawing passes.
  for (const int64_t passCost : {int64_t(0), ql::CDamageRegion::kPassCost})
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(passCost ? "damage joined for fewer passes" : "damage as damaged");
    screen_->SetDamagePassCost(passCost);
    qlp::SetTestClock(0);
    ql::SetWindowSkinFrames(nullptr, nullptr, nullptr, nullptr);
    g_PointerFrame = 0;
    ql::GetMouseState().SetClientPosition(200, 10);
    Scene s;
    s.test = this;
    // Texts, buttons and lists left, a painted pair right.
    s.imageButton = Add(new ql::CJImageButton(nullptr, "", nullptr), CRect{100, 10, 130, 30});
    s.imageButton->SetDefaultImage(picture_.get());
    s.imageButton->SetHoverImage(otherPicture_.get());
    s.button = Add(new ql::CJButton(nullptr, "Go", nullptr), CRect{100, 40, 150, 62});
    s.edit = Add(new ql::CJEditBox(nullptr, "ab"), CRect{10, 50, 90, 66});
    s.text = Add(new ql::CJStaticText(nullptr, "Label"), CRect{10, 70, 90, 86});
    s.picture = Add(new ql::CJPictureWindow(nullptr, picture_.get(), 0, 0), CRect{160, 40, 190, 60});
    s.check = Add(new ql::CJCheckBox(nullptr, "On", nullptr), CRect{10, 90, 70, 106});
    s.radioA = Add(new ql::CJCheckBox(nullptr, "A", nullptr), CRect{100, 70, 130, 86});
    s.radioB = Add(new ql::CJCheckBox(nullptr, "B", s.radioA), CRect{130, 70, 160, 86});
    s.radioA->SetChecked(1);
    s.bar = Add(new ql::CJProgressBar(nullptr, 100.0f), CRect{100, 90, 200, 110});
    s.bar->SetText("");  // no label over the fill (the form's bars have none either)
    s.bar->SetValue(20.0f);
    s.sequence = Add(new ql::CJSequenceWindow(nullptr, sequence_.get(), ""), CRect{210, 40, 226, 56});
    s.sequence->SetRate(0.0f);  // still, until the case moves it
    s.list = Add(new ql::CJListBox(nullptr, &list_, nullptr, 40, 0), CRect{160, 70, 230, 140});
    s.list->SetVisibleRows(3);
    s.plain = Add(new ProbeWindow("plain", nullptr, CRect{}), CRect{10, 10, 70, 40});
    s.plain->paint = CColor(200, 30, 30, 180);
    s.over = Add(new ProbeWindow("over", nullptr, CRect{}), CRect{40, 20, 90, 45});
    s.over->paint = CColor(30, 200, 30, 140);
    s.over->Show(false, 0);
    s.plain->SetTabStop(true);
    s.edit->SetTabStop(true);
    screen_->InvalidateAll();
    Frame();
    Frame();
    ASSERT_EQ(Whole(), Pixels(surface_));
    Frame();
    EXPECT_EQ(0, DrawnArea()) << "nothing changed, nothing drawn";
    const std::vector<uint8_t> before = Pixels(surface_);

    c.change(s);
    Frame();
    const std::vector<uint8_t> whole = Whole();
    EXPECT_NE(before, whole) << "the change shows";
    ASSERT_EQ(whole, Pixels(surface_)) << "drawn from the damage as drawn whole";
    if (!c.wholeScreen) {
      EXPECT_LT(DrawnArea(), kWidth * kHeight / 3) << "only what changed";
    }
    Frame();
    ASSERT_EQ(Whole(), Pixels(surface_));
    if (!c.keepsChanging) {
      Frame();
      EXPECT_EQ(0, DrawnArea()) << "and then nothing";
    }
    screen_->CloseAllChildren();
    screen_->HideTooltip();
    Frame();
  }
  ql::SetWindowSkinFrames(nullptr, nullptr, nullptr, nullptr);
}

// Rows painted whole, one colour each (white when selected) with a stripe
// that moves with the row, so a row drawn at the wrong height shows.
// Damaged areas are joined when one pass over the joined rectangle costs no
// more than a pass over each: a button's hover ring becomes one rectangle,
// areas far apart stay apart, and with no cost for a pass only overlapping
// areas are joined.
TEST(DamageRegionTest, AreasAreJoinedWhenOnePassCostsLessThanTwo) {
  struct Case {
    const char* name;
    int64_t passCost;
    std::vector<CRect> added;
    std::vector<CRect> kept;
  };
  const std::vector<CRect> ring = {
      {491, 499, 642, 510}, {491, 530, 642, 542}, {491, 510, 508, 530}, {624, 510, 642, 530}};
  const std::vector<Case> cases = {
      {"a hover ring", ql::CDamageRegion::kPassCost, ring, {{491, 499, 642, 542}}},
      {"a hover ring, passes free", 0, ring, ring},
      {"two pointer places near", ql::CDamageRegion::kPassCost, {{10, 10, 26, 26}, {60, 12, 76, 28}},
       {{10, 10, 76, 28}}},
      {"two corners of the screen", ql::CDamageRegion::kPassCost, {{0, 0, 40, 40}, {980, 720, 1024, 768}},
       {{0, 0, 40, 40}, {980, 720, 1024, 768}}},
      {"one inside another", 0, {{100, 100, 300, 200}, {120, 120, 140, 140}}, {{100, 100, 300, 200}}},
      {"half over each other", 0, {{0, 0, 100, 100}, {0, 50, 100, 150}}, {{0, 0, 100, 150}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ql::CDamageRegion region;
    region.SetBounds(CRect{0, 0, 1024, 768});
    region.SetPassCost(c.passCost);
    for (const CRect& r : c.added) region.Add(r);
    ASSERT_EQ(int32_t(c.kept.size()), region.GetCount());
    for (const CRect& k : c.kept) {
      bool found = false;
      for (int32_t i = 0; i < region.GetCount(); ++i) found |= ql::SameRect(region.Get(i), k);
      EXPECT_TRUE(found) << k.left << "," << k.top << "," << k.right << "," << k.bottom;
    }
  }
}

class StripedGrid : public ql::CGridControl {
 public:
  using CGridControl::CGridControl;
  void DrawCell(int32_t row, int32_t, ql::COffsetClippedProxyFrame* target, const CRect& rowRect) override {
    const CColor ground = row == GetSelectedRow() ? CColor(255, 255, 255, 255)
                                                  : CColor(30 + 11 * row, 250 - 9 * row, 40 + 17 * (row % 7), 255);
    target->FillRect(rowRect, ground);
    target->FillRect(CRect{rowRect.left + 4 + row, rowRect.top + 3, rowRect.left + 40, rowRect.top + 5},
                     CColor(0, 0, 0, 255));
  }
  bool RowsAreOpaque() const override { return true; }
};

TEST_F(DamageTest, AScrolledGridMovesItsPixelsAndDrawsOnlyWhatTheMoveUncovers) {
  using Step = std::function<void(ql::CGridControl*)>;
  struct Case {
    const char* name;
    int32_t to;     // the new scroll position, from 40
    Step setup;     // drawn in the frame before the scroll
    Step with;      // done in the scroll's frame
    bool moves;     // the pixels move (else the grid is drawn again)
    int32_t rows = 0;  // rows drawn again besides (each damage moved is drawn twice)
  };
  const Step selectSecond = [](ql::CGridControl* g) { g->SetSelectedRow(2, true); };
  const Step selectFourth = [](ql::CGridControl* g) { g->SetSelectedRow(4, true); };
  const Step pointerOnGrid = [](ql::CGridControl*) { ql::GetMouseState().SetClientPosition(60, 70); };
  const Step tooltipOnGrid = [](ql::CGridControl* g) { g->ShowTooltip(0, "Tip", 50, 80); };
  const Step windowAbove = [](ql::CGridControl* g) {
    auto* w = new ProbeWindow("above", nullptr, CRect{});
    w->paint = CColor(0, 0, 200, 120);
    g->GetScreen()->AddChild(w, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    w->SetRect(CRect{100, 60, 170, 90});
    g->GetScreen()->BringToFront(w);
  };
  const std::vector<Case> cases = {
      {"down a little", 47, nullptr, nullptr, true},
      {"up a row", 20, nullptr, nullptr, true},
      {"down almost a view", 130, nullptr, nullptr, true},
      {"down past a view", 200, nullptr, nullptr, false},
      {"the pointer resting over the grid", 50, pointerOnGrid, nullptr, true},
      {"the pointer coming onto the grid", 50, nullptr, pointerOnGrid, true},
      {"a tooltip shown over the grid", 52, tooltipOnGrid, nullptr, true},
      {"a tooltip coming over the grid", 52, nullptr, tooltipOnGrid, true},
      {"a row selected", 40, selectSecond, selectFourth, true, 2},
      {"a row selected as it scrolls", 45, selectSecond, selectFourth, true, 4},
      {"a window above the grid", 48, windowAbove, nullptr, false},
      {"a window coming above the grid", 48, nullptr, windowAbove, false},
      {"the grid moved as it scrolls", 44, nullptr, [](ql::CGridControl* g) { g->MoveTo(24, 34); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ql::GetMouseState().SetClientPosition(230, 150);
    auto* header = Add(new ql::CJHeader(nullptr), CRect{20, 10, 140, 30});
    header->AddColumn("Name", 120, nullptr, 0, 1, 0);
    auto* grid = Add(new StripedGrid(nullptr, header), CRect{20, 30, 140, 130});
    grid->SetRowHeight(20);
    grid->SetRowCount(30);
    grid->ScrollImmediately(40);
    screen_->InvalidateAll();
    Frame();
    Frame();
    ASSERT_EQ(Whole(), Pixels(surface_));
    Frame();
    ASSERT_EQ(0, DrawnArea());
    ASSERT_EQ(124, grid->GetMovingContentArea().right) << "rows moved short of the bar and the pixel beside it";

    if (c.setup) {
      c.setup(grid);
      Frame();
      ASSERT_EQ("same", FirstDifference());
    }
    if (c.with) c.with(grid);
    grid->ScrollImmediately(c.to);
    Frame();
    ASSERT_EQ(c.to, grid->GetScrollY());
    ASSERT_EQ("same", FirstDifference()) << "moved and drawn as drawn whole";
    const int64_t gridArea = int64_t(grid->GetWidth()) * grid->GetHeight();
    if (c.moves) {
      // The rows uncovered, the bar's column and a few small things moved.
      const int64_t bound =
          int64_t(std::abs(c.to - 40) + c.rows * 20) * grid->GetWidth() + 16 * grid->GetHeight() + 3000;
      EXPECT_LT(DrawnArea(), std::min(bound, gridArea)) << "only the uncovered rows, the bar and what changed";
    } else {
      EXPECT_GE(DrawnArea(), gridArea) << "the grid drawn again";
    }
    Frame();
    ASSERT_EQ(Whole(), Pixels(surface_));
    screen_->CloseAllChildren();
    screen_->HideTooltip();
    Frame();
  }
}

// The window base's own scroll bars: scrolling by the wheel, an arrow and the
// thumb, bars coming and going as the content changes, and the square between
// two bars, each drawn from the damage as drawn whole, and only around the
// window.
TEST_F(DamageTest, TheWindowsOwnScrollBarsDrawTheirChangesFromTheDamage) {
  struct Case {
    const char* name;
    std::function<void(ql::CJWindow*)> change;
    bool scrolls;  // the content moved
  };
  const auto press = [this](const CPoint& p) {
    ql::GetMouseState().SetClientPosition(p.x, p.y);
    ql::GetMouseState().PressButtons(ql::kMouseButtonLeft);
    Frame();
  };
  const auto release = [this] {
    ql::GetMouseState().ReleaseButtons(ql::kMouseButtonLeft);
  };
  const std::vector<Case> cases = {
      {"the wheel", [](ql::CJWindow*) {
         ql::GetMouseState().SetClientPosition(50, 50);
         ql::GetMouseState().AddWheelSteps(-1.0f);
       }, true},
      {"an arrow pressed", [&](ql::CJWindow*) { press(CPoint{112, 92}); }, true},
      {"the first arrow pressed at the top: its look alone", [&](ql::CJWindow*) { press(CPoint{112, 27}); }, false},
      {"an arrow released", [&](ql::CJWindow*) {
         press(CPoint{112, 92});
         release();
       }, true},
      {"the thumb dragged", [&](ql::CJWindow* w) {
         auto* bar = dynamic_cast<ql::CJScrollBar*>(w->GetVerticalScrollBar());
         const CPoint grip{112, 20 + bar->GetThumbRect().top + 2};
         press(grip);
         ql::GetMouseState().SetClientPosition(grip.x, grip.y + 9);
       }, true},
      {"the content shorter: the bar goes", [](ql::CJWindow* w) { w->SetContentSize(80, 80); }, false},
      {"the content wider: a second bar and the square", [](ql::CJWindow* w) { w->SetContentSize(260, 300); }, false},
      {"scrolled both ways with two bars", [](ql::CJWindow* w) {
         w->SetContentSize(260, 300);
         w->SetScrollPosition(30, 40);
       }, true},
      {"the window grown past its content: no bars", [](ql::CJWindow* w) { w->SetRect(CRect{20, 20, 120, 330}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ql::GetMouseState().SetClientPosition(230, 150);
    ql::GetMouseState().ReleaseButtons(ql::kMouseButtonLeft);
    ql::SetWindowSkinFrames(picture_.get(), nullptr, nullptr, nullptr);  // the square's background
    auto* window = Add(new ProbeWindow("scrolled", nullptr, CRect{}), CRect{20, 20, 120, 100});
    window->paint = CColor(40, 60, 200, 150);
    window->SetContentSize(80, 300);
    window->SetAutoScrollBars(true);
    ASSERT_NE(nullptr, window->GetVerticalScrollBar());
    auto* child = new ProbeWindow("content", nullptr, CRect{});
    child->paint = CColor(220, 200, 20, 200);
    window->AddChild(child, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    child->SetRect(CRect{10, 30, 70, 120});
    Add(new ProbeWindow("beside", nullptr, CRect{}), CRect{150, 20, 200, 60})->paint = CColor(10, 200, 100, 255);
    ASSERT_NO_FATAL_FAILURE(DrawWholeAndSettle());
    const int32_t scrollY = window->GetScrollY(), scrollX = window->GetScrollX();
    const std::vector<uint8_t> before = Pixels(surface_);

    c.change(window);
    Frame();
    EXPECT_EQ(c.scrolls, window->GetScrollY() != scrollY || window->GetScrollX() != scrollX);
    EXPECT_NE(before, Pixels(surface_)) << "the change shows";
    ASSERT_EQ("same", FirstDifference()) << "drawn from the damage as drawn whole";
    const CRect& r = window->GetAbsoluteRect();
    EXPECT_LE(DrawnArea(), int64_t(r.right - r.left + 12) * (r.bottom - r.top + 12)) << "only around the window";
    release();
    Frame();
    ASSERT_EQ("same", FirstDifference());
    Frame();
    EXPECT_EQ(0, DrawnArea()) << "and then nothing";
    screen_->CloseAllChildren();
    Frame();
  }
  ql::SetWindowSkinFrames(nullptr, nullptr, nullptr, nullptr);
}

// A translucent window that counts its draws.
class CountingWindow : public ProbeWindow {
 public:
  CountingWindow() : ProbeWindow("counting", nullptr) {}
  void Draw(ql::COffsetClippedProxyFrame* target) override {
    ++draws;
    ProbeWindow::Draw(target);
  }
  int draws = 0;
};

// A pointer that moves or animates where nothing else changed puts back the
// pixels it covered: the windows under it are not drawn again. Where they
// change under it, or it appears or goes, what it shows is still exact.
TEST_F(DamageTest, APointerMovingOverUnchangedWindowsPutsBackWhatItCovered) {
  auto* w = Add(new CountingWindow, CRect{20, 20, 140, 100});
  w->paint = CColor(30, 90, 200, 150);
  ql::GetMouseState().SetClientPosition(40, 40);
  screen_->InvalidateAll();
  Frame();
  Frame();
  ASSERT_EQ("same", FirstDifference());
  struct Step {
    const char* name;
    std::function<void()> change;
    bool windowDrawn;
  };
  const std::vector<Step> steps = {
      {"moved across the window", [] { ql::GetMouseState().SetClientPosition(43, 42); }, false},
      {"moved far", [] { ql::GetMouseState().SetClientPosition(120, 90); }, false},
      {"animated in place", [] { ++g_PointerFrame; }, false},
      {"moved onto the window's edge", [] { ql::GetMouseState().SetClientPosition(137, 98); }, false},
      {"the window repainted under the resting pointer", [&] {
         w->paint = CColor(200, 90, 30, 150);
         w->Invalidate();
       }, true},
      {"moved while the window is repainted", [&] {
         w->paint = CColor(90, 200, 30, 120);
         w->Invalidate();
         ql::GetMouseState().SetClientPosition(60, 50);
       }, true},
      {"moved after that", [] { ql::GetMouseState().SetClientPosition(64, 53); }, false},
      {"a small change beside it", [&] { w->DamageArea(CRect{100, 30, 110, 40}); }, true},
      {"moved onto that change as it happens", [&] {
         w->DamageArea(CRect{100, 30, 110, 40});
         ql::GetMouseState().SetClientPosition(102, 33);
       }, true},
      {"hidden", [] { g_PointerHidden = true; }, false},
      {"shown again elsewhere", [] {
         g_PointerHidden = false;
         ql::GetMouseState().SetClientPosition(30, 80);
       }, false},
      {"a change under half of the resting pointer", [&] { w->DamageArea(CRect{25, 70, 33, 90}); }, true},
      {"moved off a change under half of it", [&] {
         w->DamageArea(CRect{25, 70, 33, 90});
         ql::GetMouseState().SetClientPosition(50, 85);
       }, true},
      {"moved off the screen's edge", [] { ql::GetMouseState().SetClientPosition(kWidth - 3, 50); }, false},
      {"back from the edge", [] { ql::GetMouseState().SetClientPosition(70, 60); }, false},
      {"the window moved away under it", [&] {
         w->MoveTo(150, 20);
         ql::GetMouseState().SetClientPosition(72, 61);
       }, true},
      {"moved over the background", [] { ql::GetMouseState().SetClientPosition(80, 120); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int drawsBefore = w->draws;
    step.change();
    Frame();
    const int drawn = w->draws - drawsBefore;  // before the whole draw that compares
    ASSERT_EQ("same", FirstDifference()) << "drawn from the damage as drawn whole";
    if (step.windowDrawn) EXPECT_GT(drawn, 0);
    else EXPECT_EQ(0, drawn) << "the window is not drawn again";
    if (!step.windowDrawn) EXPECT_EQ(0, DrawnArea()) << "no tree damage";
    Frame();
    EXPECT_EQ(0, DrawnArea()) << "and then nothing";
  }
}

// A bar standing still whose thumb moves (its position or its range set):
// only the thumb's old and new places are drawn again, on a plain and on a
// textured face, and they are drawn as drawn whole.
// A label laid out again for each of a few texts (sized to nothing, given
// its text, sized and placed by it, as a form's hint line is) turns between
// the looks of its texts: a text shown before puts its kept pixels back,
// unless something else changed over the label meanwhile. Every frame equals
// the frame drawn whole.
TEST_F(DamageTest, ALabelTurningBackToATextShownBeforePutsItsPixelsBack) {
  auto* label = Add(new ql::CJStaticText(nullptr, "One"), CRect{20, 100, 60, 116});
  auto* under = Add(new ProbeWindow("under", nullptr), CRect{30, 96, 90, 120});
  under->paint = CColor(20, 200, 90, 255);
  screen_->SendToBack(under);  // drawn under the label
  const auto show = [&](const char* text) {
    ql::CJWindow::CLookTurn turn(label, label->TextLook());
    label->SetWidth(0);
    label->SetText(text);
    label->MoveTo(70 - label->GetWidth() / 2, 100);  // centred: each pair of texts covers its own area
    turn.SetTo(label->TextLook());
  };
  const auto putBack = [&] { return screen_->GetKeptLooks().GetPutBackCount(); };
  DrawWholeAndSettle();
  const char* texts[] = {"Three words here", "One", "Two"};
  uint32_t expected = 0;
  std::vector<std::string> turnsSeen;
  std::string shown = "One, placed as made";  // the first turn also moves it
  for (int round = 0; round < 3; ++round)
    for (const char* text : texts) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << text);
      show(text);
      Frame();
      ASSERT_EQ("same", FirstDifference());
      // A turn's area covers the label in both its texts: each turn between
      // two texts is drawn the first time and put back after that.
      const std::string turn = shown + " > " + text;
      if (std::find(turnsSeen.begin(), turnsSeen.end(), turn) != turnsSeen.end()) ++expected;
      else turnsSeen.push_back(turn);
      shown = text;
      EXPECT_EQ(expected, putBack());
    }
  EXPECT_GE(expected, 5u);
  // Something else over the label in the frame of a turn, or between two:
  // the looks kept there are dropped, and drawn again.
  show("Two");
  Frame();
  under->paint = CColor(200, 20, 90, 255);
  under->Invalidate();
  show("One");  // the same frame as the change under it
  Frame();
  EXPECT_EQ("same", FirstDifference());
  show("Three words here");
  Frame();
  EXPECT_EQ("same", FirstDifference());
  label->SetTextColor(CColor(250, 250, 0, 255));  // a frame of its own
  Frame();
  const uint32_t before = putBack();
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    show(text);
    Frame();
    EXPECT_EQ("same", FirstDifference());
  }
  EXPECT_EQ(before, putBack()) << "nothing kept from before the changes";
  show("One");  // back over the last turn
  Frame();
  EXPECT_EQ("same", FirstDifference());
  EXPECT_EQ(before + 1, putBack()) << "the looks drawn since are kept";
  // Two turns before one frame, the first inside the second's area: drawn as
  // usual, keeping nothing of a look the frame did not start from.
  label->SetTextColor(CColor(0, 250, 250, 255));  // nothing kept from before
  Frame();
  show("Two");
  Frame();
  show("One");
  show("Three words here");
  Frame();
  EXPECT_EQ("same", FirstDifference());
  for (const char* text : {"One", "Three words here", "One"}) {
    SCOPED_TRACE(text);
    show(text);
    Frame();
    EXPECT_EQ("same", FirstDifference());
  }
}

TEST_F(DamageTest, AMovingThumbDrawsOnlyItsOldAndNewPlaces) {
  struct Case {
    const char* name;
    std::function<void(ql::CJScrollBar*)> change;
    bool textured;
  };
  const std::vector<Case> cases = {
      {"position set", [](ql::CJScrollBar* b) { b->SetPosition(30.0f, false); }, false},
      {"position set, textured", [](ql::CJScrollBar* b) { b->SetPosition(30.0f, false); }, true},
      {"set silently, back a little", [](ql::CJScrollBar* b) { b->SetPosition(4.0f, true); }, true},
      {"range grown: a shorter thumb", [](ql::CJScrollBar* b) { b->SetRange(0.0f, 300.0f); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ql::GetMouseState().SetClientPosition(230, 150);
    ql::SetWindowSkinFrames(c.textured ? picture_.get() : nullptr, nullptr, nullptr, nullptr);
    Add(new ProbeWindow("beside", nullptr, CRect{}), CRect{20, 20, 150, 120})->paint = CColor(10, 200, 100, 255);
    auto* bar = Add(new ql::CJScrollBar(nullptr, 1), CRect{180, 10, 195, 150});
    bar->SetRange(0.0f, 100.0f);
    bar->SetPosition(10.0f, true);
    ASSERT_NO_FATAL_FAILURE(DrawWholeAndSettle());
    const CRect before = bar->GetThumbRect();
    const std::vector<uint8_t> pixels = Pixels(surface_);

    c.change(bar);
    Frame();
    const CRect after = bar->GetThumbRect();
    ASSERT_TRUE(before.top != after.top || before.bottom != after.bottom) << "the thumb moved";
    EXPECT_NE(pixels, Pixels(surface_)) << "the change shows";
    ASSERT_EQ("same", FirstDifference()) << "drawn from the damage as drawn whole";
    const int64_t places = int64_t(before.right - before.left) *
                           (std::max(before.bottom, after.bottom) - std::min(before.top, after.top));
    EXPECT_LE(DrawnArea(), places) << "the thumb's places only";
    EXPECT_LT(DrawnArea(), int64_t(bar->GetWidth()) * bar->GetHeight()) << "not the whole bar";
    Frame();
    EXPECT_EQ(0, DrawnArea()) << "and then nothing";
    screen_->CloseAllChildren();
    Frame();
  }
  ql::SetWindowSkinFrames(nullptr, nullptr, nullptr, nullptr);
}

// The pointer the mouse state draws (no hooks), with a translucent frame
// beneath it that reaches past the pointer's own frame: moving it, changing
// the frame beneath or its alpha, and taking it away are drawn exactly.
TEST_F(DamageTest, ThePointersUnderFrameIsDrawnFromTheDamage) {
  ql::SetPointerHooks(ql::CPointerHooks{});
  ql::CMouseState& mouse = ql::GetMouseState();
  ql::CSequence* saved = mouse.SetPointerSequence(sequence_.get(), 4, true, false);
  mouse.AnimatePointerFrames(4, 0.0f, 0.0f);
  std::unique_ptr<ql::CFrame> under{MakeFrame(40, 30, CColor(250, 20, 120, 255))};
  under->SetHotSpotOffset(-12, -8);  // up and left of the pointer's hot spot
  std::unique_ptr<ql::CFrame> otherUnder{MakeFrame(24, 44, CColor(20, 250, 120, 255))};
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"moved", [&] { mouse.SetClientPosition(150, 100); }},
      {"another frame beneath", [&] { mouse.SetUnderFrame(otherUnder.get(), 0.6f); }},
      {"its alpha", [&] { mouse.SetUnderFrame(under.get(), 0.25f); }},
      {"taken away", [&] { mouse.SetUnderFrame(nullptr, 1.0f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mouse.SetClientPosition(60, 60);
    mouse.SetUnderFrame(under.get(), 0.6f);
    auto* w = Add(new ProbeWindow("below", nullptr, CRect{}), CRect{30, 30, 120, 90});
    w->paint = CColor(30, 90, 200, 255);
    screen_->InvalidateAll();
    Frame();
    Frame();
    ASSERT_EQ("same", FirstDifference());
    c.change();
    Frame();
    ASSERT_EQ("same", FirstDifference()) << "drawn from the damage as drawn whole";
    EXPECT_LT(DrawnArea(), kWidth * kHeight / 4) << "only around the pointer";
    Frame();
    EXPECT_EQ(0, DrawnArea()) << "and then nothing";
    screen_->CloseAllChildren();
    Frame();
  }
  mouse.SetUnderFrame(nullptr, 1.0f);
  mouse.SetPointerSequence(saved, saved ? int32_t(saved->GetFrameCount()) : 0, true, false);
}


// A window whose drawing may reach 5 pixels past its rect on every side (as
// skin borders do), so that where it stands changes its ancestors' areas.
class ReachingWindow : public ProbeWindow {
 public:
  using ProbeWindow::ProbeWindow;
  CRect GetOwnReach() override {
    const CRect& v = GetVisibleRect();
    return CRect{v.left - 5, v.top - 5, v.right + 5, v.bottom + 5};
  }
};

// The areas the draw walk skips windows by are refreshed after geometry
// changes only for the windows that changed, their subtrees and ancestors:
// after every frame they are what refreshing the whole tree gives, for every
// window that is drawn (a hidden subtree keeps what it had).
TEST_F(DamageTest, CachedAreasAfterAFrameAreThoseOfTheWholeTree) {
  auto* a = Add(new ProbeWindow("a", nullptr, CRect{}), CRect{20, 20, 100, 100});
  auto* a2 = Add(new ProbeWindow("a2", nullptr, CRect{}), CRect{120, 20, 200, 100});
  auto child = [](ql::CJWindow* parent, ql::CJWindow* w, const CRect& rect) {
    parent->AddChild(w, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    w->SetRect(rect);
    return w;
  };
  ql::CJWindow* b = child(a, new ProbeWindow("b", nullptr, CRect{}), CRect{5, 5, 25, 25});
  ql::CJWindow* c = child(a, new ReachingWindow("c", nullptr, CRect{}), CRect{40, 40, 50, 50});
  ql::CJWindow* d = child(a2, new ReachingWindow("d", nullptr, CRect{}), CRect{10, 10, 20, 20});
  ql::CJWindow* inner = child(b, new ReachingWindow("inner", nullptr, CRect{}), CRect{2, 2, 8, 8});
  std::vector<ql::CJWindow*> many;
  for (int i = 0; i < 10; ++i)
    many.push_back(child(a2, new ReachingWindow("many", nullptr, CRect{}), CRect{4 * i, 60, 4 * i + 3, 63}));
  // Every window whose ancestors are all drawn, with its cached area.
  const auto drawnAreas = [&] {
    std::vector<std::pair<const ql::CJWindow*, CRect>> out;
    std::function<void(ql::CJWindow*)> walk = [&](ql::CJWindow* w) {
      out.emplace_back(w, w->GetCachedDrawnArea());
      if (!w->IsShown() || IsEmptyRect(w->GetVisibleRect())) return;
      for (ql::CJWindow* k = w->GetFirstChild(); k; k = k->GetNextSibling()) walk(k);
    };
    walk(screen_.get());
    return out;
  };
  const auto expectWholeTreeAreas = [&](const char* after) {
    const auto cached = drawnAreas();
    screen_->RefreshDrawnAreas();
    const auto whole = drawnAreas();
    ASSERT_EQ(whole.size(), cached.size()) << after;
    for (size_t i = 0; i < whole.size(); ++i)
      EXPECT_TRUE(ql::SameRect(whole[i].second, cached[i].second))
          << after << ": window " << i << " cached (" << cached[i].second.left << ", " << cached[i].second.top
          << ", " << cached[i].second.right << ", " << cached[i].second.bottom << "), whole tree ("
          << whole[i].second.left << ", " << whole[i].second.top << ", " << whole[i].second.right << ", "
          << whole[i].second.bottom << ")";
  };
  Frame();
  expectWholeTreeAreas("the first frame");
  const struct Step {
    const char* name;
    std::function<void()> change;
  } steps[] = {
      {"a child reaching past its parent moved", [&] { c->MoveTo(72, 72); }},
      {"a grandchild and its parent moved", [&] {
         inner->MoveTo(10, 10);
         b->MoveTo(50, 0);
       }},
      {"the parent hidden", [&] { a->Show(false, 0); }},
      {"a child of the hidden parent moved", [&] { c->MoveTo(0, 0); }},
      {"the parent shown again", [&] { a->Show(true, 0); }},
      {"a window moved and deleted in one frame", [&] {
         c->MoveTo(30, 30);
         delete c;
         c = nullptr;
       }},
      {"a child added", [&] { c = child(a, new ReachingWindow("c2", nullptr, CRect{}), CRect{70, 5, 78, 13}); }},
      {"a container's content scrolled", [&] {
         a->SetContentSize(80, 200);
         a->SetScrollY(30);
       }},
      {"more windows moved than are noted one by one", [&] {
         for (ql::CJWindow* w : many) w->MoveTo(w->GetRect().left, 70);
       }},
      {"a child taken out and moved while out", [&] {
         a2->RemoveChild(d);
         d->MoveTo(0, 0);
       }},
      {"the same window put in another parent", [&] {
         a->AddChild(d, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
         d->SetRect(CRect{60, 60, 76, 76});
       }},
      {"the parent moved", [&] { a->MoveTo(10, 30); }},
  };
  for (const Step& step : steps) {
    step.change();
    Frame();
    expectWholeTreeAreas(step.name);
    ASSERT_EQ("same", FirstDifference()) << step.name;
  }
}

}  // namespace
}  // namespace qlgui
