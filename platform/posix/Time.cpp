// Linux clocks, the environment and local time: monotonic ticks and counter, the wall clock as a
// file time, and zone conversion with the C library honouring TZ.
#include <cerrno>
#include <cstdlib>
#include <time.h>

#include "platform/posix/PosixCommon.h"

namespace qlp {
namespace {

timespec Monotonic() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}

// Seconds since 1970 (floored) and the 100-ns rest of a file time.
int64_t UnixSeconds(uint64_t fileTime) {
  return static_cast<int64_t>(fileTime / internal::kFileTimeTicksPerSecond) - internal::kUnixEpochSeconds;
}

bool ShiftBySeconds(uint64_t time, int64_t seconds, uint64_t* out) {
  const int64_t shift = seconds * static_cast<int64_t>(internal::kFileTimeTicksPerSecond);
  if (shift < 0 && static_cast<uint64_t>(-shift) > time) return false;
  *out = time + static_cast<uint64_t>(shift);
  return true;
}

}  // namespace

namespace internal {

bool NativeEnvironmentText(const char* name, std::string* out) {
  const char* value = std::getenv(name);
  if (!value) return false;
  *out = value;
  return true;
}

// Milliseconds of the monotonic clock, kept to 32 bits so that they wrap as GetTickCount's.
uint32_t NativeTickCount() {
  const timespec ts = Monotonic();
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000);
}

uint64_t NativePerformanceCounter() {
  const timespec ts = Monotonic();
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t NativePerformanceFrequency() { return 1000000000ull; }

}  // namespace internal

void SleepMilliseconds(uint32_t milliseconds) {
  timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

uint64_t FileTimeNow() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return posix::ToFileTime(ts);
}

// The offset is the zone's at that instant (localtime_r), not today's: zip tools
// stamp members that way. tzset first: localtime_r need not look at TZ again.
bool FileTimeToLocal(uint64_t utc, uint64_t* local) {
  tzset();
  const time_t seconds = static_cast<time_t>(UnixSeconds(utc));
  tm fields;
  if (!localtime_r(&seconds, &fields)) return false;
  const int64_t localSeconds = timegm(&fields);
  return ShiftBySeconds(utc, localSeconds - static_cast<int64_t>(seconds), local);
}

// The calendar fields of the local time read back through mktime, which picks
// the zone's offset for that date (in a repeated hour: whichever the C library picks).
bool LocalToFileTime(uint64_t local, uint64_t* utc) {
  const time_t localSeconds = static_cast<time_t>(UnixSeconds(local));
  tm fields;
  if (!gmtime_r(&localSeconds, &fields)) return false;
  fields.tm_isdst = -1;
  const time_t seconds = mktime(&fields);
  if (seconds == static_cast<time_t>(-1) && fields.tm_year != 69) return false;
  return ShiftBySeconds(local, static_cast<int64_t>(seconds) - static_cast<int64_t>(localSeconds), utc);
}

}  // namespace qlp
