// Private to platform/win32/: <windows.h> with the macros that would rename our
// own functions (DeleteFile, GetFileAttributes, RegDeleteValue...) taken away.
#pragma once

#include <windows.h>

#undef DeleteFile
#undef GetFileAttributes
#undef RegDeleteValue
#undef RegDeleteKey
#undef CopyFile

#include <cstring>
#include <string>

#include "platform/PlatformInternal.h"

namespace qlp::win32 {

inline uint64_t FromFileTime(const FILETIME& time) {
  return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}
inline FILETIME ToFileTime(uint64_t time) {
  FILETIME out;
  out.dwLowDateTime = static_cast<DWORD>(time);
  out.dwHighDateTime = static_cast<DWORD>(time >> 32);
  return out;
}

// An existing file (not a folder) with the read-only attribute. The calls that
// replace files check it themselves: under Wine run as root the attribute is only
// a permission bit that root passes.
inline bool IsReadOnlyFile(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
         !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Calls fill(buffer, size) -> characters written (0 on failure) with a growing
// buffer until the answer fits, so that no path is ever cut.
template <class Fill>
bool ReadGrowing(std::string* out, Fill fill) {
  for (DWORD size = MAX_PATH;; size *= 2) {
    std::string buffer(size, '\0');
    const DWORD n = fill(&buffer[0], size);
    if (n == 0) return false;
    if (n < size - 1) {
      buffer.resize(n);
      *out = std::move(buffer);
      return true;
    }
    if (size > 32768 * 4) return false;
  }
}

}  // namespace qlp::win32
