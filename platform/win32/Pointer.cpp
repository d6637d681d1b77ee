// Win32 pointer, window and keyboard-setting calls. Window handles from the
// game are checked with IsWindow first, so a stale or made-up one answers false.
#include "platform/win32/Win32.h"

namespace qlp::internal {
namespace {
// Puts plain int32_t and void* signatures over the user32 calls for the pointer, for windows and
// for two keyboard settings. A caller that passes a window goes through AsWindow, where a null or
// dead handle becomes nullptr and the caller then returns false. A failed call leaves the output
// arguments as they were. The two coordinate conversions use x and y as input and output at once,
// so both must hold a point beforehand.
HWND AsWindow(void* window) {
  HWND handle = static_cast<HWND>(window);
  return handle && IsWindow(handle) ? handle : nullptr;
}
}  // namespace

void* NativeSetCursor(void* cursor) { return SetCursor(static_cast<HCURSOR>(cursor)); }
void* NativeArrowCursor() { return LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); }  // IDC_ARROW

bool NativeGetCursorPos(int32_t* x, int32_t* y) {
  POINT p;
  if (!GetCursorPos(&p)) return false;
  *x = p.x;
  *y = p.y;
  return true;
}

bool NativeSetCursorPos(int32_t x, int32_t y) { return SetCursorPos(x, y) != 0; }

bool NativeClientToScreen(void* window, int32_t* x, int32_t* y) {
  HWND handle = AsWindow(window);
  POINT p{*x, *y};
  if (!handle || !ClientToScreen(handle, &p)) return false;
  *x = p.x;
  *y = p.y;
  return true;
}

bool NativeScreenToClient(void* window, int32_t* x, int32_t* y) {
  HWND handle = AsWindow(window);
  POINT p{*x, *y};
  if (!handle || !ScreenToClient(handle, &p)) return false;
  *x = p.x;
  *y = p.y;
  return true;
}

bool NativeGetClientSize(void* window, int32_t* width, int32_t* height) {
  HWND handle = AsWindow(window);
  RECT r;
  if (!handle || !GetClientRect(handle, &r)) return false;
  *width = r.right - r.left;
  *height = r.bottom - r.top;
  return true;
}

void* NativeWindowFromPoint(int32_t x, int32_t y) { return WindowFromPoint(POINT{x, y}); }

int32_t NativeKeyboardDelay() {
  int value = 1;
  return SystemParametersInfoA(SPI_GETKEYBOARDDELAY, 0, &value, 0) ? value : 1;
}

int32_t NativeKeyboardSpeed() {
  // The speed query fills a DWORD, where the delay query above fills an int; the local has to
  // match what the system writes through the pointer.
  DWORD value = 31;
  return SystemParametersInfoA(SPI_GETKEYBOARDSPEED, 0, &value, 0) ? static_cast<int32_t>(value) : 31;
}

}  // namespace qlp::internal
