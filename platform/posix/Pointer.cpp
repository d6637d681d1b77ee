// Linux stand-ins for the pointer and window calls: no game window and no
// system pointer here, so the answers come from one desktop of our own.
#include <mutex>

#include "platform/PlatformInternal.h"

namespace qlp::internal {
namespace {
std::mutex g_desktopLock;
TestDesktop& OwnDesktop() {
  static TestDesktop desktop;  // pointer at 0, 0; no windows; the keyboard's default settings
  return desktop;
}
// No system pointer moves here: its position is known only once the library
// placed it. Until then the menu takes the game's mouse messages alone.
bool g_cursorPlaced = false;
}  // namespace

void* NativeSetCursor(void* cursor) {
  std::lock_guard<std::mutex> lock(g_desktopLock);
  return DesktopSetCursor(OwnDesktop(), cursor);
}
// A token of our own, so that a shown and a hidden pointer differ.
void* NativeArrowCursor() {
  static char arrow;
  return &arrow;
}
bool NativeGetCursorPos(int32_t* x, int32_t* y) {
  std::lock_guard<std::mutex> lock(g_desktopLock);
  if (!g_cursorPlaced) return false;
  *x = OwnDesktop().cursorX;
  *y = OwnDesktop().cursorY;
  return true;
}
bool NativeSetCursorPos(int32_t x, int32_t y) {
  std::lock_guard<std::mutex> lock(g_desktopLock);
  OwnDesktop().cursorX = x;
  OwnDesktop().cursorY = y;
  g_cursorPlaced = true;
  return true;
}
bool NativeClientToScreen(void*, int32_t*, int32_t*) { return false; }
bool NativeScreenToClient(void*, int32_t*, int32_t*) { return false; }
bool NativeGetClientSize(void*, int32_t*, int32_t*) { return false; }
void* NativeWindowFromPoint(int32_t, int32_t) { return nullptr; }
int32_t NativeKeyboardDelay() { return OwnDesktop().keyboardDelay; }
int32_t NativeKeyboardSpeed() { return OwnDesktop().keyboardSpeed; }

}  // namespace qlp::internal
