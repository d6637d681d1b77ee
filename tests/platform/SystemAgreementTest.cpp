// The Windows build's own arithmetic (MulDiv, calendar and DOS time forms)
// against the system's kernel32 routines, over edge values and a seeded sweep.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/Platform.h"

namespace {

#ifdef _WIN32

// kernel32's records, declared here (the tests never include the system headers).
struct SystemFileTime {
  uint32_t low, high;
};
struct SystemCalendar {
  uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
using MulDivRoutine = int32_t(__stdcall*)(int32_t, int32_t, int32_t);
using FileTimeToCalendarRoutine = int(__stdcall*)(const SystemFileTime*, SystemCalendar*);
using CalendarToFileTimeRoutine = int(__stdcall*)(const SystemCalendar*, SystemFileTime*);
using FileTimeToDosRoutine = int(__stdcall*)(const SystemFileTime*, uint16_t*, uint16_t*);
using DosToFileTimeRoutine = int(__stdcall*)(uint16_t, uint16_t, SystemFileTime*);

class SystemAgreementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_ = qlp::LoadLibraryByName("kernel32.dll");
    ASSERT_NE(nullptr, kernel_);
  }
  void TearDown() override { qlp::FreeLibraryHandle(kernel_); }
  template <class Routine>
  Routine Find(const char* name) {
    return reinterpret_cast<Routine>(qlp::GetLibrarySymbol(kernel_, name));
  }
  uint32_t Next() {
    seed_ = seed_ * 1664525u + 1013904223u;
    return seed_;
  }

  void* kernel_ = nullptr;
  uint32_t seed_ = 20240229u;
};

SystemFileTime Split(uint64_t time) { return {static_cast<uint32_t>(time), static_cast<uint32_t>(time >> 32)}; }
uint64_t Join(const SystemFileTime& time) { return static_cast<uint64_t>(time.high) << 32 | time.low; }

TEST_F(SystemAgreementTest, MulDivMatchesTheSystem) {
  const auto system = Find<MulDivRoutine>("MulDiv");
  ASSERT_NE(nullptr, system);
  // INT32_MIN as the number or the divisor is left out: Wine negates both
  // for a negative divisor, and that negation overflows there.
  auto agree = [&](int32_t a, int32_t b, int32_t c) {
    if (a == INT32_MIN || c == INT32_MIN) return;
    ASSERT_EQ(system(a, b, c), qlp::MulDiv(a, b, c)) << a << " * " << b << " / " << c;
  };
  const int32_t edges[] = {0, 1, -1, 2, -2, 3, -3, 7, -7, 65536, -65536, 46341, -46341, INT32_MAX, INT32_MIN,
                           INT32_MAX - 1, INT32_MIN + 1, 1 << 30, -(1 << 30)};
  for (int32_t a : edges)
    for (int32_t b : edges)
      for (int32_t c : edges) agree(a, b, c);
  for (int i = 0; i < 200000; ++i) {
    // Mixed magnitudes: full 32-bit values and small ones, so that both
    // rounding and overflow are reached.
    const int32_t a = static_cast<int32_t>(Next()) >> (Next() % 32);
    const int32_t b = static_cast<int32_t>(Next()) >> (Next() % 32);
    const int32_t c = static_cast<int32_t>(Next()) >> (Next() % 32);
    agree(a, b, c);
  }
}

TEST_F(SystemAgreementTest, CalendarFormsMatchTheSystem) {
  const auto toCalendar = Find<FileTimeToCalendarRoutine>("FileTimeToSystemTime");
  const auto toFileTime = Find<CalendarToFileTimeRoutine>("SystemTimeToFileTime");
  const auto toDos = Find<FileTimeToDosRoutine>("FileTimeToDosDateTime");
  ASSERT_TRUE(toCalendar && toFileTime && toDos);
  std::vector<uint64_t> times = {0, 1, 9999, 116444736000000000ull, 119600064000000000ull, 119600063999999999ull,
                                 125911584000000000ull, 159992927990000000ull, 159992928000000000ull};
  for (int i = 0; i < 20000; ++i) times.push_back((static_cast<uint64_t>(Next()) << 32 | Next()) % 170000000000000000ull);
  for (uint64_t time : times) {
    const SystemFileTime in = Split(time);
    SystemCalendar expected{};
    ASSERT_TRUE(toCalendar(&in, &expected)) << time;
    qlp::SystemTime ours{};
    ASSERT_TRUE(qlp::FileTimeToSystemTime(time, &ours)) << time;
    EXPECT_EQ(expected.year, ours.year) << time;
    EXPECT_EQ(expected.month, ours.month) << time;
    EXPECT_EQ(expected.dayOfWeek, ours.dayOfWeek) << time;
    EXPECT_EQ(expected.day, ours.day) << time;
    EXPECT_EQ(expected.hour, ours.hour) << time;
    EXPECT_EQ(expected.minute, ours.minute) << time;
    EXPECT_EQ(expected.second, ours.second) << time;
    EXPECT_EQ(expected.milliseconds, ours.milliseconds) << time;

    SystemFileTime back{};
    ASSERT_TRUE(toFileTime(&expected, &back)) << time;
    uint64_t ourBack = 0;
    ASSERT_TRUE(qlp::SystemTimeToFileTime(ours, &ourBack)) << time;
    EXPECT_EQ(Join(back), ourBack) << time;

    // DOS words exist for 1980 to 2107 only (Wine also packs later years, with
    // the year field wrapped; Windows refuses them, as we do).
    uint16_t date = 0, dosTime = 0, ourDate = 0, ourTime = 0;
    const bool ourDos = qlp::FileTimeToDosDateTime(time, &ourDate, &ourTime);
    EXPECT_EQ(expected.year >= 1980 && expected.year <= 2107, ourDos) << time;
    if (ourDos) {
      ASSERT_TRUE(toDos(&in, &date, &dosTime)) << time;
      EXPECT_EQ(date, ourDate) << time;
      EXPECT_EQ(dosTime, ourTime) << time;
    }
  }
}

// Every DOS date with a few times, and every DOS time with a few dates:
// invalid fields are refused alike, valid ones give the same file time.
TEST_F(SystemAgreementTest, DosWordsMatchTheSystem) {
  const auto system = Find<DosToFileTimeRoutine>("DosDateTimeToFileTime");
  ASSERT_NE(nullptr, system);
  auto agree = [&](uint16_t date, uint16_t time) {
    SystemFileTime expected{};
    uint64_t ours = 0;
    const int year = 1980 + (date >> 9);
    if ((date >> 5 & 0x0f) == 2 && (date & 0x1f) == 29 && !(year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))) {
      // Wine takes February 29 of every year (as March 1); there is no such day.
      EXPECT_FALSE(qlp::DosDateTimeToFileTime(date, time, &ours)) << std::hex << date << " " << time;
      return;
    }
    const bool systemOk = system(date, time, &expected) != 0;
    EXPECT_EQ(systemOk, qlp::DosDateTimeToFileTime(date, time, &ours)) << std::hex << date << " " << time;
    if (systemOk) {
      ASSERT_EQ(Join(expected), ours) << std::hex << date << " " << time;
    }
  };
  for (uint32_t date = 0; date <= 0xffff; ++date)
    for (uint16_t time : {0x0000, 0x645C, 0xBF7D, 0x001E, 0xC000})
      agree(static_cast<uint16_t>(date), time);
  for (uint32_t time = 0; time <= 0xffff; ++time)
    for (uint16_t date : {0x0021, 0x585D, 0xFF9F, 0x0000})
      agree(date, static_cast<uint16_t>(time));
}

#endif  // _WIN32

}  // namespace
