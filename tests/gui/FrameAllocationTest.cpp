// The per-frame path allocates nothing: global operator new counts its calls
// in this test program (and the small-block pool counts its blocks); frames
// full of input are dispatched, and a window tree on the menu surface runs
// idle frames and frames that only redraw a hovered window.
#include <atomic>
#include <cstdlib>
#include <new>

#include "core/SmallBlockAllocator.h"
#include "gui/controls/EditBox.h"
#include "gui/controls/ProgressBar.h"
#include "gui/controls/SequenceWindow.h"
#include "gui/controls/StaticText.h"
#include "image/Sequence.h"
#include "gui/input/FrameInputDispatcher.h"
#include "image/DirtyRectFrame.h"
#include "tests/gui/InputTestSupport.h"
#include "tests/gui/WindowTestSupport.h"
#include "tests/support/CountingNew.h"


namespace qlgui {
namespace {

// Counts the events; takes every other double click and asks for repeats.
class CountingTarget : public ql::CFrameInputTarget {
 public:
  // The dispatcher is kept by reference because FramePress calls back into it while it is still
  // dispatching the press.
  explicit CountingTarget(ql::CFrameInputDispatcher& dispatcher) : dispatcher_(dispatcher) {}
  int events = 0;
  // The parity is that of all events so far, not of the double clicks alone, so keys and releases
  // in between also shift which double click is taken.
  bool FrameDoubleClick(int32_t, int32_t, int32_t, bool*) override { return ++events % 2 == 0; }
  void FramePress(int32_t, int32_t, int32_t) override {
    ++events;
    // The address is only a handle: the two callbacks that get it back ignore it. It must not be
    // null, which marks a record without a window, and the zero delay and interval stand for the
    // keyboard settings.
    dispatcher_.RegisterAutoRepeat(reinterpret_cast<ql::CJWindow*>(0x10), 0, 0);
  }
  // Accepting every point lets a due repeat reach FrameRepeat; with false it would pass without a
  // call.
  bool FrameWindowContains(ql::CJWindow*, int32_t, int32_t) override { return true; }
  void FrameRepeat(ql::CJWindow*, int32_t, int32_t, int32_t) override { ++events; }
  void FrameRelease(int32_t, int32_t, int32_t) override { ++events; }
  // The comma counts the code first and then answers. The loop below types only 'a' to 'k', so no
  // code is taken here and each goes on to FrameKey, giving two events per letter.
  bool FrameShortcut(uint8_t code) override { return ++events, code == 'x'; }
  void FrameKey(uint8_t) override { ++events; }

 private:
  ql::CFrameInputDispatcher& dispatcher_;
};

using FrameAllocationTest = InputTest;

TEST_F(FrameAllocationTest, InputFramesAllocateNothing) {
  ql::CFrameInputDispatcher dispatcher;
  CountingTarget target(dispatcher);
  // Alt stays down for the whole test, so every typed code takes the longer way through
  // FrameShortcut.
  Keys().KeyDown(ql::kScanLeftAlt);
  // Read after the set-up, so that only what the frames themselves allocate can change the count.
  const long before = qltest::CountedNewCalls();
  for (uint32_t frame = 0; frame < 600; ++frame) {
    // Presses and releases lie three frames apart, and the button repeats every three frames, so
    // each release hits the button pressed before: frame 5 presses bit 4 and frame 8 releases bit
    // 4. Remainders 2 and 4 change no button and leave the held ones to repeat.
    const uint32_t bit = 1u << (frame % 3);
    switch (frame % 5) {
      case 0: Mouse().PressButtons(bit); break;
      case 1: Mouse().DoubleClickButtons(bit); break;
      case 3: Mouse().ReleaseButtons(bit); break;
      default: break;
    }
    for (uint8_t c = 0; c < frame % 12; ++c) Keys().PushTypedCode(static_cast<uint8_t>('a' + c));
    dispatcher.DispatchButtons(Mouse(), frame * 17, target);
    dispatcher.DispatchTypedCodes(Keys(), target);
  }
  EXPECT_EQ(before, qltest::CountedNewCalls());
  // Typed codes alone clear this bound: 50 rounds of 0 to 11 letters are 3300 codes, each counted
  // twice.
  EXPECT_GT(target.events, 1000);  // the frames did carry input
  // The counter is live.
  void* volatile block = ::operator new(8);
  ::operator delete(block);
  // Without this step a counter that never moved would pass the equality above.
  EXPECT_EQ(before + 1, qltest::CountedNewCalls());
}

// A button-like window: face, caption, and a lighter face while hovered.
class HoverButton : public ql::CJWindow {
 public:
  HoverButton(const char* text, const ql::CRect& rect) : CJWindow(nullptr, text) { SetRect(rect); }
  bool hovered = false;
  bool OnHover(const ql::CPoint&) override {
    hovered = true;
    HideTooltip();
    return true;
  }
  bool MouseMove(const ql::CPoint& point, const ql::CPoint& delta, ql::CSequence** cursor) override {
    const ql::CRect& r = GetVisibleRect();
    // Only this test clears the flag, so a button must still get the move that leaves it. Right
    // and bottom are exclusive: left 100 and right 220 cover x from 100 to 219.
    if (point.x < r.left || point.x >= r.right || point.y < r.top || point.y >= r.bottom) hovered = false;
    return CJWindow::MouseMove(point, delta, cursor);
  }
  void Draw(ql::COffsetClippedProxyFrame* target) override {
    const ql::CColor face = hovered ? ql::CColor(230, 230, 230) : GetFaceColor();
    target->FillRect(ql::CRect{0, 0, GetWidth(), GetHeight()}, face);
    DrawCaptionText(target, GetWidth() / 2, 4, 1);
    CJWindow::Draw(target);
  }
};

using WindowFrameAllocationTest = WindowTest;

// Whatever is made once has to be made before a phase reads the counters: first all buttons are
// hovered, then each phase runs 60 measured frames.
TEST_F(WindowFrameAllocationTest, IdleAndHoverFramesAllocateNothing) {
  ql::CDirtyRectFrame surface;
  surface.SetHistoryCount(1);
  surface.Resize(1024, 768, 16);
  auto screen = std::make_unique<ql::CScreenWindow>(&surface, nullptr);
  auto* panel = new HoverButton("Panel", ql::CRect{0, 0, 1024, 768});
  screen->AddChild(panel, ql::PlaceContentCorner, nullptr, 0, 0, 0);
  HoverButton* buttons[8];
  for (int i = 0; i < 8; ++i) {
    buttons[i] = new HoverButton(i % 2 ? "&Open" : "Save &as&", ql::CRect{0, 0, 120, 24});
    buttons[i]->SetTabStop(true);
    // The first button takes the corner and the others line up below it, which makes buttons 0 and
    // 1 the neighbours that the hover phase switches between.
    panel->AddChild(buttons[i], i ? ql::PlaceBelowPrevious : ql::PlaceContentCorner, nullptr, ql::kDefaultDistance,
                    ql::kDefaultDistance, 0);
  }
  auto frame = [&](uint32_t n) {
    // The clock moves 16 ms per frame, in step with the 0.016 s given to Update. All callers share
    // one n, so time never runs backwards between phases.
    qlp::SetTestClock(1000 + 16 * n);
    screen->Update(0.016f);
    screen->Render();
    surface.BuildUpdateRects(&surface, 0, 0);
  };
  // Warm-up: created notices, glyphs, a hover over every button and a Tab.
  uint32_t n = 0;
  for (HoverButton* b : buttons) {
    Mouse().SetClientPosition(b->GetAbsoluteRect().left + 5, b->GetAbsoluteRect().top + 5);
    frame(n++);
  }
  Keys().PushTypedCode(ql::kKeyTab);
  frame(n++);
  // The Tab has to take effect during the warm-up, or the phases would measure drawing without
  // keyboard navigation.
  ASSERT_TRUE(ql::IsKeyboardNavigation());

  struct Phase {
    const char* name;
    bool hover;
    const char* tooltip;
  };
  const Phase phases[] = {
      {"idle", false, nullptr},
      {"idle with a tooltip of two lines", false, "shown over the panel\nsecond line"},
      {"hover", true, nullptr},
  };
  for (const Phase& phase : phases) {
    SCOPED_TRACE(phase.name);
    if (phase.tooltip) {
      panel->ShowTooltip(0, phase.tooltip, 300, 300);
      // One frame with the tooltip runs unmeasured, so that its first display stays out of the
      // counts.
      frame(n++);
    }
    const long newBefore = qltest::CountedNewCalls();
    const uint64_t poolBefore = ql::GetPoolAllocCount();
    for (int i = 0; i < 60; ++i) {
      if (phase.hover) {
        // Between two buttons and across one: each frame redraws a newly hovered state.
        HoverButton* b = buttons[i % 2];
        // The button changes on every pass and x varies from 3 to 9 pixels inside it, so each
        // frame has one button to light up and, after the first, one to restore.
        Mouse().SetClientPosition(b->GetAbsoluteRect().left + 3 + i % 7, b->GetAbsoluteRect().top + 4);
      }
      frame(n++);
    }
    EXPECT_EQ(newBefore, qltest::CountedNewCalls());
    EXPECT_EQ(poolBefore, ql::GetPoolAllocCount());
    if (phase.tooltip) {
      // Shows that the tooltip lasted through the measured frames; otherwise the phase would have
      // measured plain idling. It is then hidden so that the hover phase starts without it.
      EXPECT_TRUE(screen->GetTooltipRect(nullptr));
      screen->HideTooltip();
    }
  }
  // The last pass, i = 59, is odd and ends on button 1; button 0 must have been cleared by the
  // move away.
  EXPECT_TRUE(buttons[1]->hovered);
  EXPECT_FALSE(buttons[0]->hovered);
  // The pool counter is live.
  const uint64_t poolBefore = ql::GetPoolAllocCount();
  // The size given back must match the size taken. The count rises by one for the pair, since it
  // counts allocations and not frees.
  ql::PoolFree(ql::PoolAlloc(16), 16);
  EXPECT_EQ(poolBefore + 1, ql::GetPoolAllocCount());
}

TEST_F(WindowFrameAllocationTest, TextControlFramesAllocateNothing) {
  ql::CDirtyRectFrame surface;
  surface.SetHistoryCount(1);
  surface.Resize(640, 480, 16);
  auto screen = std::make_unique<ql::CScreenWindow>(&surface, nullptr);
  ql::CSequence sequence;
  for (int i = 0; i < 3; ++i) {
    auto* frame = new ql::CFrame;
    frame->Create(16, 16, 16);
    frame->FillAll(ql::CColor(40 * i, 90, 200, 255));
    sequence.AddFrame(frame, false, false);
  }
  // A sequence frame lasts about 33 ms against steps of 16 ms, so the picture changes about every
  // second frame while the counters are watched.
  sequence.SetFramesPerSecond(30.0f);
  sequence.RecalculateBounds();
  auto add = [&](ql::CJWindow* w, int y) {
    screen->AddChild(w, ql::PlaceTopLeft, nullptr, 10, y, ql::kPlacePixelOffsets | ql::kPlaceNoParentGrowth);
  };
  add(new ql::CJStaticText(screen.get(), "A label"), 10);
  add(new ql::CJStaticText(screen.get(), "Two\nlines"), 40);
  auto* dimmed = new ql::CJStaticText(screen.get(), "Dimmed");
  dimmed->SetEnabled(false);
  add(dimmed, 80);
  auto* edit = new ql::CJEditBox(screen.get(), "typed text");
  add(edit, 110);
  edit->SetFocus(true);
  edit->SetCaret(3, 1);
  auto* disabledEdit = new ql::CJEditBox(screen.get(), "off");
  disabledEdit->SetEnabled(false);
  add(disabledEdit, 140);
  auto* bar = new ql::CJProgressBar(screen.get(), 100.0f);
  bar->SetValue(40.0f);
  add(bar, 170);
  add(new ql::CJSequenceWindow(screen.get(), &sequence, ""), 200);
  auto frame = [&](uint32_t n) {
    qlp::SetTestClock(1000 + 16 * n);  // the caret blinks on and off
    screen->Update(0.016f);
    screen->Render();
    surface.BuildUpdateRects(&surface, 0, 0);
  };
  for (uint32_t n = 0; n < 4; ++n) frame(n);  // glyphs made
  const long newBefore = qltest::CountedNewCalls();
  const uint64_t poolBefore = ql::GetPoolAllocCount();
  // Numbering goes on from the warm-up, so the clock runs from 1064 to 2584 ms without a jump
  // back.
  for (uint32_t n = 4; n < 100; ++n) frame(n);
  EXPECT_EQ(newBefore, qltest::CountedNewCalls());
  EXPECT_EQ(poolBefore, ql::GetPoolAllocCount());
}

}  // namespace
}  // namespace qlgui
