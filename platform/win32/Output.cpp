// Win32 debugger output, message boxes, cursor and desktop window; the hooks
// in platform/Hooks.cpp come first.
#include <cstdlib>

#include "platform/win32/Win32.h"

namespace qlp {
namespace internal {

void NativeDebugOutput(const char* text) { OutputDebugStringA(text); }

// Owned by the desktop window, as every box of the system.
void NativeMessageBox(const char* caption, const char* text) { MessageBoxA(GetDesktopWindow(), text, caption, MB_OK); }

}  // namespace internal

void SetArrowCursor() { SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512))); }  // IDC_ARROW
void HideCursor() { SetCursor(nullptr); }
namespace internal {
void NativeBringDesktopToFront() { SetForegroundWindow(GetDesktopWindow()); }
}  // namespace internal

void ExitProcessWithCode(int code) { std::exit(code); }

}  // namespace qlp
