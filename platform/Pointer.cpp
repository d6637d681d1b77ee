// The pointer, window and keyboard-setting calls: a test desktop when one is
// set, else the build's own calls; and the answers of a desktop of our own.
#include <atomic>

#include "platform/PlatformInternal.h"

namespace qlp {
namespace {
// Answers pointer, window and keyboard-setting calls from one of two sources, chosen anew on each
// call by loading a single atomic pointer. Each function keeps the loaded pointer in a local, so
// one call never mixes both sources. The Desktop functions take the desktop as an argument and
// never read the global, so they work on a desktop that was not set here. The atomic covers only
// the pointer; the desktop's own fields and counters have no lock.
std::atomic<TestDesktop*> g_testDesktop{nullptr};

// A null handle never matches, even if an entry holds one. With duplicate handles the entry added
// first wins. The second bound keeps the scan inside the array whatever windowCount says.
const TestDesktop::Window* FindDesktopWindow(const TestDesktop& desktop, void* handle) {
  if (!handle) return nullptr;
  for (int i = 0; i < desktop.windowCount && i < TestDesktop::kMaxWindows; ++i)
    if (desktop.windows[i].handle == handle) return &desktop.windows[i];
  return nullptr;
}
}  // namespace

// A window beyond kMaxWindows is dropped without a sign to the caller. The order of adding
// matters, because DesktopWindowFromPoint takes the first hit.
void TestDesktop::AddWindow(void* handle, int32_t left, int32_t top, int32_t width, int32_t height) {
  if (windowCount >= kMaxWindows) return;
  Window& w = windows[windowCount++];
  w.handle = handle;
  w.left = left;
  w.top = top;
  w.width = width;
  w.height = height;
}

// Ownership stays with the caller, who must keep the desktop alive while it is set; nullptr
// returns to the native calls.
void SetTestDesktop(TestDesktop* desktop) { g_testDesktop = desktop; }

void BringDesktopToFront() {
  if (TestDesktop* d = g_testDesktop.load()) ++d->desktopRaises;
  else internal::NativeBringDesktopToFront();
}

namespace internal {

void* DesktopSetCursor(TestDesktop& desktop, void* cursor) {
  void* previous = desktop.cursor;
  desktop.cursor = cursor;
  ++desktop.cursorSets;
  return previous;
}

// Shifts the point in place: with left 100, a client x of 5 becomes 105. For an unknown window the
// point stays untouched.
bool DesktopClientToScreen(const TestDesktop& desktop, void* window, int32_t* x, int32_t* y) {
  const TestDesktop::Window* w = FindDesktopWindow(desktop, window);
  if (!w) return false;
  *x += w->left;
  *y += w->top;
  return true;
}

bool DesktopScreenToClient(const TestDesktop& desktop, void* window, int32_t* x, int32_t* y) {
  const TestDesktop::Window* w = FindDesktopWindow(desktop, window);
  if (!w) return false;
  *x -= w->left;
  *y -= w->top;
  return true;
}

bool DesktopClientSize(const TestDesktop& desktop, void* window, int32_t* width, int32_t* height) {
  const TestDesktop::Window* w = FindDesktopWindow(desktop, window);
  if (!w) return false;
  *width = w->width;
  *height = w->height;
  return true;
}

void* DesktopWindowFromPoint(const TestDesktop& desktop, int32_t x, int32_t y) {
  for (int i = 0; i < desktop.windowCount && i < TestDesktop::kMaxWindows; ++i) {
    const TestDesktop::Window& w = desktop.windows[i];
    // Right and bottom edges are outside: left 100 and width 50 cover x 100 to 149.
    if (x >= w.left && x - w.left < w.width && y >= w.top && y - w.top < w.height) return w.handle;
  }
  return nullptr;
}

}  // namespace internal

void* SetCursorHandle(void* cursor) {
  if (TestDesktop* d = g_testDesktop.load()) return internal::DesktopSetCursor(*d, cursor);
  return internal::NativeSetCursor(cursor);
}

void* GetArrowCursorHandle() {
  if (TestDesktop* d = g_testDesktop.load()) return d->arrowCursor;
  return internal::NativeArrowCursor();
}

bool GetCursorScreenPosition(int32_t* x, int32_t* y) {
  if (TestDesktop* d = g_testDesktop.load()) {
    *x = d->cursorX;
    *y = d->cursorY;
    return true;
  }
  return internal::NativeGetCursorPos(x, y);
}

bool SetCursorScreenPosition(int32_t x, int32_t y) {
  if (TestDesktop* d = g_testDesktop.load()) {
    d->cursorX = x;
    d->cursorY = y;
    ++d->cursorMoves;
    return true;
  }
  return internal::NativeSetCursorPos(x, y);
}

bool ClientToScreenPoint(void* window, int32_t* x, int32_t* y) {
  if (TestDesktop* d = g_testDesktop.load()) return internal::DesktopClientToScreen(*d, window, x, y);
  // Null is refused before the native call; the desktop branch refuses it through
  // FindDesktopWindow.
  return window && internal::NativeClientToScreen(window, x, y);
}

bool ScreenToClientPoint(void* window, int32_t* x, int32_t* y) {
  if (TestDesktop* d = g_testDesktop.load()) return internal::DesktopScreenToClient(*d, window, x, y);
  return window && internal::NativeScreenToClient(window, x, y);
}

bool GetClientSize(void* window, int32_t* width, int32_t* height) {
  if (TestDesktop* d = g_testDesktop.load()) return internal::DesktopClientSize(*d, window, width, height);
  return window && internal::NativeGetClientSize(window, width, height);
}

void* GetWindowAtScreenPoint(int32_t x, int32_t y) {
  if (TestDesktop* d = g_testDesktop.load()) return internal::DesktopWindowFromPoint(*d, x, y);
  return internal::NativeWindowFromPoint(x, y);
}

int32_t GetKeyboardDelaySetting() {
  const TestDesktop* d = g_testDesktop.load();
  const int32_t delay = d ? d->keyboardDelay : internal::NativeKeyboardDelay();
  // Callers can rely on 0 to 3 from either source: -1 gives 0 and 7 gives 3.
  return delay < 0 ? 0 : delay > 3 ? 3 : delay;
}

int32_t GetKeyboardSpeedSetting() {
  const TestDesktop* d = g_testDesktop.load();
  const int32_t speed = d ? d->keyboardSpeed : internal::NativeKeyboardSpeed();
  return speed < 0 ? 0 : speed > 31 ? 31 : speed;
}

}  // namespace qlp
