// Private to platform/: the per-build primitives behind the shared dispatch code
// (hooks, test clock) and small text helpers both builds use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace qlp::internal {

// Implemented once per build (win32/ or posix/).
void NativeDebugOutput(const char* text);
void NativeMessageBox(const char* caption, const char* text);
int NativeShellOpen(const char* file, const char* parameters);
uint32_t NativeTickCount();
uint64_t NativePerformanceCounter();
uint64_t NativePerformanceFrequency();
// The value of an environment variable; false when it is not set.
bool NativeEnvironmentText(const char* name, std::string* out);

// The pointer, window and keyboard-setting calls of Platform.h, each build's own.
void* NativeSetCursor(void* cursor);
void* NativeArrowCursor();
bool NativeGetCursorPos(int32_t* x, int32_t* y);
bool NativeSetCursorPos(int32_t x, int32_t y);
bool NativeClientToScreen(void* window, int32_t* x, int32_t* y);
bool NativeScreenToClient(void* window, int32_t* x, int32_t* y);
bool NativeGetClientSize(void* window, int32_t* width, int32_t* height);
void NativeBringDesktopToFront();
void* NativeWindowFromPoint(int32_t x, int32_t y);
int32_t NativeKeyboardDelay();
int32_t NativeKeyboardSpeed();

// The answers of a desktop of our own (tests' desktops and Linux's).
void* DesktopSetCursor(TestDesktop& desktop, void* cursor);
bool DesktopClientToScreen(const TestDesktop& desktop, void* window, int32_t* x, int32_t* y);
bool DesktopScreenToClient(const TestDesktop& desktop, void* window, int32_t* x, int32_t* y);
bool DesktopClientSize(const TestDesktop& desktop, void* window, int32_t* width, int32_t* height);
void* DesktopWindowFromPoint(const TestDesktop& desktop, int32_t x, int32_t y);

// Shared: the registry write block that tests set.
bool RegistryWriteBlocked(RegRoot root);

// File times count 100-ns steps from 1601-01-01; Unix time starts 11644473600 s later.
constexpr uint64_t kFileTimeTicksPerSecond = 10000000;
constexpr int64_t kUnixEpochSeconds = 11644473600;

inline char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

}  // namespace qlp::internal

namespace qlp::internal {
// INI writes refuse texts that would change the file's structure: line breaks
// anywhere, "]" in a section name, "=" in a key, empty names.
bool IsSafeIniWrite(const char* section, const char* key, const char* value);
}  // namespace qlp::internal

namespace qlp::internal {
// Registry key paths: "\" separated, empty components dropped ("A\\B\" is "A\B").
// False for a path with control characters.
bool NormalizeRegistryKey(const char* key, std::string* out);
}  // namespace qlp::internal
