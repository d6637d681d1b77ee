// Win32 MulDiv arithmetic and the settable test clock behind the tick and
// performance counters.
#include <gtest/gtest.h>

#include <climits>

#include "platform/Platform.h"

namespace {

struct MulDivCase {
  int32_t number, numerator, denominator, expected;
};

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
  void TearDown() override { qlp::ClearTestClock(); }
};

TEST_F(TestClockTest, SetClockDrivesTicksAndPerformanceCounter) {
  const uint64_t frequency = qlp::PerformanceFrequency();
  ASSERT_GT(frequency, 0u);
  qlp::SetTestClock(1500);
  EXPECT_EQ(1500u, qlp::TickCount());
  EXPECT_EQ(1500u, qlp::TickCount());  // it stands still
  EXPECT_EQ(frequency * 3 / 2, qlp::PerformanceCounter());
  qlp::SetTestClock(0xFFFFFFFFu);  // the last tick before the wrap
  EXPECT_EQ(0xFFFFFFFFu, qlp::TickCount());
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
  EXPECT_LE(first, second);  // monotonic
  EXPECT_NE(0u, first);
}

}  // namespace
