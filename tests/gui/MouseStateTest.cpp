// The pointer record: masks and double clicks, the wheel, positions and the
// moving of the system cursor, the system-cursor rules, the pointer animation
// and the pointer-shape table, the drawn pointer over its under-frame.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "blit/NormalBlitType.h"
#include "blit/TransparentMaskBlitType.h"
#include "image/Frame.h"
#include "image/Sequence.h"
#include "tests/gui/InputTestSupport.h"

namespace qlgui {
namespace {

using MouseStateTest = InputTest;

ql::CSequence* Sequence(uintptr_t value) { return reinterpret_cast<ql::CSequence*>(value); }

TEST_F(MouseStateTest, DoubleClicksAreConsumedOncePerButton) {
  Mouse().PressButtons(ql::kMouseButtonRight);
  Mouse().DoubleClickButtons(ql::kMouseButtonLeft);
  // Left is bit 1 and right is bit 2, so 3 shows that a double click also counts as the button
  // being down.
  EXPECT_EQ(3u, Mouse().GetButtonsDown());
  EXPECT_FALSE(Mouse().ConsumeDoubleClick(ql::kMouseButtonRight));  // pressed, not double-clicked
  EXPECT_EQ(3u, Mouse().GetButtonsDown());
  EXPECT_TRUE(Mouse().ConsumeDoubleClick(ql::kMouseButtonLeft));
  EXPECT_EQ(2u, Mouse().GetButtonsDown());  // the bit leaves both masks
  EXPECT_EQ(0u, Mouse().GetDoubleClicks());
  EXPECT_FALSE(Mouse().ConsumeDoubleClick(ql::kMouseButtonLeft));
  // Only the right bit was still set: consuming the double click had already taken the left one
  // out, so no release of the left button is needed to reach 0.
  Mouse().ReleaseButtons(ql::kMouseButtonRight);
  EXPECT_EQ(0u, Mouse().GetButtonsDown());
}

TEST_F(MouseStateTest, WheelStepsAreTakenWholeTowardZero) {
  struct Case {
    float added;
    int32_t taken;
    int32_t takenAgain;
  } cases[] = {{0.0f, 0, 0}, {0.75f, 0, 0}, {2.5f, 2, 0}, {-1.5f, -1, 0}, {-3.0f, -3, 0}};
  for (const Case& c : cases) {
    // The untaken fraction stays in the record. Without this, the 0.75 of the second row would
    // join the 2.5 of the third, giving 3.25 and 3 steps instead of 2.
    Mouse().Clear();
    Mouse().AddWheelSteps(c.added);
    // Truncation, not rounding down: -1.5 gives -1 and leaves -0.5, so the second take gives 0.
    EXPECT_EQ(c.taken, Mouse().TakeWheelSteps()) << c.added;
    EXPECT_EQ(c.takenAgain, Mouse().TakeWheelSteps()) << c.added;
  }
  // The fractions add up over frames.
  Mouse().Clear();
  Mouse().AddWheelSteps(0.6f);
  EXPECT_EQ(0, Mouse().TakeWheelSteps());
  // 0.6 + 0.6 = 1.2, which now holds one whole step.
  Mouse().AddWheelSteps(0.6f);
  EXPECT_EQ(1, Mouse().TakeWheelSteps());
}

TEST_F(MouseStateTest, ClientPositionsLoseTheMenuOrigin) {
  Mouse().SetMenuOrigin(160, 0);
  Mouse().SetClientPosition(170, 40);
  // 170 - 160 = 10. The result is not clamped: 100 - 160 gives -60 below, left of the menu.
  EXPECT_EQ(10, Mouse().GetX());
  EXPECT_EQ(40, Mouse().GetY());
  Mouse().SetClientPosition(100, -5);
  EXPECT_EQ(-60, Mouse().GetX());
  EXPECT_EQ(-5, Mouse().GetY());
  EXPECT_EQ(0, desktop_.cursorMoves);  // the system cursor is never moved for a message
}

TEST_F(MouseStateTest, SetPositionMovesTheCursorOnlyInAKnownGameWindow) {
  desktop_.AddWindow(Handle(0x100), 300, 200, 1280, 720);
  struct Case {
    const char* name;
    void* gameWindow;
    int moves;
    int32_t cursorX, cursorY;
  } cases[] = {
      {"no game window yet", nullptr, 0, 5, 6},
      {"a handle that is no window", Handle(0xdead), 0, 5, 6},
      {"the game window", Handle(0x100), 1, 300 + 160 + 20, 200 + 30},
  };
  for (const Case& c : cases) {
    // Put back for each row, so that a row expecting no move finds exactly 5, 6 and a count of 0.
    desktop_.cursorX = 5;
    desktop_.cursorY = 6;
    desktop_.cursorMoves = 0;
    ql::GetModuleGlobals().m_GameWindow = c.gameWindow;
    Mouse().SetMenuOrigin(160, 0);
    // Takes menu coordinates. The system cursor goes to the window's place plus the menu origin
    // plus the position: 300 + 160 + 20 = 480 across and 200 + 0 + 30 = 230 down.
    Mouse().SetPosition(20, 30);
    EXPECT_EQ(20, Mouse().GetX()) << c.name;  // stored in every case
    EXPECT_EQ(30, Mouse().GetY()) << c.name;
    EXPECT_EQ(c.moves, desktop_.cursorMoves) << c.name;
    EXPECT_EQ(c.cursorX, desktop_.cursorX) << c.name;
    EXPECT_EQ(c.cursorY, desktop_.cursorY) << c.name;
  }
}

TEST_F(MouseStateTest, SystemCursorRules) {
  void* const gameCursor = Handle(0xc0);
  // The eight rows are every combination of the three flags. The cursor shows when it is wanted,
  // or when the pointer is active but has no sequence to draw; otherwise it is hidden.
  struct Case {
    bool active, wanted, sequence;
    bool hidden;
  } cases[] = {
      {true, false, true, true},    {true, false, false, false}, {true, true, true, false},
      {true, true, false, false},   {false, false, true, true},  {false, false, false, true},
      {false, true, true, false},   {false, true, false, false},
  };
  for (const Case& c : cases) {
    Mouse().Clear();
    // A cursor remembered from an earlier row would come back in place of the arrow that the shown
    // rows expect.
    ql::ForgetRememberedCursorForTests();
    desktop_.cursor = gameCursor;
    Mouse().SetPointerSequence(c.sequence ? Sequence(0x50) : nullptr, 1, true, false);
    c.wanted ? Mouse().EnableSystemCursor() : Mouse().DisableSystemCursor();
    Mouse().SetPointerActive(c.active);
    // Needed although SetPointerActive can apply the rules too: it does so only when the flag
    // changes, which not every row brings about.
    Mouse().ApplySystemCursor();
    const std::string name = std::string(c.active ? "active" : "inactive") + (c.wanted ? ", wanted" : "") +
                             (c.sequence ? ", sequence" : "");
    // Shown with nothing remembered: the arrow.
    EXPECT_EQ(c.hidden ? nullptr : desktop_.arrowCursor, desktop_.cursor) << name;
  }
}

TEST_F(MouseStateTest, HiddenCursorComesBackAsItWas) {
  void* const gameCursor = Handle(0xc0);
  desktop_.cursor = gameCursor;
  Mouse().SetPointerSequence(Sequence(0x50), 4, true, false);
  // The result is the state before the call: false here, then true when the active pointer is
  // switched off below.
  EXPECT_FALSE(Mouse().ActivatePointer());
  EXPECT_EQ(nullptr, desktop_.cursor);
  // If a second hiding remembered the cursor now in place, it would store null and the game's
  // cursor could not return.
  Mouse().ApplySystemCursor();  // hidden twice: the game's cursor is still the one remembered
  EXPECT_TRUE(Mouse().SetPointerActive(false));
  EXPECT_EQ(nullptr, desktop_.cursor);  // inactive and not wanted: still hidden
  Mouse().EnableSystemCursor();
  EXPECT_EQ(nullptr, desktop_.cursor);  // the flag shows only when the rules are applied
  Mouse().ApplySystemCursor();
  EXPECT_EQ(gameCursor, desktop_.cursor);

  // Nothing remembered: the arrow.
  ql::ForgetRememberedCursorForTests();
  // The wanted flag is still set from above, so applying the rules must show something, and with a
  // null start the arrow can only come from that call.
  desktop_.cursor = nullptr;
  Mouse().ApplySystemCursor();
  EXPECT_EQ(desktop_.arrowCursor, desktop_.cursor);

  // SetPointerActive applies the rules only on a change.
  const int sets = desktop_.cursorSets;
  EXPECT_FALSE(Mouse().SetPointerActive(false));
  EXPECT_EQ(sets, desktop_.cursorSets);
}

// The step is rate times seconds, here 10 * 0.25 = 2.5 frames. Going forward from 7 gives 9.5,
// past the end of 8 frames: a loop restarts at exactly 0, dropping the surplus, and a single run
// stays on 7. Going in reverse from 1 gives -1.5, which becomes 7 or 0. The end is the frame
// count, not the last index, so 6 + 1.9 = 7.9 stands.
TEST_F(MouseStateTest, PointerAnimationSteps) {
  struct Case {
    const char* name;
    float position;
    // With 0 frames a reverse loop must not wrap to "last", which would be -1; the position stays
    // 0.
    int32_t frames;
    float seconds;
    bool loop, reverse;
    float expected;
  } cases[] = {
      {"forward", 1.0f, 8, 0.25f, true, false, 3.5f},       // 10 frames per second
      {"forward wraps to the first", 7.0f, 8, 0.25f, true, false, 0.0f},
      {"forward stops on the last", 7.0f, 8, 0.25f, false, false, 7.0f},
      {"reverse", 5.0f, 8, 0.25f, true, true, 2.5f},
      {"reverse wraps to the last", 1.0f, 8, 0.25f, true, true, 7.0f},
      {"reverse stops on the first", 1.0f, 8, 0.25f, false, true, 0.0f},
      {"one frame stays", 0.0f, 1, 5.0f, true, false, 0.0f},
      {"no frames stay", 0.0f, 0, 5.0f, true, true, 0.0f},
      {"just below the end", 6.0f, 8, 0.19f, true, false, 7.9f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(c.expected, ql::CMouseState::AdvanceFramePosition(c.position, c.frames, 10.0f, c.seconds,
                                                                        c.loop, c.reverse))
        << c.name;
}

TEST_F(MouseStateTest, SwitchingSequencesKeepsTheFrameWhenItExists) {
  EXPECT_EQ(nullptr, Mouse().SetPointerSequence(Sequence(0x10), 8, true, false));
  // 10 frames per second for half a second: 0 + 5 = 5, still inside the eight frames.
  Mouse().AnimatePointerFrames(8, 10.0f, 0.5f);
  EXPECT_FLOAT_EQ(5.0f, Mouse().GetFramePosition());
  EXPECT_EQ(Sequence(0x10), Mouse().SetPointerSequence(Sequence(0x20), 6, true, false));
  EXPECT_FLOAT_EQ(5.0f, Mouse().GetFramePosition());  // frame 5 exists in six frames
  Mouse().SetPointerSequence(Sequence(0x30), 5, true, false);
  EXPECT_FLOAT_EQ(0.0f, Mouse().GetFramePosition());  // beyond the last of five
  // Position 0 exists in nine frames too, yet it is not kept: a reverse sequence begins at 9 - 1 =
  // 8.
  Mouse().SetPointerSequence(Sequence(0x40), 9, true, true);
  EXPECT_FLOAT_EQ(8.0f, Mouse().GetFramePosition());  // reverse starts on the last
  EXPECT_EQ(Sequence(0x40), Mouse().GetPointerSequence());
  // No sequence: the animation does not move.
  Mouse().SetPointerSequence(nullptr, 0, true, false);
  const float before = Mouse().GetFramePosition();
  // With a sequence set this would advance by 10 * 0.1 = 1 frame.
  Mouse().AnimatePointerFrames(9, 10.0f, 0.1f);
  EXPECT_FLOAT_EQ(before, Mouse().GetFramePosition());
}

// The caller receives a raw pointer from new and must pass it on, to a unique_ptr or to a
// sequence. The depth of 16 bits is what SamePixels counts on with its two bytes per pixel.
ql::CFrame* Filled(int32_t width, int32_t height, const ql::CColor& color) {
  auto* frame = new ql::CFrame;
  frame->Create(width, height, 16);
  frame->FillAll(color);
  return frame;
}

// Compares row by row over a's width only, since the pitch may be wider than the picture and the
// rest of a row means nothing. The size is read from a alone, so b must be at least as large.
bool SamePixels(const ql::CFrame& a, const ql::CFrame& b) {
  for (int32_t y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Pixels() + size_t(y) * a.Pitch() * 2, b.Pixels() + size_t(y) * b.Pitch() * 2,
                    size_t(a.Width()) * 2))
      return false;
  return true;
}

// The under-frame lies beneath the pointer's frame, drawn through "Normal" at
// its own alpha (Normal's alpha is put back); nothing is drawn without a
// sequence or while the pointer is not active.
TEST_F(MouseStateTest, ThePointerIsDrawnOverItsUnderFrame) {
  ql::CSequence pointer;
  pointer.AddFrame(Filled(2, 3, ql::CColor(250, 250, 20, 255)), false, false);
  // Larger than the 2 x 3 pointer frame, so part of it stays visible around the pointer and a
  // missing or misplaced under-frame changes pixels.
  std::unique_ptr<ql::CFrame> under(Filled(6, 5, ql::CColor(20, 40, 240, 255)));
  const ql::CColor ground(90, 160, 60, 255);
  Mouse().SetClientPosition(4, 3);
  Mouse().SetUnderFrame(under.get(), 0.5f);
  // Differs from the under-frame's 0.5, so a DrawPointer that left its own alpha behind would be
  // noticed.
  ql::g_NormalBlitType.SetAlpha(0.8f);
  struct Case {
    const char* what;
    ql::CSequence* sequence;
    bool active, drawn;
  };
  const Case cases[] = {
      {"active", &pointer, true, true},
      {"not active", &pointer, false, false},
      {"no sequence", nullptr, true, false},
  };
  for (const Case& c : cases) {
    Mouse().SetPointerSequence(c.sequence, c.sequence ? 1 : 0, true, false);
    Mouse().SetPointerActive(c.active);
    // One canvas is for DrawPointer, the other is built by hand with the same blits in the same
    // order. Rows that draw nothing compare two untouched grounds.
    std::unique_ptr<ql::CFrame> drawn(Filled(16, 12, ground)), model(Filled(16, 12, ground));
    Mouse().DrawPointer(drawn.get());
    EXPECT_FLOAT_EQ(0.8f, ql::g_NormalBlitType.GetAlpha()) << c.what;
    if (c.drawn) {
      ql::g_NormalBlitType.SetAlpha(0.5f);
      model->BlitFrameAt(under.get(), 4, 3, ql::g_NormalBlitType);
      ql::g_NormalBlitType.SetAlpha(0.8f);
      model->BlitFrameAt(pointer.GetFrame(0), 4, 3, ql::g_TransparentMaskBlitType);
    }
    EXPECT_TRUE(SamePixels(*model, *drawn)) << c.what;
  }
  // The blit type is a global that outlives the test, so 0.8 must not stay in it.
  ql::g_NormalBlitType.SetAlpha(1.0f);
  // The pointer's rectangle is still its frame's.
  Mouse().SetPointerSequence(&pointer, 1, true, false);
  // The last row left no sequence, so both are set again. The right edge is 4 + 2 = 6 and the
  // bottom 3 + 3 = 6; measured by the under-frame they would be 10 and 8.
  Mouse().SetPointerActive(true);
  ql::CRect rect;
  ASSERT_TRUE(Mouse().GetPointerRect(&rect));
  EXPECT_EQ(4, rect.left);
  EXPECT_EQ(6, rect.right);
  EXPECT_EQ(6, rect.bottom);
  // Drops the raw pointer to the under-frame while the frame still exists, and resets the alpha
  // from 0.5 to 1.
  Mouse().Clear();
  EXPECT_EQ(nullptr, Mouse().GetUnderFrame());
  EXPECT_FLOAT_EQ(1.0f, Mouse().GetUnderFrameAlpha());
}

TEST_F(MouseStateTest, CursorTableFallsBackToTheNormalPointer) {
  // Must run before the first entry is set: the fallback itself is still null.
  EXPECT_EQ(nullptr, ql::GetCursorTableEntry(ql::kCursorFinger));  // entry 0 unset too
  ql::SetCursorTableEntry(ql::kCursorNormal, Sequence(0x1));
  ql::SetCursorTableEntry(ql::kCursorText, Sequence(0x2));
  ql::SetCursorTableEntry(ql::kCursorFinger, Sequence(0x3));
  // The table has entries 0 to 23. Reading 24 or -1 below gives entry 0's value and not the one
  // offered here.
  ql::SetCursorTableEntry(24, Sequence(0x4));  // outside: ignored
  ql::SetCursorTableEntry(-1, Sequence(0x5));
  struct Case {
    int32_t index;
    uintptr_t expected;
  } cases[] = {{0, 0x1}, {1, 0x2}, {23, 0x3}, {7, 0x1}, {14, 0x1}, {22, 0x1}, {24, 0x1}, {-1, 0x1}, {1000, 0x1}};
  for (const Case& c : cases) EXPECT_EQ(Sequence(c.expected), ql::GetCursorTableEntry(c.index)) << c.index;
}

}  // namespace
}  // namespace qlgui
