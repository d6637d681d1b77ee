// Tick and performance counters with the clock tests can set, the fixed frame
// clock of reproducible runs, and Win32's MulDiv arithmetic; used by every timed
// path (frame timer, sequences, transfers).
#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/PlatformInternal.h"

namespace qlp {
namespace {
std::atomic<bool> g_testClockSet{false};
std::atomic<uint32_t> g_testTicks{0};

// The fixed frame clock: 0 = off, -1 = not read yet, else the step in ms.
std::atomic<int32_t> g_fixedStepMs{-1};
// Starts a thousand seconds in, so the first frame delta of a process still
// clamps to one second.
constexpr uint32_t kFixedClockStart = 1000000;
std::atomic<uint32_t> g_fixedTicks{kFixedClockStart};

int32_t ReadFixedStep() {
  std::string text;
  if (!internal::NativeEnvironmentText(kFixedFrameClockVariable, &text) || text.empty()) return 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Anything but a whole number of 1 to 60000 ms leaves the clock real.
  if (*end || value < 1 || value > 60000) return 0;
  return static_cast<int32_t>(value);
}

int32_t FixedStep() {
  int32_t step = g_fixedStepMs.load();
  if (step < 0) {
    step = ReadFixedStep();
    g_fixedStepMs = step;
  }
  return step;
}

// The clock in force: the tests' value, else the fixed frame clock's; false for the real clocks.
bool VirtualTicks(uint32_t* ticks) {
  if (g_testClockSet) {
    *ticks = g_testTicks;
    return true;
  }
  if (FixedStep() > 0) {
    *ticks = g_fixedTicks;
    return true;
  }
  return false;
}
}  // namespace

void SetTestClock(uint32_t ticks) {
  g_testTicks = ticks;
  g_testClockSet = true;
}
void ClearTestClock() { g_testClockSet = false; }

void AdvanceFrameClock() {
  if (const int32_t step = FixedStep(); step > 0) g_fixedTicks += static_cast<uint32_t>(step);
}

int32_t GetFixedFrameStep() { return FixedStep(); }

void SetFixedFrameStepForTests(int32_t stepMs) {
  g_fixedStepMs = stepMs < 0 ? -1 : stepMs;
  g_fixedTicks = kFixedClockStart;
}

uint32_t TickCount() {
  uint32_t ticks = 0;
  return VirtualTicks(&ticks) ? ticks : internal::NativeTickCount();
}

uint32_t WallTickCount() { return g_testClockSet ? g_testTicks.load() : internal::NativeTickCount(); }

uint64_t PerformanceFrequency() { return internal::NativePerformanceFrequency(); }

uint64_t PerformanceCounter() {
  uint32_t virtualTicks = 0;
  if (!VirtualTicks(&virtualTicks)) return internal::NativePerformanceCounter();
  // ticks * frequency / 1000, split so that the product cannot overflow.
  const uint64_t ticks = virtualTicks, frequency = PerformanceFrequency();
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
