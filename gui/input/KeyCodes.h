// The toolkit's one-byte key codes, the virtual-key numbers of the game's key
// messages, the scan-code indexes of the modifier keys, and the clipboard keys.
// Read by the keyboard state, the screen's key routing and the window controls.
#pragma once

#include <cstdint>

namespace ql {

// Key codes; 0 is no code. Codes below 32 come from key-down messages through
// CKeyboardState::TranslateVirtualKey, or are the control characters that
// Ctrl+letter and plain Tab, Enter, Esc and Backspace type. From 32 on: typed
// characters (48 to 57 are also Ctrl+digit from the key).
enum : uint8_t {
  kKeyNone = 0,
  kKeyF5 = 2,
  kKeyCtrlC = 3,
  kKeyCtrlD = 4,
  kKeyHome = 5,
  kKeyUp = 6,
  kKeyPageUp = 7,
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyDown = 10,
  kKeyLeft = 11,
  kKeyRight = 12,
  kKeyEnter = 13,
  kKeyEnd = 14,
  kKeyPageDown = 15,
  kKeyInsert = 16,
  kKeyDelete = 17,
  kKeyContextMenu = 18,
  kKeyF1 = 19,
  kKeyF4 = 20,
  kKeyF7 = 21,
  kKeyCtrlV = 22,
  kKeyF8 = 23,
  kKeyCtrlX = 24,
  kKeyF10 = 25,
  kKeyF11 = 26,
  kKeyEscape = 27,
  kKeyF6 = 28,
  kKeyF9 = 29,
  kKeySpace = 32,
};

// Virtual-key numbers of the key messages (the system's own numbering).
enum : uint32_t {
  kVirtualKeyTab = 0x09,
  kVirtualKeyPrior = 0x21,
  kVirtualKeyNext = 0x22,
  kVirtualKeyEnd = 0x23,
  kVirtualKeyHome = 0x24,
  kVirtualKeyLeft = 0x25,
  kVirtualKeyUp = 0x26,
  kVirtualKeyRight = 0x27,
  kVirtualKeyDown = 0x28,
  kVirtualKeyInsert = 0x2d,
  kVirtualKeyDelete = 0x2e,
  kVirtualKey0 = 0x30,
  kVirtualKey9 = 0x39,
  kVirtualKeyA = 0x41,
  kVirtualKeyF1 = 0x70,  // F2 is 0x71 and so on up to F12 at 0x7b
  kVirtualKeyF12 = 0x7b,
};

// Key-state indexes: the scan code, plus 256 for extended keys.
enum : uint32_t {
  kScanLeftCtrl = 29,
  kScanRightCtrl = 256 + 29,
  kScanLeftShift = 42,
  kScanRightShift = 54,
  kScanLeftAlt = 56,
  kScanRightAlt = 256 + 56,
};

}  // namespace ql
