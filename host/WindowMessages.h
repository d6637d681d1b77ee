// The window messages the game forwards to the library: our own constants with
// the system's values, the argument packing, and the translator that turns the
// game's mouse and key input into message sequences as the system delivers them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QuillmossLudora.h"

namespace qlhost {

enum : uint32_t {
  kWmClose = 0x0010,
  kWmSetCursor = 0x0020,
  kWmContextMenu = 0x007B,
  kWmKeyDown = 0x0100,
  kWmKeyUp = 0x0101,
  kWmChar = 0x0102,
  kWmSysKeyDown = 0x0104,
  kWmSysKeyUp = 0x0105,
  kWmSysChar = 0x0106,
  kWmMouseMove = 0x0200,
  kWmLButtonDown = 0x0201,
  kWmLButtonUp = 0x0202,
  kWmLButtonDblClk = 0x0203,
  kWmRButtonDown = 0x0204,
  kWmRButtonUp = 0x0205,
  kWmRButtonDblClk = 0x0206,
  kWmMButtonDown = 0x0207,
  kWmMButtonUp = 0x0208,
  kWmMButtonDblClk = 0x0209,
};

// Hit-test code of the client area (WM_SETCURSOR) and the mouse-message key flags.
constexpr uint16_t kHitClient = 1;
enum : uint32_t { kMkLButton = 0x01, kMkRButton = 0x02, kMkShift = 0x04, kMkControl = 0x08, kMkMButton = 0x10 };

// Virtual keys the translator itself looks at.
enum : uint32_t {
  kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12,
  kVkLShift = 0xA0, kVkRShift = 0xA1, kVkLControl = 0xA2, kVkRControl = 0xA3, kVkLMenu = 0xA4, kVkRMenu = 0xA5,
};

struct WindowMessage {
  uint32_t message = 0;
  QL_WPARAM wParam = 0;
  QL_LPARAM lParam = 0;
  bool operator==(const WindowMessage&) const = default;
};

// Two 16-bit halves into an LPARAM, zero-extended as the system's MAKELPARAM does.
QL_LPARAM PackLParam(int32_t low, int32_t high);

// The second argument of a key message: repeat count 1, scan code, extended
// flag (bit 24), context (bit 29: Alt down), previous state (30), transition (31).
QL_LPARAM PackKeyLParam(uint32_t scanCode, bool extended, bool altDown, bool wasDown, bool released);

// One key of the keyboard table: its script name, virtual key, scan code, and
// the characters it types without and with Shift (0: none).
struct KeyInfo {
  std::string name;
  uint32_t virtualKey;
  uint16_t scanCode;
  bool extended;
  char plain;
  char shifted;
};

// The key with this virtual key (left/right modifier keys included), or null.
const KeyInfo* FindKeyByCode(uint32_t virtualKey);
// The key with this script name ("escape", "a", "f1", "left" ...), any case, or null.
const KeyInfo* FindKeyByName(const std::string& name);

// The 8-bit characters (Windows-1252, the system's code page here) that a
// window receives for UTF-8 text; characters without one, and malformed
// bytes, give none.
std::vector<uint32_t> WindowsCharsOfUtf8(const std::string& text);

enum class MouseButton { Left, Right, Middle };

// Turns input into the messages a window receives: a pointer move sends the
// cursor message then the move; a button at a new position moves there first;
// a typed key sends down, its character, up. Modifier keys are tracked so
// mouse flags, Alt's system messages and Shift's characters come out right.
class InputTranslator {
 public:
  void MouseMove(int32_t x, int32_t y, std::vector<WindowMessage>* out);
  void ButtonDown(MouseButton button, int32_t x, int32_t y, std::vector<WindowMessage>* out);
  void ButtonUp(MouseButton button, int32_t x, int32_t y, std::vector<WindowMessage>* out);
  void DoubleClick(MouseButton button, int32_t x, int32_t y, std::vector<WindowMessage>* out);
  void KeyDown(uint32_t virtualKey, std::vector<WindowMessage>* out);
  void KeyUp(uint32_t virtualKey, std::vector<WindowMessage>* out);
  void TypeKey(uint32_t virtualKey, std::vector<WindowMessage>* out);  // down, character, up
  void Char(uint32_t code, std::vector<WindowMessage>* out);
  void SetCursor(uint16_t hitTest, std::vector<WindowMessage>* out);

  bool AltDown() const { return alt_ != 0; }
  bool ShiftDown() const { return shift_ != 0; }
  bool ControlDown() const { return control_ != 0; }

 private:
  QL_WPARAM MouseFlags() const;
  void MoveIfElsewhere(int32_t x, int32_t y, std::vector<WindowMessage>* out);
  void Button(MouseButton button, int kind, int32_t x, int32_t y, std::vector<WindowMessage>* out);
  // The character a key types with the current modifiers (0: none).
  uint32_t CharacterOf(const KeyInfo& key) const;

  int32_t x_ = -1, y_ = -1;
  bool positionKnown_ = false;
  uint32_t buttons_ = 0;  // MK_ flags of the buttons held
  int shift_ = 0, control_ = 0, alt_ = 0;  // bit 0 left, bit 1 right
  std::vector<uint32_t> keysDown_;
};

}  // namespace qlhost
