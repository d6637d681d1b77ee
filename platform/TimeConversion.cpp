// Calendar arithmetic on file times (100-ns steps since 1601-01-01): system-time
// and DOS date/time forms, the same on both builds; used by zip archives and caches.
#include "platform/PlatformInternal.h"

namespace qlp {
namespace {

// Converts between tick counts, calendar fields and packed DOS values, with SystemTime as the
// middle form that both DOS functions pass through. Ticks are split into whole days and a rest
// within the day; the two civil-date helpers handle the days and plain division the rest. Range
// checks sit in the public functions, and the helpers rely on them. No time zone is applied
// anywhere.
constexpr uint64_t kTicksPerMillisecond = 10000;
constexpr uint64_t kTicksPerDay = 86400ull * internal::kFileTimeTicksPerSecond;
// Days from 0000-03-01 (the proleptic Gregorian era start used below) to 1601-01-01.
constexpr int64_t kDaysTo1601 = 584694;

bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Expects a month from 1 to 12, since it indexes the table directly.
int DaysInMonth(int64_t year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 0000-03-01 for a civil date (months counted from March, so the
// leap day comes last in the year).
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // January and February count as the end of the previous year.
  year -= month <= 2;
  const int64_t era = year / 400;  // years here are never negative
  const int64_t yearOfEra = year - era * 400;
  // Months from March on follow a pattern of 153 days per five months. 1 January has month index
  // 10, so (1530 + 2) / 5 gives day 306.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 1601-01-01 becomes year 1600, era 4, day 306: 4 * 146097 + 306 = 584694, which is kDaysTo1601.
  return era * 146097 + dayOfEra;
}

void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
  const int64_t era = days / 146097;
  const int64_t dayOfEra = days - era * 146097;
  // Takes the leap days out before dividing by 365. For the last day of an era, 146096 - 100 + 4 -
  // 1 = 145999 gives year 399; a plain division would give 400.
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  *day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  *month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  *year = yearOfEra + era * 400 + (*month <= 2);
}

}  // namespace

bool FileTimeToSystemTime(uint64_t time, SystemTime* out) {
  if (!out || time >= 0x8000000000000000ull) return false;  // Win32's limit
  const int64_t days = static_cast<int64_t>(time / kTicksPerDay);
  const uint64_t rest = time % kTicksPerDay;
  int64_t year;
  int month, day;
  CivilFromDays(days + kDaysTo1601, &year, &month, &day);
  out->year = static_cast<uint16_t>(year);
  out->month = static_cast<uint16_t>(month);
  out->day = static_cast<uint16_t>(day);
  out->dayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
  const uint64_t ms = rest / kTicksPerMillisecond;
  out->hour = static_cast<uint16_t>(ms / 3600000);
  out->minute = static_cast<uint16_t>(ms / 60000 % 60);
  out->second = static_cast<uint16_t>(ms / 1000 % 60);
  out->milliseconds = static_cast<uint16_t>(ms % 1000);
  return true;
}

bool SystemTimeToFileTime(const SystemTime& in, uint64_t* out) {
  // The month is checked before DaysInMonth uses it as an index. Years before 1601 would make the
  // day count negative. dayOfWeek is ignored.
  if (!out || in.year < 1601 || in.year > 30827 || in.month < 1 || in.month > 12 || in.day < 1 ||
      in.day > DaysInMonth(in.year, in.month) || in.hour > 23 || in.minute > 59 || in.second > 59 ||
      in.milliseconds > 999)
    return false;
  const int64_t days = DaysFromCivil(in.year, in.month, in.day) - kDaysTo1601;
  const uint64_t ms = ((in.hour * 60ull + in.minute) * 60 + in.second) * 1000 + in.milliseconds;
  *out = static_cast<uint64_t>(days) * kTicksPerDay + ms * kTicksPerMillisecond;
  return true;
}

// Seconds are stored halved, so an odd second is lost: 59 is kept as 29 and reads back as 58. The
// seven year bits reach from 1980 to 2107.
bool FileTimeToDosDateTime(uint64_t time, uint16_t* dosDate, uint16_t* dosTime) {
  SystemTime st;
  if (!dosDate || !dosTime || !FileTimeToSystemTime(time, &st) || st.year < 1980 || st.year > 2107) return false;
  *dosDate = static_cast<uint16_t>((st.year - 1980) << 9 | st.month << 5 | st.day);
  *dosTime = static_cast<uint16_t>(st.hour << 11 | st.minute << 5 | st.second / 2);
  return true;
}

bool DosDateTimeToFileTime(uint16_t dosDate, uint16_t dosTime, uint64_t* out) {
  SystemTime st{};
  st.year = static_cast<uint16_t>(1980 + (dosDate >> 9));
  st.month = static_cast<uint16_t>(dosDate >> 5 & 0x0f);
  st.day = static_cast<uint16_t>(dosDate & 0x1f);
  st.hour = static_cast<uint16_t>(dosTime >> 11);
  st.minute = static_cast<uint16_t>(dosTime >> 5 & 0x3f);
  st.second = static_cast<uint16_t>((dosTime & 0x1f) * 2);
  return SystemTimeToFileTime(st, out);  // rejects month 0, day 0, hour 24, second 60 ...
}

}  // namespace qlp
