// Scripted frames through the per-frame input dispatch with a clock the test
// sets: presses, releases, double clicks taken or not, auto-repeat inside and
// outside the repeating window, typed codes and Alt shortcuts.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gui/input/FrameInputDispatcher.h"
#include "tests/gui/InputTestSupport.h"

namespace qlgui {
namespace {

// An arbitrary address that this file only compares and never dereferences. It must differ from
// null, which in a repeat record means that no window repeats.
ql::CJWindow* const kRepeatWindow = reinterpret_cast<ql::CJWindow*>(0x7700);

const char* ButtonName(int32_t button) {
  static const char* const names[] = {"L", "R", "M", "4", "5"};
  // The index is the button number, the position of its bit in the mouse masks: bit 4 is button 2,
  // "M". There is no range check, so only 0 to 4 may be passed.
  return names[button];
}

// Logs every event as "<frame>:<event>"; what it answers is set per case.
class RecordingTarget : public ql::CFrameInputTarget {
 public:
  explicit RecordingTarget(ql::CFrameInputDispatcher& dispatcher) : dispatcher_(dispatcher) {}

  bool takeDoubleClick = false;
  bool alsoPress = false;
  bool registerRepeat = false;
  uint32_t repeatDelay = 0, repeatInterval = 0;
  bool pointerInside = true;
  std::string shortcutLetters;
  int frame = 0;

  bool FrameDoubleClick(int32_t button, int32_t, int32_t, bool* also) override {
    Log("dbl", button);
    // The flag is written only for a taken double click; one that is refused becomes a press
    // without it.
    if (takeDoubleClick) *also = alsoPress;
    return takeDoubleClick;
  }
  void FramePress(int32_t button, int32_t, int32_t) override {
    Log("press", button);
    // No button is passed: the dispatcher files the request under the button whose press it is
    // delivering, so the call belongs inside this callback.
    if (registerRepeat) dispatcher_.RegisterAutoRepeat(kRepeatWindow, repeatDelay, repeatInterval);
  }
  bool FrameWindowContains(ql::CJWindow* window, int32_t, int32_t) override {
    return window == kRepeatWindow && pointerInside;
  }
  void FrameRepeat(ql::CJWindow*, int32_t button, int32_t, int32_t) override { Log("repeat", button); }
  void FrameRelease(int32_t button, int32_t, int32_t) override {
    // The record is read during the callback, while it still tells whether a repeat came due; once
    // the release is dispatched, its window is null.
    Log(dispatcher_.GetAutoRepeatRecord(button).repeated ? "release-after-repeat" : "release", button);
  }
  bool FrameShortcut(uint8_t code) override {
    // Logged before the answer, so a refused letter shows up twice, as a shortcut and then as a
    // key.
    events_.push_back(std::to_string(frame) + ":shortcut " + static_cast<char>(code));
    return shortcutLetters.find(static_cast<char>(code)) != std::string::npos;
  }
  void FrameKey(uint8_t code) override { events_.push_back(std::to_string(frame) + ":key " + static_cast<char>(code)); }

  std::string Events() const {
    std::string all;
    for (const std::string& e : events_) all += (all.empty() ? "" : " ") + e;
    return all;
  }

 private:
  void Log(const char* what, int32_t button) {
    events_.push_back(std::to_string(frame) + ":" + what + " " + ButtonName(button));
  }
  ql::CFrameInputDispatcher& dispatcher_;
  std::vector<std::string> events_;
};

class FrameInputTest : public InputTest {
 protected:
  // Script tokens: "L+" "L-" "L2" (down, up, double click; R and M likewise),
  // "@<ms>" the clock, "out" / "in" the pointer leaves or enters the repeating
  // window, "forget" the repeating window is destroyed, "|" a frame. Answers
  // the events logged.
  std::string Run(const std::string& script) {
    std::istringstream in(script);
    std::string token;
    // Each call starts at time 0 again, while the target's frame number and log carry on, so a
    // second Run on one target also returns the earlier events.
    uint32_t now = 0;
    while (in >> token) {
      if (token == "|") {
        ++target_->frame;
        // An "@" token only stores the time; it reaches the clock here, at the next "|". Button
        // changes before the bar pile up in the mouse record and are seen by one dispatch.
        qlp::SetTestClock(now);
        dispatcher_.DispatchButtons(Mouse(), qlp::TickCount(), *target_);
        dispatcher_.DispatchTypedCodes(Keys(), *target_);
      } else if (token[0] == '@') {
        now = static_cast<uint32_t>(std::stoul(token.substr(1)));
      } else if (token == "out" || token == "in") {
        target_->pointerInside = token == "in";
      } else if (token == "forget") {
        dispatcher_.ForgetWindow(kRepeatWindow);
      } else {
        // Any first letter other than L and R counts as the middle button, so a misspelt token is
        // not reported.
        const uint32_t bit = token[0] == 'L' ? 1 : token[0] == 'R' ? 2 : 4;
        if (token[1] == '+') Mouse().PressButtons(bit);
        else if (token[1] == '-') Mouse().ReleaseButtons(bit);
        else Mouse().DoubleClickButtons(bit);
      }
    }
    return target_->Events();
  }

  // A new case: records cleared, a dispatcher and a target as new.
  RecordingTarget& Fresh() {
    SetUp();
    dispatcher_.Reset();
    // The old target can be dropped because the dispatcher receives its target with each dispatch
    // call. References from an earlier Fresh are dangling from here on.
    target_ = std::make_unique<RecordingTarget>(dispatcher_);
    return *target_;
  }

  ql::CFrameInputDispatcher dispatcher_;
  // Must stay below dispatcher_: members are initialised in the order of declaration, and the
  // target binds a reference to the dispatcher.
  std::unique_ptr<RecordingTarget> target_ = std::make_unique<RecordingTarget>(dispatcher_);
};

// Dispatch compares the buttons at frame ends, so "L- L+" within one frame leaves L down before
// and after and logs nothing. A double click is recorded apart from that, which is why "L+ L- L2"
// still gives "dbl" and then a press.
TEST_F(FrameInputTest, ButtonsPerFrame) {
  enum Taking { NotTaken, Taken, TakenAsPressToo };
  struct Case {
    const char* name;
    Taking doubleClick;
    const char* script;
    const char* events;
    // Mask of the buttons still down at the end, so "three buttons" expects 1: R and M are up
    // again and L is held.
    uint32_t downAfter;
  } cases[] = {
      {"press, then release", NotTaken, "L+ | | L- |", "1:press L 3:release L", 0},
      {"held over frames", NotTaken, "L+ | | |", "1:press L", 1},
      {"press and release in one frame leave no trace", NotTaken, "L+ L- | |", "", 0},
      {"release and press in one frame", NotTaken, "L+ | L- L+ | L- |", "1:press L 3:release L", 0},
      {"three buttons", NotTaken, "R+ M+ | R- | M- L+ |", "1:press R 1:press M 2:release R 3:press L 3:release M",
       1},
      {"double click taken: no press, no release", Taken, "L+ | L- | L2 | L- |", "1:press L 2:release L 3:dbl L", 0},
      {"double click nobody takes is a press", NotTaken, "L+ | L- | L2 | L- |",
       "1:press L 2:release L 3:dbl L 3:press L 4:release L", 0},
      {"double click taken as a press too", TakenAsPressToo, "L+ | L- | L2 | L- |",
       "1:press L 2:release L 3:dbl L 3:press L 4:release L", 0},
      {"double click released in its frame stays up", NotTaken, "L+ | L- | L2 L- | |",
       "1:press L 2:release L 3:dbl L", 0},
      {"double click taken as a press, released in its frame", TakenAsPressToo, "L+ | L- | L2 L- | |",
       "1:press L 2:release L 3:dbl L", 0},
      {"whole double click in one frame", NotTaken, "L+ L- L2 | L- |", "1:dbl L 1:press L 2:release L", 0},
      {"right double click", NotTaken, "R2 | R- |", "1:dbl R 1:press R 2:release R", 0},
  };
  for (const Case& c : cases) {
    RecordingTarget& target = Fresh();
    // With Taken, frame 3 of "L+ | L- | L2 | L- |" logs only "dbl"; as no press was delivered, the
    // release in frame 4 is not delivered either.
    target.takeDoubleClick = c.doubleClick != NotTaken;
    target.alsoPress = c.doubleClick == TakenAsPressToo;
    EXPECT_EQ(c.events, Run(c.script)) << c.name;
    EXPECT_EQ(c.downAfter, Mouse().GetButtonsDown()) << c.name;
    // The dispatch uses up the double clicks, taken or not; a leftover bit would be reported again
    // in the next frame.
    EXPECT_EQ(0u, Mouse().GetDoubleClicks()) << c.name;
  }
}

// A repeat fires only when the clock is past the due time, and the next one counts from the
// firing. With 300 and 100, tick 300 is silent, 301 fires, 401 is silent and 402 fires. In the
// wrap case the press at 4294967040 is due at 44, so 4294967100 must not fire although it is the
// larger number, and 45 does.
TEST_F(FrameInputTest, AutoRepeat) {
  struct Case {
    const char* name;
    // Zeros fall back on the keyboard values: delay 0 and speed 31 behave as 250 and 33 ms, so the
    // repeats come at 251 and, with 284 being the due time, at 285.
    uint32_t delay, interval;
    int32_t keyboardDelay, keyboardSpeed;
    const char* script;
    const char* events;
  } cases[] = {
      {"inside: after the delay, then every interval", 300, 100, 1, 31,
       "@0 L+ | @100 | @300 | @301 | @350 | @401 | @402 | @450 L- |",
       "1:press L 4:repeat L 7:repeat L 8:release-after-repeat L"},
      {"released before the delay", 300, 100, 1, 31, "@0 L+ | @200 | @299 L- |", "1:press L 3:release L"},
      {"outside: no repeat call, but it counts", 300, 100, 1, 31, "@0 L+ | out @301 | @402 | @450 L- |",
       "1:press L 4:release-after-repeat L"},
      {"leaving and coming back", 300, 100, 1, 31, "@0 L+ | @301 | out @402 | in @503 | @504 L- |",
       "1:press L 2:repeat L 4:repeat L 5:release-after-repeat L"},
      {"zero values take the keyboard settings", 0, 0, 0, 31, "@0 L+ | @250 | @251 | @284 | @285 | @290 L- |",
       "1:press L 3:repeat L 5:repeat L 6:release-after-repeat L"},
      {"a second press starts again", 300, 100, 1, 31, "@0 L+ | @301 | @310 L- | @320 L+ | @500 | @621 |",
       "1:press L 2:repeat L 3:release-after-repeat L 4:press L 6:repeat L"},
      {"the window goes away", 300, 100, 1, 31, "@0 L+ | @301 | forget @402 | @503 | @504 L- |",
       "1:press L 2:repeat L 5:release-after-repeat L"},
      {"the tick count wraps", 300, 100, 1, 31, "@4294967040 L+ | @4294967100 | @20 | @45 | @144 | @146 |",
       "1:press L 4:repeat L 6:repeat L"},
  };
  for (const Case& c : cases) {
    RecordingTarget& target = Fresh();
    target.registerRepeat = true;
    target.repeatDelay = c.delay;
    target.repeatInterval = c.interval;
    // Set after Fresh, which runs the fixture's SetUp again, and before Run, whose press registers
    // the repeat.
    desktop_.keyboardDelay = c.keyboardDelay;
    desktop_.keyboardSpeed = c.keyboardSpeed;
    EXPECT_EQ(c.events, Run(c.script)) << c.name;
  }
}

TEST_F(FrameInputTest, RepeatRecordsFollowTheButtonBeingPressed) {
  target_->registerRepeat = true;
  target_->repeatDelay = 300;
  target_->repeatInterval = 50;
  Run("@0 R+ |");
  // The current button keeps its value after the dispatch, so the direct RegisterAutoRepeat call
  // below meets the same record, that of R.
  EXPECT_EQ(1, dispatcher_.GetCurrentButton());
  EXPECT_EQ(kRepeatWindow, dispatcher_.GetAutoRepeatRecord(1).window);
  // Pressed at tick 0 with a delay of 300.
  EXPECT_EQ(300u, dispatcher_.GetAutoRepeatRecord(1).nextTime);
  EXPECT_EQ(nullptr, dispatcher_.GetAutoRepeatRecord(0).window);
  // Asking again for the same window changes nothing.
  dispatcher_.RegisterAutoRepeat(kRepeatWindow, 10, 10);
  // Still 50 and not 10: a window that is already registered keeps its running repeat.
  EXPECT_EQ(50u, dispatcher_.GetAutoRepeatRecord(1).interval);
  Run("@10 R- |");
  // The release at tick 10 comes before any repeat and empties the record, so nothing is left to
  // fire later.
  EXPECT_EQ(nullptr, dispatcher_.GetAutoRepeatRecord(1).window);
  EXPECT_EQ(0u, dispatcher_.GetPreviousButtonsDown());
}

TEST_F(FrameInputTest, TypedCodesAndAltShortcuts) {
  struct Case {
    const char* name;
    // Index of the key that is held down before the frame; the right Alt is the left one's 56 plus
    // 256.
    uint32_t altIndex;  // 0: no Alt
    const char* typed;
    const char* events;
  } cases[] = {
      {"no Alt: keys only", 0, "ab", "1:key a 1:key b"},
      {"left Alt: a shortcut takes it", 56, "a", "1:shortcut a"},
      {"right Alt: a shortcut takes it", 312, "a", "1:shortcut a"},
      {"Alt, no shortcut: on to the keys", 56, "ba", "1:shortcut b 1:key b 1:shortcut a"},
  };
  for (const Case& c : cases) {
    Fresh().shortcutLetters = "a";
    if (c.altIndex) Keys().KeyDown(c.altIndex);
    for (const char* p = c.typed; *p; ++p) Keys().PushTypedCode(static_cast<uint8_t>(*p));
    // All codes arrive in one frame and each is finished before the next: "ba" logs b as shortcut
    // and key before a is offered.
    EXPECT_EQ(c.events, Run("|")) << c.name;
    // The queue must be empty even where a shortcut took the code, or the next frame would deliver
    // it again.
    EXPECT_EQ(0u, Keys().GetTypedCodeCount()) << c.name;
  }
}

}  // namespace
}  // namespace qlgui
