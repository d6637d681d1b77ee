// Window messages of a running session into the input records: buttons, keys,
// characters, the pointer position, the cursor message and the close message;
// the game window they name; the frame's cursor tracking; and scripted message
// sequences read back the way the screen reads them each frame.
#include <string>
#include <vector>

#include "core/ModuleGlobals.h"
#include "gui/input/FrameInputDispatcher.h"
#include "gui/input/KeyboardState.h"
#include "gui/input/MouseState.h"
#include "menu/WindowMessageIds.h"
#include "platform/Platform.h"
#include "tests/menu/MenuTestSupport.h"

namespace qlmenu {
namespace {

// Sends window messages through the exported handler into a session whose flags are set by hand,
// on a simulated desktop, and checks what they leave in the mouse and keyboard records, the
// recorded game window and the system cursor. The later tests read those records as a frame does,
// through the input dispatcher, or call the cursor tracking directly. The records are global and
// outlive a table row, so the loops clear what the next row depends on, and reading typed codes
// empties their queue.
void* Handle(uintptr_t value) { return reinterpret_cast<void*>(value); }
// The handles are invented numbers and are only compared. What makes this one a window is that
// SetUp adds it to the test desktop; 0xbad0 in the tables below is never added.
void* const kGameWindow = Handle(0x1000);
void* const kOtherWindow = Handle(0x2000);

// A key message's second parameter: scan code, extended flag.
QL_LPARAM KeyParam(uint32_t scan, bool extended = false) {
  // The scan code starts at bit 16, the extended flag is bit 24 and the low word is a repeat count
  // of 1. KeyParam(0x4b, true) gives 0x014b0001, and the keyboard record keeps that key under
  // index 0x14b, which is the scan code plus 256.
  return static_cast<QL_LPARAM>((scan << 16) | (extended ? 1u << 24 : 0u) | 1u);
}
// x goes into the low word and y into the high word. The masks let a negative y be written as its
// 16-bit pattern: PointParam(100, 0xfffd) is 0xfffd0064, with y at -3.
QL_LPARAM PointParam(uint32_t x, uint32_t y) { return static_cast<QL_LPARAM>(((y & 0xffff) << 16) | (x & 0xffff)); }

// Pops until 0, which means that the queue is empty. The codes are gone afterwards, so a test that
// needs them twice must keep the returned vector.
std::vector<int> TypedCodes() {
  std::vector<int> codes;
  ql::CKeyboardState& keys = ql::GetKeyboardStateInstance();
  for (uint8_t c = keys.PopTypedCode(); c != 0; c = keys.PopTypedCode()) codes.push_back(c);
  return codes;
}

// A running session (entered by hand: sessions do not become active by
// themselves yet) in a 1280 x 720 window on a desktop of the test's own.
class WindowMessageTest : public MenuApiTest {
 protected:
  // The base class runs first, so the session flags and sizes set here are laid over its set-up.
  void SetUp() override {
    MenuApiTest::SetUp();
    desktop_.arrowCursor = Handle(0xa770);
    desktop_.AddWindow(kOtherWindow, 0, 0, 200, 200);  // in front of the game window's corner
    desktop_.AddWindow(kGameWindow, 100, 50, 1280, 720);
    // Screen position (500, 350) is (400, 300) inside the game window, so a wrong choice between
    // screen and client coordinates shows in both x and y.
    desktop_.cursorX = 100 + 400;
    desktop_.cursorY = 50 + 300;
    qlp::SetTestDesktop(&desktop_);
    State().Initialised = State().InSession = State().Active = true;
    State().MenuWidth = 1280;
    State().MenuHeight = 720;
    // Menu x is client x minus 160. With the same margin on the right, the 1280 columns of the
    // window leave menu columns 0 to 959.
    State().OffsetX = 160;
  }
  void TearDown() override {
    // The desktop is a member of the fixture and the platform layer holds only its address, so it
    // must be taken out before the fixture is destroyed.
    qlp::SetTestDesktop(nullptr);
    MenuApiTest::TearDown();
  }

  // Returns whether the menu consumed the message. A false result does not mean that the message
  // had no effect: the first message starts the tracking even when it is not consumed.
  bool Send(uint32_t message, QL_WPARAM wParam = 0, QL_LPARAM lParam = 0, void* window = kGameWindow) {
    return qldll_HandleWindowsMessage(window, message, wParam, lParam);
  }
  ql::CMouseState& Mouse() { return ql::GetMouseState(); }
  ql::CKeyboardState& Keys() { return ql::GetKeyboardStateInstance(); }

  qlp::TestDesktop desktop_;
};

TEST_F(WindowMessageTest, MessagesIntoTheInputRecords) {
  struct Case {
    const char* name;
    uint32_t message;
    QL_WPARAM wParam;
    QL_LPARAM lParam;
    // A bit mask of the buttons held beforehand: 1 left, 2 right, 4 middle. Releasing the right
    // button from 7 leaves 5, which shows that the other buttons keep their state.
    uint32_t downBefore;
    bool consumed;
    // Double clicks use the same bits as the buttons. A double-click message sets both masks,
    // since it also stands for the second press.
    uint32_t down, doubleClicks;
    std::vector<int> typed;
    uint32_t keyIndexDown;  // 0: none
  } cases[] = {
      {"left down", ql::kWmLButtonDown, 1, 0, 0, true, 1, 0, {}, 0},
      {"left up", ql::kWmLButtonUp, 0, 0, 3, true, 2, 0, {}, 0},
      {"left double click", ql::kWmLButtonDblClk, 1, 0, 0, true, 1, 1, {}, 0},
      {"right down", ql::kWmRButtonDown, 2, 0, 1, true, 3, 0, {}, 0},
      {"right up", ql::kWmRButtonUp, 0, 0, 7, true, 5, 0, {}, 0},
      {"right double click", ql::kWmRButtonDblClk, 2, 0, 0, true, 2, 2, {}, 0},
      {"middle down", ql::kWmMButtonDown, 16, 0, 0, true, 4, 0, {}, 0},
      {"middle up", ql::kWmMButtonUp, 0, 0, 4, true, 0, 0, {}, 0},
      {"middle double click", ql::kWmMButtonDblClk, 16, 0, 0, true, 4, 4, {}, 0},
      {"arrow key", ql::kWmKeyDown, 0x25, KeyParam(0x4b, true), 0, true, 0, 0, {11}, 0x14b},
      {"letter key: no code, but down", ql::kWmKeyDown, 'A', KeyParam(0x1e), 0, true, 0, 0, {}, 0x1e},
      {"right Ctrl is extended", ql::kWmKeyDown, 0x11, KeyParam(0x1d, true), 0, true, 0, 0, {}, 285},
      {"system key F10", ql::kWmSysKeyDown, 0x79, KeyParam(0x44), 0, true, 0, 0, {25}, 0x44},
      {"F12: no code", ql::kWmKeyDown, 0x7b, KeyParam(0x58), 0, true, 0, 0, {}, 0x58},
      {"character", ql::kWmChar, 'a', KeyParam(0x1e), 0, true, 0, 0, {'a'}, 0},
      {"character: low byte only", ql::kWmChar, 0x1e9, 0, 0, true, 0, 0, {0xe9}, 0},
      {"character zero is no code", ql::kWmChar, 0x100, 0, 0, true, 0, 0, {}, 0},
      {"system character", ql::kWmSysChar, 'f', 0, 0, true, 0, 0, {'f'}, 0},
      {"context menu", ql::kWmContextMenu, 0, 0, 0, true, 0, 0, {18}, 0},
      {"wheel is not taken", ql::kWmMouseWheel, 120u << 16, 0, 0, false, 0, 0, {}, 0},
      {"other messages are not taken", 0x0400, 1, 2, 1, false, 1, 0, {}, 0},
  };
  for (const Case& c : cases) {
    Mouse().Clear();
    Keys().ClearAll();
    // Puts the starting buttons into the record directly, so the row tests one message and not a
    // sequence.
    Mouse().PressButtons(c.downBefore);
    EXPECT_EQ(c.consumed, Send(c.message, c.wParam, c.lParam)) << c.name;
    EXPECT_EQ(c.down, Mouse().GetButtonsDown()) << c.name;
    EXPECT_EQ(c.doubleClicks, Mouse().GetDoubleClicks()) << c.name;
    // Also empties the queue before the key-up message below is sent.
    EXPECT_EQ(c.typed, TypedCodes()) << c.name;
    if (c.keyIndexDown) {
      EXPECT_TRUE(Keys().IsKeyDown(c.keyIndexDown)) << c.name;
      // A system key is released by the system variant of the message. The same second parameter
      // is sent again because its scan code and extended flag select the key to release.
      const bool upConsumed = Send(c.message == ql::kWmSysKeyDown ? ql::kWmSysKeyUp : ql::kWmKeyUp, c.wParam,
                                   c.lParam);
      EXPECT_TRUE(upConsumed) << c.name;
      EXPECT_FALSE(Keys().IsKeyDown(c.keyIndexDown)) << c.name;
    }
  }
}

// The handler widens the two coordinates differently: the high word 0xfffd becomes y = -3, while
// the low word 0xffff stays 65535 and gives x = 65375 after the margin is taken off.
TEST_F(WindowMessageTest, PointerMovesKeepTheSignOfYOnly) {
  Send(ql::kWmMouseMove);  // the first message: tracking starts
  struct Case {
    QL_LPARAM lParam;
    int32_t x, y;
  } cases[] = {
      {PointParam(170, 40), 10, 40},
      {PointParam(100, 0xfffd), -60, -3},       // y above the client area keeps its sign
      {PointParam(0xffff, 0), 65535 - 160, 0},  // x does not
      {PointParam(1439, 719), 1279, 719},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Send(ql::kWmMouseMove, 0, c.lParam));
    EXPECT_EQ(c.x, Mouse().GetX()) << std::hex << c.lParam;
    EXPECT_EQ(c.y, Mouse().GetY()) << std::hex << c.lParam;
  }
  // Following the pointer must only read positions; moving the system cursor in response would be
  // counted here.
  EXPECT_EQ(0, desktop_.cursorMoves);
}

TEST_F(WindowMessageTest, FirstMessageStartsTrackingFromTheCursor) {
  struct Case {
    const char* name;
    void* window;
    int32_t x, y;  // the pointer afterwards, in menu coordinates
  } cases[] = {
      {"the game window", kGameWindow, 400 - 160, 300},
      {"no window: the screen position", nullptr, 500 - 160, 350},
      {"a handle that is no window: the screen position", Handle(0xbad0), 500 - 160, 350},
  };
  for (const Case& c : cases) {
    // Puts the session back to the point before its first message, so each row starts the tracking
    // anew.
    State().MouseTracking = false;
    Mouse().Clear();
    // The message is one that the menu does not take, so the tracking must start before the
    // message is sorted by its kind.
    EXPECT_FALSE(Send(0x0400, 0, 0, c.window)) << c.name;
    EXPECT_TRUE(State().MouseTracking) << c.name;
    // With the game window, screen x 500 becomes client x 400 and menu x 240. Without a usable
    // window the screen position counts as the client position, giving 340.
    EXPECT_EQ(c.x, Mouse().GetX()) << c.name;
    EXPECT_EQ(c.y, Mouse().GetY()) << c.name;
    // The handle is recorded as it came, even when it is null or names no window.
    EXPECT_EQ(c.window, ql::GetModuleGlobals().m_GameWindow) << c.name;
    // Later messages leave the position to the moves.
    desktop_.cursorX += 7;
    // The cursor has moved by 7 pixels, so reading it again would change x; the check expects the
    // old value.
    Send(0x0400, 0, 0, c.window);
    EXPECT_EQ(c.x, Mouse().GetX()) << c.name;
    desktop_.cursorX -= 7;
  }
}

TEST_F(WindowMessageTest, EveryMessageRecordsItsWindow) {
  // The list ends with the game window so that the check after the loop can tell a kept handle
  // from a newly recorded one.
  const std::vector<void*> windows = {kGameWindow, nullptr, Handle(0xbad0), kGameWindow};
  for (void* window : windows) {
    Send(ql::kWmLButtonDown, 0, 0, window);
    EXPECT_EQ(window, ql::GetModuleGlobals().m_GameWindow);
  }
  // Not while no session runs.
  State().Active = false;
  // Uses a handle not recorded so far; were it stored while the session is inactive, the next
  // check would see it.
  Send(ql::kWmLButtonDown, 0, 0, kOtherWindow);
  EXPECT_EQ(kGameWindow, ql::GetModuleGlobals().m_GameWindow);
}

TEST_F(WindowMessageTest, CursorMessageOnlyForTheClientArea) {
  // The sequence pointer is an invented address, so nothing reached from this test may dereference
  // it.
  Mouse().SetPointerSequence(reinterpret_cast<ql::CSequence*>(0x50), 1, true, false);
  Mouse().SetPointerActive(true);
  desktop_.cursor = Handle(0xc0);
  // Taken as a starting value, because only the calls made by the next message matter.
  const int sets = desktop_.cursorSets;
  EXPECT_FALSE(Send(ql::kWmSetCursor, 0, 2));  // the caption
  EXPECT_EQ(Handle(0xc0), desktop_.cursor);
  // The count also catches a call that sets the same cursor again, which the handle alone would
  // not show.
  EXPECT_EQ(sets, desktop_.cursorSets);
  // The hit-test code is only the low word. The non-zero high word makes a comparison of the whole
  // parameter fail.
  EXPECT_TRUE(Send(ql::kWmSetCursor, 0, static_cast<QL_LPARAM>(0x02000000 | ql::kHitTestClient)));
  EXPECT_EQ(nullptr, desktop_.cursor);  // the menu draws its own pointer
}

TEST_F(WindowMessageTest, CloseEndsTheSession) {
  struct Case {
    int32_t debugMode;
    // Every mode ends the session; the mode only decides whether the game still gets to see the
    // close message. Of the four values tried, 3 alone keeps it from the game.
    bool consumed;
  } cases[] = {{0, false}, {1, false}, {3, true}, {4, false}};
  for (const Case& c : cases) {
    // The previous row closed the session, so it has to be made active again.
    State().Active = true;
    State().DebugMode = c.debugMode;
    EXPECT_EQ(c.consumed, Send(ql::kWmClose)) << c.debugMode;
    EXPECT_FALSE(State().Active) << c.debugMode;
    // Later messages are the game's and change nothing.
    Mouse().Clear();
    EXPECT_FALSE(Send(ql::kWmLButtonDown)) << c.debugMode;
    EXPECT_FALSE(Send(ql::kWmChar, 'a')) << c.debugMode;
    EXPECT_EQ(0u, Mouse().GetButtonsDown()) << c.debugMode;
    EXPECT_EQ(std::vector<int>{}, TypedCodes()) << c.debugMode;
  }
  // Completion hands the pointer back to the system.
  EXPECT_TRUE(qldll_IsTheMenuSessionComplete());
  // No pointer is drawn by the menu any more, so the system cursor must be asked for or the game
  // would be left without one.
  EXPECT_FALSE(Mouse().IsPointerActive());
  EXPECT_TRUE(Mouse().IsSystemCursorWanted());
}

TEST_F(WindowMessageTest, TenCharactersBetweenFramesDeliverTheLastNine) {
  // Sends 'a' to 'j' with no read in between. The queue holds nine codes and gives up the oldest,
  // so 'a' is lost and the newest character is kept.
  for (char c = 'a'; c < 'a' + 10; ++c) Send(ql::kWmChar, static_cast<QL_WPARAM>(c));
  EXPECT_EQ((std::vector<int>{'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}), TypedCodes());
}

TEST_F(WindowMessageTest, InsertAndDeleteWithModifiers) {
  struct Case {
    const char* name;
    std::vector<std::pair<QL_WPARAM, uint32_t>> held;  // virtual key, scan code (256 + scan: extended)
    QL_WPARAM key;
    // The typed code is the same with and without modifiers, 16 for Insert and 17 for Delete. The
    // action is worked out when the code is read, from the keys that are down at that moment.
    int code;
    ql::ClipboardKeyAction action;
  } cases[] = {
      {"Insert", {}, 0x2d, 16, ql::ClipboardKeyAction::None},
      {"Shift+Insert", {{0x10, 42}}, 0x2d, 16, ql::ClipboardKeyAction::Paste},
      {"right Shift+Insert", {{0x10, 54}}, 0x2d, 16, ql::ClipboardKeyAction::Paste},
      {"Ctrl+Insert", {{0x11, 29}}, 0x2d, 16, ql::ClipboardKeyAction::Copy},
      {"right Ctrl+Insert", {{0x11, 256 + 29}}, 0x2d, 16, ql::ClipboardKeyAction::Copy},
      {"Delete", {}, 0x2e, 17, ql::ClipboardKeyAction::Delete},
      {"Shift+Delete", {{0x10, 42}}, 0x2e, 17, ql::ClipboardKeyAction::Cut},
  };
  for (const Case& c : cases) {
    // Releases the modifiers of the previous row, which would otherwise change the action of this
    // one.
    Keys().ClearAll();
    // Splits the index back into scan code and extended flag: 256 + 29 becomes scan code 29 with
    // the flag set. The modifiers must leave no typed code, since exactly one code is expected
    // below.
    for (const auto& [key, index] : c.held) Send(ql::kWmKeyDown, key, KeyParam(index & 0xff, index > 255));
    // The Delete rows send the same scan code as the Insert rows, so their code 17 can only come
    // from the virtual key.
    EXPECT_TRUE(Send(ql::kWmKeyDown, c.key, KeyParam(0x52, true))) << c.name;
    const std::vector<int> typed = TypedCodes();
    // Stops the test on a wrong count, because the next line reads the first element.
    ASSERT_EQ(std::vector<int>{c.code}, typed) << c.name;
    EXPECT_EQ(c.action, ql::GetClipboardKeyAction(static_cast<uint8_t>(typed[0]), Keys())) << c.name;
  }
}

// The frame's reading of what the messages left: the screen's part of the work.
class FrameReader : public ql::CFrameInputTarget {
 public:
  // Collects the calls in the order they arrive, with a bar after each frame, so one string
  // comparison covers both the events and the frame they fall in.
  std::string events;
  bool FrameDoubleClick(int32_t button, int32_t, int32_t, bool*) override {
    events += "dbl ";
    return false;
  }
  void FramePress(int32_t button, int32_t x, int32_t y) override {
    events += "press@" + std::to_string(x) + "," + std::to_string(y) + " ";
  }
  bool FrameWindowContains(ql::CJWindow*, int32_t, int32_t) override { return false; }
  // Repeats leave no mark, so the expected string says nothing about them.
  void FrameRepeat(ql::CJWindow*, int32_t, int32_t, int32_t) override {}
  void FrameRelease(int32_t, int32_t, int32_t) override { events += "release "; }
  bool FrameShortcut(uint8_t code) override {
    events += std::string("alt-") + static_cast<char>(code) + " ";
    // Takes only 'o'. Any other code is declined, and the dispatcher then offers it to FrameKey as
    // an ordinary key.
    return code == 'o';
  }
  void FrameKey(uint8_t code) override { events += std::string("key-") + static_cast<char>(code) + " "; }
};

TEST_F(WindowMessageTest, ScriptedMessagesReadFrameByFrame) {
  ql::CFrameInputDispatcher dispatcher;
  FrameReader reader;
  auto frame = [&] {
    dispatcher.DispatchButtons(Mouse(), qlp::TickCount(), reader);
    dispatcher.DispatchTypedCodes(Keys(), reader);
    reader.events += "| ";
  };
  // Menu x is 200 - 160 = 40, the position that the press must report.
  Send(ql::kWmMouseMove, 0, PointParam(200, 100));
  Send(ql::kWmLButtonDown);
  frame();
  Send(ql::kWmLButtonUp);
  frame();
  // The second click of a double click, released before the next frame.
  Send(ql::kWmLButtonDblClk);
  // The button is already up when the frame reads the record, yet the double click must still be
  // delivered, and without a release event.
  Send(ql::kWmLButtonUp);
  frame();
  // A frame without new messages must stay empty, which shows that the double click was delivered
  // once only.
  frame();
  // Alt+O, then Alt+X that no shortcut takes, then Alt released.
  Send(ql::kWmSysKeyDown, 0x12, KeyParam(0x38));
  Send(ql::kWmSysChar, 'o');
  Send(ql::kWmSysChar, 'x');
  frame();
  // Once Alt is up, the same letter must go straight to FrameKey without being offered as a
  // shortcut.
  Send(ql::kWmSysKeyUp, 0x12, KeyParam(0x38));
  Send(ql::kWmChar, 'o');
  frame();
  EXPECT_EQ("press@40,100 | release | dbl | | alt-o alt-x key-x | key-o | ", reader.events);
  EXPECT_EQ(0u, Mouse().GetButtonsDown());
}

TEST_F(WindowMessageTest, FrameCursorTracking) {
  struct Case {
    const char* name;
    void* gameWindow;
    int32_t cursorX, cursorY;  // on the screen
    bool inside;
    int32_t x, y;  // pointer afterwards (menu coordinates), when inside
  } cases[] = {
      {"in the menu area", kGameWindow, 100 + 160, 50 + 10, true, 0, 10},
      {"last column of the menu", kGameWindow, 100 + 1279 - 160, 50 + 719, true, 959, 719},
      {"in the left margin", kGameWindow, 100 + 159, 50 + 10, false, 0, 0},
      {"in the right margin", kGameWindow, 100 + 1280 - 160, 50 + 10, false, 0, 0},
      {"over another window", kGameWindow, 150, 60, false, 0, 0},
      {"outside every window", kGameWindow, 5000, 60, false, 0, 0},
      {"no game window: the screen position", nullptr, 150, 60, true, 150 - 160, 60},
      {"a handle that is no window: the screen position", Handle(0xbad0), 700, 60, true, 700 - 160, 60},
  };
  // Without this flag the tracking does nothing, as the end of the test shows.
  State().MouseTracking = true;
  for (const Case& c : cases) {
    Mouse().Clear();
    // Set directly, since no message is sent here that would record the window.
    ql::GetModuleGlobals().m_GameWindow = c.gameWindow;
    desktop_.cursorX = c.cursorX;
    desktop_.cursorY = c.cursorY;
    // The last menu column is screen x 1219, client x 1119 and menu x 959; one pixel further is
    // menu x 960 and outside. Without a usable window the margins are not checked: screen x 150
    // gives menu x -10 and still counts as inside.
    ql::TrackMenuCursor();
    EXPECT_EQ(c.inside, Mouse().IsPointerActive()) << c.name;
    // Exactly one of the two pointers is in charge after each call: the menu's own inside the
    // area, the system's outside it.
    EXPECT_EQ(!c.inside, Mouse().IsSystemCursorWanted()) << c.name;
    if (c.inside) {
      EXPECT_EQ(c.x, Mouse().GetX()) << c.name;
      EXPECT_EQ(c.y, Mouse().GetY()) << c.name;
    }
  }
  // Nothing before the session's first message.
  State().MouseTracking = false;
  Mouse().Clear();
  // With tracking on, a null window counts as inside, as in the table. That neither flag is set
  // below therefore comes from the tracking flag and not from the position.
  ql::GetModuleGlobals().m_GameWindow = nullptr;
  ql::TrackMenuCursor();
  EXPECT_FALSE(Mouse().IsPointerActive());
  EXPECT_FALSE(Mouse().IsSystemCursorWanted());
}

}  // namespace
}  // namespace qlmenu
