// The window messages the game forwards to the library, by the window system's
// own numbers, and the hit-test code of the client area. Used by the message
// entry and by the stand-in host that makes such messages.
#pragma once

#include <cstdint>

namespace ql {

enum : uint32_t {
  kWmClose = 0x0010,
  kWmSetCursor = 0x0020,
  kWmContextMenu = 0x007b,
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
  kWmMouseWheel = 0x020a,
};

// WM_SETCURSOR's hit-test code (low word of the second parameter) for the client area.
constexpr uint32_t kHitTestClient = 1;

// Key messages carry the scan code in bits 16-23 of the second parameter and
// the extended-key flag in bit 24: together the key-state index.
inline uint32_t KeyIndexFromLParam(intptr_t lParam) { return static_cast<uint32_t>(lParam >> 16) & 0x1ff; }

// WM_MOUSEMOVE: x is the low word taken unsigned, y the high word taken signed.
inline int32_t MouseXFromLParam(intptr_t lParam) { return static_cast<int32_t>(lParam & 0xffff); }
inline int32_t MouseYFromLParam(intptr_t lParam) {
  return static_cast<int16_t>(static_cast<uint16_t>((lParam >> 16) & 0xffff));
}

}  // namespace ql
