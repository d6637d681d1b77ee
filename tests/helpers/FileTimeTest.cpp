// DOS date and time conversions (local time both ways, as zip tools expect) and
// file times on disk with their exact 100-ns round trip.
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/PlatformHelpers.h"
#include "tests/helpers/HelpersTestSupport.h"

namespace {

// Builds known instants from calendar fields and sends them through three paths: to local DOS
// words and back, into local words under chosen zones, and onto a file and back. DOS words count
// seconds in steps of two, so those tests expect even seconds, while the disk tests expect every
// 100-ns tick to survive. The zone tests change TZ for the whole process, so their fixture saves
// it first and restores it afterwards.
uint64_t MakeFileTime(int year, int month, int day, int hour, int minute, int second) {
  // Zeroed first, so fields not set below stay 0.
  qlp::SystemTime st{};
  st.year = static_cast<uint16_t>(year);
  st.month = static_cast<uint16_t>(month);
  st.day = static_cast<uint16_t>(day);
  st.hour = static_cast<uint16_t>(hour);
  st.minute = static_cast<uint16_t>(minute);
  st.second = static_cast<uint16_t>(second);
  uint64_t time = 0;
  // An ASSERT cannot be used in a function that returns a value, so a failure is recorded and the
  // function carries on.
  EXPECT_TRUE(qlp::SystemTimeToFileTime(st, &time));
  return time;
}

// File times count 100-ns ticks: 10,000,000 * 100 ns is one second.
constexpr uint64_t kTicksPerSecond = 10000000;

// Instants away from any daylight-saving change, so they survive local time
// and back in every zone; odd seconds and sub-second parts drop to the 2-s step.
TEST(DosTime, RoundTripsThroughLocalTime) {
  const uint64_t times[] = {
      MakeFileTime(1985, 2, 14, 3, 4, 6),
      MakeFileTime(2004, 2, 29, 13, 45, 58),
      MakeFileTime(2019, 7, 15, 23, 59, 58),
      MakeFileTime(2037, 12, 20, 0, 0, 0),
  };
  for (uint64_t time : times) {
    // The extra is 1.1234567 s, less than one 2-s step. For 03:04:06 it gives second 7, stored as
    // 7 / 2 = 3 and read back as 6, so the original instant returns.
    for (uint64_t extra : {uint64_t{0}, kTicksPerSecond + 1234567}) {
      uint16_t date = 0, dosTime = 0;
      ASSERT_TRUE(ql::FileTimeToLocalDosTime(time + extra, &date, &dosTime));
      EXPECT_EQ(time, ql::DosTimeToFileTime(date, dosTime)) << "time " << time << " + " << extra;
    }
  }
}

#ifndef _WIN32
// Day in bits 0-4, month in bits 5-8, years since 1980 above them. 2004-02-29 is 24 << 9 | 2 << 5
// | 29 = 12381.
uint16_t DosDate(int year, int month, int day) { return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day); }
// Half seconds count in bits 0-4, minutes in bits 5-10, hours above. 13:45:58 is 13 << 11 | 45 <<
// 5 | 29 = 28093, and second 59 gives the same word.
uint16_t DosTime(int hour, int minute, int second) { return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2); }

// The zone is the C library's (TZ); the Windows build takes the system's zone.
class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) {
      // Copied into a string because the setenv in SetZone can invalidate the pointer from getenv.
      saved_ = tz;
      hadTz_ = true;
    }
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    // The C library takes up the changed TZ only when told to read it again.
    tzset();
  }
  void SetZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  std::string saved_;
  // Tells a TZ that was set but empty from one that was not set, which must be removed again.
  bool hadTz_ = false;
};

// A zone, an instant in UTC and the local DOS words it must give.
struct ZoneCase {
  const char* tz;
  uint64_t utc;
  uint16_t date, time;
};

TEST_F(ZoneTest, ConvertsToLocalWords) {
  // POSIX zone texts give the offset to add to local time to reach UTC, so "JST-9" is nine hours
  // ahead: 20:00 on 29 February becomes 05:00 on 1 March. The last two rows show the same UTC noon
  // as 7:00 in winter and 8:00 in summer.
  const ZoneCase cases[] = {
      {"UTC0", MakeFileTime(2004, 2, 29, 13, 45, 59), DosDate(2004, 2, 29), DosTime(13, 45, 58)},
      {"JST-9", MakeFileTime(2004, 2, 29, 13, 45, 58), DosDate(2004, 2, 29), DosTime(22, 45, 58)},
      {"JST-9", MakeFileTime(2004, 2, 29, 20, 0, 0), DosDate(2004, 3, 1), DosTime(5, 0, 0)},
      {"EST5EDT,M3.2.0,M11.1.0", MakeFileTime(2010, 1, 10, 12, 0, 0), DosDate(2010, 1, 10), DosTime(7, 0, 0)},
      {"EST5EDT,M3.2.0,M11.1.0", MakeFileTime(2010, 7, 10, 12, 0, 0), DosDate(2010, 7, 10), DosTime(8, 0, 0)},
  };
  for (const ZoneCase& c : cases) {
    SetZone(c.tz);
    uint16_t date = 0, time = 0;
    ASSERT_TRUE(ql::FileTimeToLocalDosTime(c.utc, &date, &time));
    EXPECT_EQ(c.date, date) << c.tz;
    EXPECT_EQ(c.time, time) << c.tz;
    // The integer division rounds down to a 2-s step, so 13:45:59 is expected back as 13:45:58.
    EXPECT_EQ(c.utc / (2 * kTicksPerSecond) * (2 * kTicksPerSecond), ql::DosTimeToFileTime(date, time)) << c.tz;
  }
}

TEST_F(ZoneTest, NowIsLocal) {
  SetZone("JST-9");
  // With the date in the high half, comparing two stamps as numbers compares them in time.
  auto stamp = [](uint16_t date, uint16_t time) { return static_cast<uint32_t>(date) << 16 | time; };
  uint16_t d0, t0, d1, t1, d, t;
  // Readings before and after enclose the tested call, so a step or midnight passing in between
  // does no harm.
  ASSERT_TRUE(ql::FileTimeToLocalDosTime(qlp::FileTimeNow(), &d0, &t0));
  ASSERT_TRUE(ql::GetDosDateTimeNow(&d, &t));
  ASSERT_TRUE(ql::FileTimeToLocalDosTime(qlp::FileTimeNow(), &d1, &t1));
  EXPECT_LE(stamp(d0, t0), stamp(d, t));
  EXPECT_GE(stamp(d1, t1), stamp(d, t));
  // Nine hours away from the UTC words, whatever the moment.
  uint16_t ud, ut;
  ASSERT_TRUE(qlp::FileTimeToDosDateTime(qlp::FileTimeNow(), &ud, &ut));
  // The top five bits are the hour. If the hour turns between the two readings the gap is eight
  // instead of nine, still never zero.
  EXPECT_NE(ut >> 11, t >> 11);
}
#endif

TEST(FileTimeOnDisk, ExactRoundTripPerSelector) {
  qltest::TempFolder folder;
  folder.WriteFile("f.bin", "data");
  const std::string path = folder.Join("f.bin");
  const uint64_t write = MakeFileTime(2011, 5, 6, 7, 8, 9) + 1234567;  // odd 100-ns steps
  const uint64_t access = MakeFileTime(2012, 1, 2, 3, 4, 5) + 7654321;
  ASSERT_TRUE(ql::SetFileTimeOnDisk(path.c_str(), write, 4));
  // Selector 2 sets the access time and must leave the write time set through selector 4
  // unchanged. Reading with 0 gives the write time as well.
  ASSERT_TRUE(ql::SetFileTimeOnDisk(path.c_str(), access, 2));
  EXPECT_EQ(write, ql::GetFileTimeOnDisk(path.c_str(), 0));
  EXPECT_EQ(write, ql::GetFileTimeOnDisk(path.c_str(), 4));
  EXPECT_EQ(access, ql::GetFileTimeOnDisk(path.c_str(), 2));
  // The test sets no time for selector 1, so it can only ask for a nonzero value.
  EXPECT_NE(0u, ql::GetFileTimeOnDisk(path.c_str(), 1));
}

TEST(FileTimeOnDisk, MissingFoldersAndReadOnly) {
  qltest::TempFolder folder;
  const std::string missing = folder.Join("missing.bin");
  // 0 is the answer for failure, both for a missing file and for a folder.
  EXPECT_EQ(0u, ql::GetFileTimeOnDisk(missing.c_str(), 0));
  EXPECT_FALSE(ql::SetFileTimeOnDisk(missing.c_str(), 1, 4));
  EXPECT_EQ(0u, ql::GetFileTimeOnDisk(folder.Path().c_str(), 0));
  EXPECT_FALSE(ql::SetFileTimeOnDisk(folder.Path().c_str(), MakeFileTime(2011, 1, 1, 0, 0, 0), 4));

  folder.WriteFile("ro.bin", "x");
  const std::string readOnly = folder.Join("ro.bin");
  // Read before the flag is set, to show below that the refused call changed nothing.
  const uint64_t before = ql::GetFileTimeOnDisk(readOnly.c_str(), 0);
  ASSERT_TRUE(ql::SetReadOnlyFile(readOnly.c_str(), true));
  EXPECT_FALSE(ql::SetFileTimeOnDisk(readOnly.c_str(), MakeFileTime(2011, 1, 1, 0, 0, 0), 4));
  EXPECT_EQ(before, ql::GetFileTimeOnDisk(readOnly.c_str(), 0));
  // Windows does not delete read-only files, so the flag is cleared before the temporary folder
  // goes.
  ql::SetReadOnlyFile(readOnly.c_str(), false);
}

}  // namespace
