// Tick and performance counters with the clock tests can set, and Win32's MulDiv
// arithmetic; used by every timed path (frame timer, sequences, transfers).
#include <atomic>

#include "platform/PlatformInternal.h"

namespace qlp {
namespace {
std::atomic<bool> g_testClockSet{false};
std::atomic<uint32_t> g_testTicks{0};
}  // namespace

void SetTestClock(uint32_t ticks) {
  g_testTicks = ticks;
  g_testClockSet = true;
}
void ClearTestClock() { g_testClockSet = false; }

uint32_t TickCount() { return g_testClockSet ? g_testTicks.load() : internal::NativeTickCount(); }

uint64_t PerformanceFrequency() { return internal::NativePerformanceFrequency(); }

uint64_t PerformanceCounter() {
  if (!g_testClockSet) return internal::NativePerformanceCounter();
  // ticks * frequency / 1000, split so that the product cannot overflow.
  const uint64_t ticks = g_testTicks, frequency = PerformanceFrequency();
  return ticks / 1000 * frequency + ticks % 1000 * frequency / 1000;
}

int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
  if (denominator == 0) return -1;
  int64_t product = static_cast<int64_t>(number) * numerator;
  int64_t divisor = denominator;
  if (divisor < 0) {
    product = -product;
    divisor = -divisor;
  }
  // Half the divisor towards the product's sign, then truncation: half away from zero.
  const int64_t result = (product >= 0 ? product + divisor / 2 : product - divisor / 2) / divisor;
  // Win32 answers -1 for INT32_MIN too.
  if (result > INT32_MAX || result < -INT32_MAX) return -1;
  return static_cast<int32_t>(result);
}

}  // namespace qlp
