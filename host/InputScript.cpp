// Parser of the input script (see InputScript.h for the format).
#include "InputScript.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qlhost {
namespace {

// Turns script text into a list of timed events and a list of error messages. LoadScript reads a
// file and passes its text to ParseScript, which feeds it line by line to ParseScriptLine and
// checks that time never runs backwards. A line is split into words, its event name is looked up
// in kEvents, and the argument count is checked before any argument is read. Numbers go through
// ParseNumber with the range their field can hold. A bad line adds an error and parsing goes on,
// so one pass reports them all.
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    // '#' counts only at the start of a word: "a#b" stays one word, while "a #b" gives just "a".
    if (i >= line.size() || line[i] == '#') break;  // a comment runs to the end of the line
    const size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

// A decimal or 0x-hexadecimal integer within [low, high].
bool ParseNumber(const std::string& word, long long low, long long high, long long* value) {
  if (word.empty()) return false;
  // start is 1 after a minus sign and 0 otherwise, so it serves as both the sign flag and the
  // index of the first character after the sign.
  size_t start = word[0] == '-' ? 1 : 0;
  int base = 10;
  // At least one character must follow the prefix; a bare "0x" stays decimal and is then refused
  // at its 'x'. A leading zero does not mean octal: "010" is 10.
  if (word.size() > start + 2 && word[start] == '0' && (word[start + 1] == 'x' || word[start + 1] == 'X')) base = 16;
  const size_t digits = base == 16 ? start + 2 : start;
  if (digits >= word.size()) return false;
  // strtoll would accept leading spaces, a second sign or trailing letters, so each character is
  // checked first.
  for (size_t i = digits; i < word.size(); ++i)
    if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(word[i])) : std::isdigit(static_cast<unsigned char>(word[i]))))
      return false;
  // strtoll sets errno on overflow but never clears it, so an old ERANGE would reject a good
  // number.
  errno = 0;
  long long v = std::strtoll(word.c_str() + digits, nullptr, base);
  if (errno == ERANGE) return false;
  // The sign was left out of the conversion, so v is at most the largest long long and negating it
  // cannot overflow. "-0x10" becomes 16 here, then -16.
  if (start) v = -v;
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

// One row ties a script word to its kind. button matters only to the button and double-click
// kinds; the other rows carry Left as a filler.
struct EventName {
  const char* name;
  ScriptEventKind kind;
  MouseButton button;
};

constexpr EventName kEvents[] = {
    {"mousemove", ScriptEventKind::MouseMove, MouseButton::Left},
    {"lbuttondown", ScriptEventKind::ButtonDown, MouseButton::Left},
    {"lbuttonup", ScriptEventKind::ButtonUp, MouseButton::Left},
    {"lbuttondblclk", ScriptEventKind::DoubleClick, MouseButton::Left},
    {"rbuttondown", ScriptEventKind::ButtonDown, MouseButton::Right},
    {"rbuttonup", ScriptEventKind::ButtonUp, MouseButton::Right},
    {"rbuttondblclk", ScriptEventKind::DoubleClick, MouseButton::Right},
    {"mbuttondown", ScriptEventKind::ButtonDown, MouseButton::Middle},
    {"mbuttonup", ScriptEventKind::ButtonUp, MouseButton::Middle},
    {"mbuttondblclk", ScriptEventKind::DoubleClick, MouseButton::Middle},
    {"keydown", ScriptEventKind::KeyDown, MouseButton::Left},
    {"keyup", ScriptEventKind::KeyUp, MouseButton::Left},
    {"key", ScriptEventKind::Key, MouseButton::Left},
    {"char", ScriptEventKind::Char, MouseButton::Left},
    {"text", ScriptEventKind::Text, MouseButton::Left},
    {"setcursor", ScriptEventKind::SetCursor, MouseButton::Left},
    {"message", ScriptEventKind::Message, MouseButton::Left},
    {"close", ScriptEventKind::Close, MouseButton::Left},
    {"snapshot", ScriptEventKind::Snapshot, MouseButton::Left},
};

// Arguments each kind takes.
size_t ArgumentCount(ScriptEventKind kind) {
  switch (kind) {
    case ScriptEventKind::MouseMove:
    case ScriptEventKind::ButtonDown:
    case ScriptEventKind::ButtonUp:
    case ScriptEventKind::DoubleClick: return 2;
    case ScriptEventKind::Message: return 3;
    case ScriptEventKind::Close: return 0;
    // Keys, characters, text, hit-test codes and snapshot names are each a single word.
    default: return 1;
  }
}

// The name becomes part of a file path, so the allowed characters leave out separators and dots.
bool ValidSnapshotName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

}  // namespace

bool ParseScriptLine(const std::string& line, ScriptEvent* event, bool* isEvent, std::string* error) {
  const std::vector<std::string> words = SplitWords(line);
  *isEvent = false;
  if (words.empty()) return true;
  if (words.size() < 2) return Fail(error, "expected a time and an event");
  long long time = 0;
  // The upper limit keeps the time within the uint32_t it is stored in.
  if (!ParseNumber(words[0], 0, 0x7fffffff, &time)) return Fail(error, "bad time '" + words[0] + "'");
  const EventName* name = nullptr;
  for (const EventName& e : kEvents)
    if (words[1] == e.name) name = &e;
  if (!name) return Fail(error, "unknown event '" + words[1] + "'");
  // At least two words are present here, so the subtraction below cannot wrap. An exact match also
  // guarantees the words read later: "message" wants 3, so words[2] to words[4] exist.
  const size_t wanted = ArgumentCount(name->kind);
  if (words.size() - 2 != wanted)
    return Fail(error, std::string(name->name) + " takes " + std::to_string(wanted) + " argument" +
                           (wanted == 1 ? "" : "s"));

  // Filled locally and copied out at the end, so a failed line leaves the caller's event
  // untouched.
  ScriptEvent e;
  e.timeMs = static_cast<uint32_t>(time);
  e.kind = name->kind;
  e.button = name->button;
  long long value = 0;
  switch (e.kind) {
    case ScriptEventKind::MouseMove:
    case ScriptEventKind::ButtonDown:
    case ScriptEventKind::ButtonUp:
    case ScriptEventKind::DoubleClick: {
      // Positions travel as signed 16-bit halves of the message argument.
      long long x = 0, y = 0;
      if (!ParseNumber(words[2], -32768, 32767, &x) || !ParseNumber(words[3], -32768, 32767, &y))
        return Fail(error, "bad position '" + words[2] + " " + words[3] + "'");
      e.x = static_cast<int32_t>(x);
      e.y = static_cast<int32_t>(y);
      break;
    }
    case ScriptEventKind::KeyDown:
    case ScriptEventKind::KeyUp:
    case ScriptEventKind::Key: {
      // Key names are tried before numbers, so a word that is both is taken as the name.
      if (const KeyInfo* key = FindKeyByName(words[2])) e.code = key->virtualKey;
      else if (ParseNumber(words[2], 1, 254, &value)) e.code = static_cast<uint32_t>(value);
      else return Fail(error, "unknown key '" + words[2] + "'");
      break;
    }
    case ScriptEventKind::Char: {
      // One character stands for itself; anything longer is its code.
      if (words[2].size() == 1) e.code = static_cast<unsigned char>(words[2][0]);
      else if (ParseNumber(words[2], 0, 255, &value)) e.code = static_cast<uint32_t>(value);
      else return Fail(error, "bad character '" + words[2] + "'");
      break;
    }
    // The text is one word, so it cannot hold spaces; a space needs a char event with code 32.
    case ScriptEventKind::Text: e.text = words[2]; break;
    case ScriptEventKind::SetCursor:
      if (!ParseNumber(words[2], -32768, 65535, &value)) return Fail(error, "bad hit-test code '" + words[2] + "'");
      // Keeps the low 16 bits, so -1 and 65535 both become 0xffff.
      e.code = static_cast<uint32_t>(value) & 0xffffu;
      break;
    case ScriptEventKind::Message: {
      long long w = 0, l = 0;
      if (!ParseNumber(words[2], 0, 0xffff, &value)) return Fail(error, "bad message number '" + words[2] + "'");
      // The last argument may be written signed or unsigned: -1 and 0xffffffff are stored as the
      // same 32 bits.
      if (!ParseNumber(words[3], 0, 0xffffffffLL, &w) || !ParseNumber(words[4], -0x80000000LL, 0xffffffffLL, &l))
        return Fail(error, "bad message arguments '" + words[3] + " " + words[4] + "'");
      e.code = static_cast<uint32_t>(value);
      e.wParam = static_cast<uint32_t>(w);
      e.lParam = static_cast<uint32_t>(l);
      break;
    }
    case ScriptEventKind::Snapshot:
      if (!ValidSnapshotName(words[2]))
        return Fail(error, "bad snapshot name '" + words[2] + "' (letters, digits, '-' and '_')");
      e.text = words[2];
      break;
    case ScriptEventKind::Close: break;
  }
  *event = e;
  *isEvent = true;
  return true;
}

bool ParseScript(const std::string& text, std::vector<ScriptEvent>* events, std::vector<std::string>* errors) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  uint32_t lastTime = 0;
  // The caller's list may already hold errors; only those added by this call decide the result.
  const size_t errorsBefore = errors->size();
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ScriptEvent event;
    bool isEvent = false;
    std::string error;
    if (!ParseScriptLine(line, &event, &isEvent, &error)) {
      errors->push_back("line " + std::to_string(number) + ": " + error);
      continue;
    }
    if (!isEvent) continue;
    // Equal times pass and keep file order. lastTime moves only on accepted events: after 100, a
    // line at 50 is refused, and one at 80 is still compared with 100.
    if (event.timeMs < lastTime) {
      errors->push_back("line " + std::to_string(number) + ": time " + std::to_string(event.timeMs) +
                        " goes back before " + std::to_string(lastTime));
      continue;
    }
    lastTime = event.timeMs;
    // ParseScriptLine sees a single line and cannot know its number, so it is filled in here.
    event.line = number;
    events->push_back(event);
  }
  // False does not mean an empty list: the good lines have still been added to events.
  return errors->size() == errorsBefore;
}

bool LoadScript(const std::string& path, std::vector<ScriptEvent>* events, std::vector<std::string>* errors) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errors->push_back("cannot read " + path);
    return false;
  }
  std::ostringstream text;
  // An empty file inserts nothing, and the empty text then parses as a valid script with no
  // events.
  text << in.rdbuf();
  return ParseScript(text.str(), events, errors);
}

}  // namespace qlhost
