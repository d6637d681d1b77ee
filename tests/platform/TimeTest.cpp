// File-time calendar and DOS date/time conversions (shared arithmetic), and the
// local-time conversions under fixed zones.
#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "tests/platform/PlatformTestHelpers.h"

namespace {

// One instant in both forms, checked in both directions: the fields must give fileTime, and
// fileTime must give the fields back, weekday included.
struct CalendarCase {
  qlp::SystemTime time;
  uint64_t fileTime;
};

// {year, month, dayOfWeek, day, hour, minute, second, milliseconds}
const CalendarCase kCalendarCases[] = {
    {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},                                    // the epoch, a Monday
    {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},                // a Thursday
    {{1980, 1, 2, 1, 0, 0, 0, 0}, 119600064000000000ull},                // the DOS epoch
    {{2000, 2, 2, 29, 23, 59, 59, 999}, 125963423999990000ull},          // leap day of a 400-year
    {{2038, 1, 2, 19, 3, 14, 8, 0}, 137919572480000000ull},              // past 32-bit Unix time
    {{2107, 12, 6, 31, 23, 59, 58, 0}, 159992927980000000ull},           // the last DOS time
};

// Each row goes fields to ticks, then ticks to fields. A tick is 100 ns, so a millisecond is
// 10,000 ticks, and the 9999 added before the way back is the largest remainder that must still
// leave the milliseconds unchanged. Rounding to the nearest millisecond would fail here.
TEST(CalendarTest, FileTimeAndSystemTimeAgree) {
  for (const auto& c : kCalendarCases) {
    uint64_t fileTime = 0;
    ASSERT_TRUE(qlp::SystemTimeToFileTime(c.time, &fileTime)) << c.time.year;
    EXPECT_EQ(c.fileTime, fileTime) << c.time.year;
    qlp::SystemTime back{};
    ASSERT_TRUE(qlp::FileTimeToSystemTime(c.fileTime + 9999, &back));  // sub-millisecond rest dropped
    EXPECT_EQ(c.time.year, back.year);
    EXPECT_EQ(c.time.month, back.month);
    EXPECT_EQ(c.time.day, back.day);
    EXPECT_EQ(c.time.dayOfWeek, back.dayOfWeek) << c.time.year;
    EXPECT_EQ(c.time.hour, back.hour);
    EXPECT_EQ(c.time.minute, back.minute);
    EXPECT_EQ(c.time.second, back.second);
    EXPECT_EQ(c.time.milliseconds, back.milliseconds);
  }
}

// Each row breaks one rule, and the last lies before the 1601 epoch. The weekday of 0 is not what
// gets a row refused: kDosCases leaves it at 0 as well, and those rows convert.
TEST(CalendarTest, InvalidFieldsAreRefused) {
  const qlp::SystemTime invalid[] = {
      {1900, 2, 0, 29, 0, 0, 0, 0},  // 1900 has no leap day
      {2100, 2, 0, 29, 0, 0, 0, 0},  {2001, 2, 0, 29, 0, 0, 0, 0},  {2001, 4, 0, 31, 0, 0, 0, 0},
      {2001, 13, 0, 1, 0, 0, 0, 0},  {2001, 0, 0, 1, 0, 0, 0, 0},   {2001, 1, 0, 0, 0, 0, 0, 0},
      {2001, 1, 0, 1, 24, 0, 0, 0},  {2001, 1, 0, 1, 0, 60, 0, 0},  {2001, 1, 0, 1, 0, 0, 60, 0},
      {2001, 1, 0, 1, 0, 0, 0, 1000}, {1600, 12, 0, 31, 0, 0, 0, 0},
  };
  for (const auto& t : invalid) {
    uint64_t out;
    EXPECT_FALSE(qlp::SystemTimeToFileTime(t, &out)) << t.year << "-" << t.month << "-" << t.day;
  }
  qlp::SystemTime out;
  // The top bit is set, so this value would be negative as a signed 64-bit number; it has to be
  // refused, not turned into a date.
  EXPECT_FALSE(qlp::FileTimeToSystemTime(0x8000000000000000ull, &out));
}

// The date word holds year - 1980 from bit 9, the month from bit 5 and the day below; the time
// word holds hours from bit 11, minutes from bit 5 and half the seconds below. For 2024-02-29 that
// is 44 << 9 | 2 << 5 | 29 = 0x585D, and 12:34:56 is 12 << 11 | 34 << 5 | 28 = 0x645C.
struct DosCase {
  qlp::SystemTime time;
  uint16_t date, dosTime;
  uint16_t secondBack;  // DOS keeps seconds in steps of two
};

const DosCase kDosCases[] = {
    {{1980, 1, 0, 1, 0, 0, 0, 0}, 0x0021, 0x0000, 0},
    {{2024, 2, 0, 29, 12, 34, 56, 0}, 0x585D, 0x645C, 56},
    {{2024, 2, 0, 29, 12, 34, 57, 500}, 0x585D, 0x645C, 56},  // odd second and milliseconds cut
    {{2107, 12, 0, 31, 23, 59, 59, 0}, 0xFF9F, 0xBF7D, 58},
    {{1999, 12, 0, 31, 23, 59, 58, 0}, 0x279F, 0xBF7D, 58},
};

TEST(DosTimeTest, PacksAndUnpacksFileTimes) {
  for (const auto& c : kDosCases) {
    uint64_t fileTime;
    ASSERT_TRUE(qlp::SystemTimeToFileTime(c.time, &fileTime));
    uint16_t date = 0, time = 0;
    ASSERT_TRUE(qlp::FileTimeToDosDateTime(fileTime, &date, &time)) << c.time.year;
    EXPECT_EQ(c.date, date) << c.time.year;
    EXPECT_EQ(c.dosTime, time) << c.time.year;
    uint64_t back;
    ASSERT_TRUE(qlp::DosDateTimeToFileTime(date, time, &back));
    // The way back cannot restore what the words dropped, so the expected time is the case's own
    // with the seconds cut to an even number: 57.5 s is stored as 28 and comes back as 56.
    qlp::SystemTime expected = c.time;
    expected.second = c.secondBack;
    expected.milliseconds = 0;
    uint64_t expectedTime;
    ASSERT_TRUE(qlp::SystemTimeToFileTime(expected, &expectedTime));
    EXPECT_EQ(expectedTime, back);
  }
}

// The year field has seven bits, 0 to 127, which gives 1980 to 2107. The two times just outside
// are valid file times, so the first conversion must succeed and only the DOS one may fail.
TEST(DosTimeTest, OutOfRangeYearsAndInvalidFieldsFail) {
  const qlp::SystemTime outside[] = {{1979, 12, 0, 31, 23, 59, 58, 0}, {2108, 1, 0, 1, 0, 0, 0, 0}};
  for (const auto& t : outside) {
    uint64_t fileTime;
    ASSERT_TRUE(qlp::SystemTimeToFileTime(t, &fileTime));
    uint16_t date, time;
    EXPECT_FALSE(qlp::FileTimeToDosDateTime(fileTime, &date, &time)) << t.year;
  }
  // The bit fields have room for values no clock or calendar has: 24 << 11 is 0xC000, 60 << 5 is
  // 0x0780, and 30 two-second steps are 0x001E. These time rows use the valid date 0x0021, so only
  // the time can cause the refusal.
  struct {
    uint16_t date, time;
  } const invalid[] = {
      {0x0000, 0x0000},  // month 0, day 0
      {0x0001, 0x0000},  // month 0
      {0x0020, 0x0000},  // day 0
      {0x585E, 0x0000},  // 2024-02-30
      {0x0021, 0xC000},  // hour 24
      {0x0021, 0x0780},  // minute 60
      {0x0021, 0x001E},  // second 60
  };
  for (const auto& c : invalid) {
    uint64_t out;
    EXPECT_FALSE(qlp::DosDateTimeToFileTime(c.date, c.time, &out)) << std::hex << c.date << " " << c.time;
  }
}

// 2021-01-15 and 2021-07-15, 12:00:00.1234567 UTC.
const uint64_t kWinter = 132551856001234567ull;
// The fraction of 1234567 ticks shows up any conversion that loses parts of a second, and the two
// dates lie on either side of a summer-time change.
const uint64_t kSummer = 132708240001234567ull;

// Sets no zone, so it runs under whatever zone the host has and checks only what holds in each:
// the round trip and an unchanged fraction of a second.
TEST(LocalTimeTest, LocalAndBackIsTheSameInstant) {
  for (uint64_t utc : {kWinter, kSummer}) {
    uint64_t local, back;
    ASSERT_TRUE(qlp::FileTimeToLocal(utc, &local));
    ASSERT_TRUE(qlp::LocalToFileTime(local, &back));
    EXPECT_EQ(utc, back);
    EXPECT_EQ(utc % 10000000, local % 10000000);  // zones shift whole seconds
  }
}

#ifdef _WIN32
TEST(LocalTimeTest, FixedZones) { GTEST_SKIP() << "the system's zone is the host's under Windows; TZ does not reach it"; }
#else
// POSIX zone strings count the other way from offsetMinutes: they give what is added to local time
// to reach UTC. So "-5:30" is 330 here and "EST5" is -300.
struct ZoneCase {
  const char* zone;
  uint64_t utc;
  int64_t offsetMinutes;  // local - UTC
};

TEST(LocalTimeTest, FixedZones) {
  const ZoneCase cases[] = {
      {"UTC0", kWinter, 0},
      {"UTC0", kSummer, 0},
      {"<+0530>-5:30", kWinter, 330},
      {"<+0530>-5:30", kSummer, 330},
      {"EST5EDT,M3.2.0,M11.1.0", kWinter, -300},  // the offset of that date, not of today
      {"EST5EDT,M3.2.0,M11.1.0", kSummer, -240},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so the previous TZ is back before the next case sets its
    // own.
    qltest::ScopedEnv zone("TZ", c.zone);
    uint64_t local, back;
    ASSERT_TRUE(qlp::FileTimeToLocal(c.utc, &local)) << c.zone;
    // A minute is 600,000,000 ticks. The sum is signed because zones west of UTC have negative
    // offsets.
    EXPECT_EQ(static_cast<int64_t>(c.utc) + c.offsetMinutes * 600000000ll, static_cast<int64_t>(local)) << c.zone;
    ASSERT_TRUE(qlp::LocalToFileTime(local, &back)) << c.zone;
    EXPECT_EQ(c.utc, back) << c.zone;
  }
}

// Noon UTC in July is 08:00 in this zone, four hours behind in summer. The seconds are even, so
// the DOS words lose only the fraction, and the expected result is kSummer cut to a whole second.
TEST(LocalTimeTest, DosTimeOfLocalTimeReadsBackUnderAZone) {
  qltest::ScopedEnv zone("TZ", "EST5EDT,M3.2.0,M11.1.0");
  uint64_t local;
  ASSERT_TRUE(qlp::FileTimeToLocal(kSummer, &local));
  uint16_t date, time;
  ASSERT_TRUE(qlp::FileTimeToDosDateTime(local, &date, &time));
  EXPECT_EQ(0x52EF, date);  // 2021-07-15
  EXPECT_EQ(0x4000, time);  // 08:00:00
  uint64_t dosLocal, utc;
  ASSERT_TRUE(qlp::DosDateTimeToFileTime(date, time, &dosLocal));
  ASSERT_TRUE(qlp::LocalToFileTime(dosLocal, &utc));
  EXPECT_EQ(kSummer - kSummer % 10000000, utc);
}
#endif

TEST(LocalTimeTest, NowIsAfterTheDosEpochAndAdvances) {
  const uint64_t first = qlp::FileTimeNow();
  EXPECT_GT(first, 119600064000000000ull);
  // Equal readings pass, since the clock may not have moved between two calls.
  EXPECT_LE(first, qlp::FileTimeNow());
}

}  // namespace
