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
