// The input script parser on tables of good and bad lines.
#include <gtest/gtest.h>

#include "InputScript.h"

namespace qlhost {
namespace {

// Runs script text through ParseScriptLine and ParseScript and compares the events and error texts
// that come back. A line has three outcomes: an event, a valid line without one, or a failure with
// a message. The whole-script parser adds line numbers and the rule that time may not go back.
// Each GoodLine row lists the expected value of the event's fields, including those its command
// doesn't set, which must keep their defaults.
struct GoodLine {
  const char* line;
  uint32_t time;
  ScriptEventKind kind;
  MouseButton button;
  int32_t x, y;
  uint32_t code, wParam, lParam;
  const char* text;
};

TEST(InputScript, GoodLinesGiveTheirEvents) {
  // Several rows pin down how numbers are read. A time may be hexadecimal, so 0x10 is 16; "char 7"
  // is the character '7' while "char 0x07" is code 7; and a message argument of -1 becomes
  // 0xFFFFFFFF. Keys may be given by number or by name in any case.
  const GoodLine cases[] = {
      {"100 mousemove 512 384", 100, ScriptEventKind::MouseMove, MouseButton::Left, 512, 384, 0, 0, 0, ""},
      {"  0x10\tmousemove -5 -32768  # above the client", 16, ScriptEventKind::MouseMove, MouseButton::Left, -5, -32768, 0, 0, 0, ""},
      {"250 lbuttondown 512 384", 250, ScriptEventKind::ButtonDown, MouseButton::Left, 512, 384, 0, 0, 0, ""},
      {"251 rbuttonup 1 2", 251, ScriptEventKind::ButtonUp, MouseButton::Right, 1, 2, 0, 0, 0, ""},
      {"252 mbuttondblclk 3 4", 252, ScriptEventKind::DoubleClick, MouseButton::Middle, 3, 4, 0, 0, 0, ""},
      {"900 key 0x1B", 900, ScriptEventKind::Key, MouseButton::Left, 0, 0, 0x1B, 0, 0, ""},
      {"900 key Escape", 900, ScriptEventKind::Key, MouseButton::Left, 0, 0, 0x1B, 0, 0, ""},
      {"901 keydown rctrl", 901, ScriptEventKind::KeyDown, MouseButton::Left, 0, 0, 0xA3, 0, 0, ""},
      {"902 keyup q", 902, ScriptEventKind::KeyUp, MouseButton::Left, 0, 0, 'Q', 0, 0, ""},
      {"903 char a", 903, ScriptEventKind::Char, MouseButton::Left, 0, 0, 'a', 0, 0, ""},
      {"903 char 7", 903, ScriptEventKind::Char, MouseButton::Left, 0, 0, '7', 0, 0, ""},
      {"903 char 0x07", 903, ScriptEventKind::Char, MouseButton::Left, 0, 0, 7, 0, 0, ""},
      {"904 text Hello", 904, ScriptEventKind::Text, MouseButton::Left, 0, 0, 0, 0, 0, "Hello"},
      {"905 setcursor 2", 905, ScriptEventKind::SetCursor, MouseButton::Left, 0, 0, 2, 0, 0, ""},
      {"906 message 0x7B 0 0xFFFFFFFF", 906, ScriptEventKind::Message, MouseButton::Left, 0, 0, 0x7B, 0, 0xFFFFFFFFu, ""},
      {"907 message 256 27 -1", 907, ScriptEventKind::Message, MouseButton::Left, 0, 0, 256, 27, 0xFFFFFFFFu, ""},
      {"1000 snapshot name_2-b", 1000, ScriptEventKind::Snapshot, MouseButton::Left, 0, 0, 0, 0, 0, "name_2-b"},
      {"1200 close", 1200, ScriptEventKind::Close, MouseButton::Left, 0, 0, 0, 0, 0, ""},
  };
  for (const GoodLine& c : cases) {
    SCOPED_TRACE(c.line);
    // A new event for each row, so a value left from the row before can't hide a field the parser
    // failed to set.
    ScriptEvent e;
    bool isEvent = false;
    std::string error;
    // Stops the test on failure, since the fields compared below mean nothing for a line that did
    // not parse.
    ASSERT_TRUE(ParseScriptLine(c.line, &e, &isEvent, &error)) << error;
    ASSERT_TRUE(isEvent);
    EXPECT_EQ(e.timeMs, c.time);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.button, c.button);
    EXPECT_EQ(e.x, c.x);
    EXPECT_EQ(e.y, c.y);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.wParam, c.wParam);
    EXPECT_EQ(e.lParam, c.lParam);
    EXPECT_EQ(e.text, c.text);
  }
}

TEST(InputScript, BlankAndCommentLinesAreNoEvents) {
  for (const char* line : {"", "   ", "# a comment", "\t  # indented comment"}) {
    SCOPED_TRACE(line);
    ScriptEvent e;
    // Starts as true so that the test proves the parser clears it.
    bool isEvent = true;
    std::string error;
    EXPECT_TRUE(ParseScriptLine(line, &e, &isEvent, &error));
    EXPECT_FALSE(isEvent);
  }
}

TEST(InputScript, BadLinesSayWhatIsWrong) {
  // The rows sit near the limits: 2147483648 is one past the largest signed 32-bit value, 40000
  // doesn't fit a signed 16-bit coordinate, and 256 is one past an 8-bit character. Event names,
  // unlike key names, must match in case. Snapshot names become file names, so paths and dots are
  // refused.
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"100", "expected a time and an event"},
      {"mousemove 1 2", "bad time 'mousemove'"},
      {"-5 close", "bad time '-5'"},
      {"2147483648 close", "bad time"},
      {"99999999999999999999 close", "bad time"},
      {"10 jump", "unknown event 'jump'"},
      {"10 mousemove 1", "mousemove takes 2 arguments"},
      {"10 mousemove 1 2 3", "mousemove takes 2 arguments"},
      {"10 close now", "close takes 0 arguments"},
      {"10 key", "key takes 1 argument"},
      {"10 mousemove 40000 2", "bad position"},
      {"10 mousemove 0x 2", "bad position"},
      {"10 mousemove 1 2x", "bad position"},
      {"10 key nosuchkey", "unknown key 'nosuchkey'"},
      {"10 key 0x00", "unknown key '0x00'"},
      {"10 key 255", "unknown key '255'"},
      {"10 char 256", "bad character '256'"},
      {"10 char ab", "bad character 'ab'"},
      {"10 setcursor x", "bad hit-test code"},
      {"10 message 0x10000 0 0", "bad message number"},
      {"10 message 16 x 0", "bad message arguments"},
      {"10 snapshot ../escape", "bad snapshot name"},
      {"10 snapshot a.png", "bad snapshot name"},
      {"10 MouseMove 1 2", "unknown event 'MouseMove'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ScriptEvent e;
    bool isEvent = false;
    std::string error;
    EXPECT_FALSE(ParseScriptLine(c.line, &e, &isEvent, &error));
    // The expected text needs to be only a part of the message, so some rows leave out the
    // offending word.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(InputScript, WholeScriptKeepsOrderAndNamesBadLines) {
  std::vector<ScriptEvent> events;
  std::vector<std::string> errors;
  // Mixes both line endings, an empty line and a last line without an ending. Two events at time
  // 10 are accepted, as equal times don't go back.
  EXPECT_TRUE(ParseScript("# start\r\n0 mousemove 1 2\r\n\n10 close\n10 snapshot x", &events, &errors));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].line, 2);
  EXPECT_EQ(events[1].kind, ScriptEventKind::Close);
  EXPECT_EQ(events[2].text, "x");
  EXPECT_TRUE(errors.empty());

  events.clear();
  // A bad line is reported and skipped, and parsing goes on. The event at 40 is dropped for coming
  // after 50 and the unknown one at 60 for its name, which leaves those at 50 and 70.
  EXPECT_FALSE(ParseScript("50 close\n40 close\n60 fly\n70 close\n", &events, &errors));
  // Must hold before the messages are read by index.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "line 2: time 40 goes back before 50");
  EXPECT_EQ(errors[1], "line 3: unknown event 'fly'");
  EXPECT_EQ(events.size(), 2u);
}

}  // namespace
}  // namespace qlhost
