// Win32 clocks, the environment and local time: GetTickCount, the performance counter, the
// system time as a file time and the system's local-time conversions.
#include "platform/win32/Win32.h"

namespace qlp {
namespace internal {

// The process environment itself (the game may set a value after the C
// runtime made its copy).
bool NativeEnvironmentText(const char* name, std::string* out) {
  char buffer[256];
  const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof(buffer));
  if (length == 0 || length >= sizeof(buffer)) return false;
  out->assign(buffer, length);
  return true;
}

uint32_t NativeTickCount() { return GetTickCount(); }

uint64_t NativePerformanceCounter() {
  LARGE_INTEGER counter;
  return QueryPerformanceCounter(&counter) ? static_cast<uint64_t>(counter.QuadPart) : 0;
}

uint64_t NativePerformanceFrequency() {
  LARGE_INTEGER frequency;
  return QueryPerformanceFrequency(&frequency) ? static_cast<uint64_t>(frequency.QuadPart) : 1;
}

}  // namespace internal

void SleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

uint64_t FileTimeNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return win32::FromFileTime(now);
}

// The system's own conversions: they apply the zone's current offset.
bool FileTimeToLocal(uint64_t utc, uint64_t* local) {
  const FILETIME in = win32::ToFileTime(utc);
  FILETIME out;
  if (!FileTimeToLocalFileTime(&in, &out)) return false;
  *local = win32::FromFileTime(out);
  return true;
}

bool LocalToFileTime(uint64_t local, uint64_t* utc) {
  const FILETIME in = win32::ToFileTime(local);
  FILETIME out;
  if (!LocalFileTimeToFileTime(&in, &out)) return false;
  *utc = win32::FromFileTime(out);
  return true;
}

}  // namespace qlp
