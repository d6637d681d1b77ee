// Win32 MulDiv arithmetic and the settable test clock behind the tick and
// performance counters.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "platform/Platform.h"

namespace {

// Checks MulDiv against a table of worked results, then two replacements for the system clock: a
// test clock that stands still at a given millisecond, and a fixed step that moves time when
// AdvanceFrameClock is called. Tick count and performance counter are compared with each other's
// scale, since both must follow the same time. Clock settings outlive the test that made them, so
// both clock fixtures undo them in TearDown. A test clock takes precedence over a fixed step.
struct MulDivCase {
  int32_t number, numerator, denominator, expected;
};

// An expected -1 marks failure where the divisor is zero or the result leaves 32 bits: INT_MIN *
// -1 / 1 would be 2147483648, one more than INT_MAX.
const MulDivCase kMulDivCases[] = {
    {10, 3, 2, 15},
    {5, 1, 2, 3},  // 2.5: half away from zero
    {-5, 1, 2, -3},
    {5, -1, 2, -3},
    {5, 1, -2, -3},
    {-5, -1, -2, -3},
    {-5, 1, -2, 3},
    {3, 1, 2, 2},
    {-3, 1, 2, -2},
    {7, 1, 3, 2},  // 2.33
    {8, 1, 3, 3},  // 2.67
    {-8, 1, 3, -3},
    {1, 1, 3, 0},
    {0, 5, 3, 0},
    {0, -5, 3, 0},
    {1000000, 1000000, 1000, 1000000000},        // the product needs 64 bits
    {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
    {INT_MIN, INT_MIN, INT_MIN, -1},             // INT_MIN itself answers -1, as Win32
    {-INT_MAX, 1, 1, -INT_MAX},
    {INT_MAX, 2, 1, -1},                         // overflow
    {INT_MIN, -1, 1, -1},
    {INT_MIN, 1, -1, -1},
    {12345, 678, 0, -1},                         // zero divisor
    {0, 0, 0, -1},
    {1023, 768, 1024, 767},                      // 767.25
    {1023, 1024, 768, 1364},                     // 1364.0
    {100, 3, 200, 2},                            // 1.5
};

TEST(MulDivTest, RoundsHalfAwayFromZeroAndAnswersMinusOneOnFailure) {
  for (const auto& c : kMulDivCases)
    EXPECT_EQ(c.expected, qlp::MulDiv(c.number, c.numerator, c.denominator))
        << c.number << " * " << c.numerator << " / " << c.denominator;
}

class TestClockTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so a later test does not inherit a frozen clock.
  void TearDown() override { qlp::ClearTestClock(); }
};

TEST_F(TestClockTest, SetClockDrivesTicksAndPerformanceCounter) {
  const uint64_t frequency = qlp::PerformanceFrequency();
  // With a frequency of 0 the counters expected below would be 0 as well and prove nothing.
  ASSERT_GT(frequency, 0u);
  qlp::SetTestClock(1500);
  EXPECT_EQ(1500u, qlp::TickCount());
  EXPECT_EQ(1500u, qlp::TickCount());  // it stands still
  // 1500 ms are one and a half seconds; at 10000000 counts a second that makes 15000000.
  EXPECT_EQ(frequency * 3 / 2, qlp::PerformanceCounter());
  qlp::SetTestClock(0xFFFFFFFFu);  // the last tick before the wrap
  EXPECT_EQ(0xFFFFFFFFu, qlp::TickCount());
  // The time is split into 4294967 whole seconds and 295 ms, which keeps the products far smaller
  // than multiplying the full millisecond count by the frequency.
  EXPECT_EQ(0xFFFFFFFFull / 1000 * frequency + 0xFFFFFFFFull % 1000 * frequency / 1000, qlp::PerformanceCounter());
  qlp::SetTestClock(0);
  EXPECT_EQ(0u, qlp::TickCount());
  EXPECT_EQ(0u, qlp::PerformanceCounter());
}

TEST_F(TestClockTest, ClearingReturnsToTheSystemClock) {
  qlp::SetTestClock(7);
  qlp::ClearTestClock();
  const uint64_t first = qlp::PerformanceCounter();
  const uint64_t second = qlp::PerformanceCounter();
  // Equal values pass, since two quick reads can fall within one counter step.
  EXPECT_LE(first, second);  // monotonic
  EXPECT_NE(0u, first);
}

}  // namespace

namespace {

// Null removes the variable. On Windows an empty value removes it too; elsewhere it stays set, but
// empty.
void SetFixedFrameVariable(const char* value) {
#ifdef _WIN32
  _putenv_s(qlp::kFixedFrameClockVariable, value ? value : "");
#else
  if (value) setenv(qlp::kFixedFrameClockVariable, value, 1);
  else unsetenv(qlp::kFixedFrameClockVariable);
#endif
}

class FixedFrameClockTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetFixedFrameVariable(nullptr);
    qlp::SetFixedFrameStepForTests(0);
    qlp::ClearTestClock();
  }
};

// The variable is read once: whole milliseconds from 1 to 60000 fix the step,
// anything else leaves the clocks real.
TEST_F(FixedFrameClockTest, StepComesFromTheEnvironment) {
  const struct {
    const char* value;
    int32_t step;
  } rows[] = {{"20", 20}, {"1", 1}, {"60000", 60000}, {"0", 0}, {"60001", 0}, {"-5", 0}, {"16.7", 0},
              {"abc", 0}, {"", 0}, {nullptr, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value ? row.value : "(unset)");
    SetFixedFrameVariable(row.value);
    // -1 drops the step kept from the row before, so the variable is read again; otherwise the
    // first row's 20 would stay.
    qlp::SetFixedFrameStepForTests(-1);
    EXPECT_EQ(row.step, qlp::GetFixedFrameStep());
  }
}

TEST_F(FixedFrameClockTest, ClocksMoveOnlyAtEachFrameByTheStep) {
  qlp::SetFixedFrameStepForTests(25);
  const uint64_t frequency = qlp::PerformanceFrequency();
  const uint32_t start = qlp::TickCount();
  const uint64_t counter = qlp::PerformanceCounter();
  EXPECT_GE(start, 1000u) << "a first frame delta still reaches a second";
  EXPECT_EQ(start, qlp::TickCount()) << "no wall-clock time passes between frames";
  for (uint32_t frame = 1; frame <= 3; ++frame) {
    qlp::AdvanceFrameClock();
    EXPECT_EQ(start + 25 * frame, qlp::TickCount());
  }
  // Three frames of 25 ms make 75 ms. The tolerance of one count allows for whole-number division
  // at each step.
  EXPECT_NEAR(double(counter + 75 * frequency / 1000), double(qlp::PerformanceCounter()), 1.0);
  // A test clock set on top wins; cleared, the fixed clock is back.
  qlp::SetTestClock(7);
  EXPECT_EQ(7u, qlp::TickCount());
  qlp::ClearTestClock();
  // The fixed clock kept its place while the test clock covered it.
  EXPECT_EQ(start + 75, qlp::TickCount());
  // Off, the clocks follow the system again.
  qlp::SetFixedFrameStepForTests(0);
  EXPECT_EQ(0, qlp::GetFixedFrameStep());
}

}  // namespace
