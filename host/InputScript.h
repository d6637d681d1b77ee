// The headless game's input script: one timed event a line, "TIME EVENT ARGS",
// time in milliseconds, '#' starting a comment; points are in 1024 x 768 design
// coordinates (the session converts them). Parsed into events in time order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "WindowMessages.h"

namespace qlhost {

enum class ScriptEventKind {
  MouseMove,    // x y
  ButtonDown,   // x y (button)
  ButtonUp,     // x y (button)
  DoubleClick,  // x y (button)
  KeyDown,      // virtual key
  KeyUp,        // virtual key
  Key,          // virtual key: down, its character, up
  Char,         // character code
  Text,         // characters, one character message each
  SetCursor,    // hit-test code
  Message,      // any message: number, WPARAM, LPARAM
  Close,        // the window is closed
  Snapshot,     // PNG of the presented image after the frame
};

struct ScriptEvent {
  uint32_t timeMs = 0;
  ScriptEventKind kind = ScriptEventKind::Close;
  MouseButton button = MouseButton::Left;
  int32_t x = 0, y = 0;
  uint32_t code = 0;   // virtual key, character, hit-test code or message number
  uint32_t wParam = 0, lParam = 0;
  std::string text;    // snapshot name or the characters of a text event
  int line = 0;        // line of the script it came from
};

// One line: true with *event filled or *isEvent false for a blank or comment
// line; false with *error saying what is wrong.
bool ParseScriptLine(const std::string& line, ScriptEvent* event, bool* isEvent, std::string* error);

// A whole script; events in file order, which must not go back in time.
// Errors name their line ("line 3: ...").
bool ParseScript(const std::string& text, std::vector<ScriptEvent>* events, std::vector<std::string>* errors);

// Reads and parses a script file.
bool LoadScript(const std::string& path, std::vector<ScriptEvent>* events, std::vector<std::string>* errors);

}  // namespace qlhost
