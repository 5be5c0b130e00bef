// DOS date and time arithmetic on signed 64-bit copies, days counted from 1970 with the
// cumulative-days table and the true leap rule.
#include "dostime.h"

#include <windows.h>

#include <array>

namespace w95 {
namespace {

constexpr std::array<std::int64_t, 13> kDaysBeforeMonth = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kFirstDosYear = 1980;
constexpr std::int64_t kLastDosYear = 1980 + 127;
constexpr std::int64_t kMaxHostSeconds = 0xFFFFFFFFLL;

bool isLeap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Leap years from year 1 up to and including the given year.
std::int64_t leapYearsThrough(std::int64_t year) { return year / 4 - year / 100 + year / 400; }

std::int64_t daysBeforeYear(std::int64_t year) {
  return (year - 1970) * 365 + leapYearsThrough(year - 1) - leapYearsThrough(1969);
}

std::int64_t zoneShiftSeconds() {
  TIME_ZONE_INFORMATION zone{};
  if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return 0;
  return (static_cast<std::int64_t>(zone.Bias) + zone.DaylightBias) * 60;
}

}  // namespace

DosDateTime hostTimeToDosDateTime(const std::uint32_t* seconds, std::int32_t applyZone) {
  std::int64_t s = *seconds;
  if (applyZone == 1) s += zoneShiftSeconds();
  std::int64_t days = s >= 0 ? s / kSecondsPerDay : -1;
  std::int64_t year = 1970;
  while (days >= 0 && days >= (isLeap(year) ? 366 : 365)) {
    days -= isLeap(year) ? 366 : 365;
    ++year;
  }
  if (s < 0 || year < kFirstDosYear) return {0x21, 1};                                       // 1980-01-01 00:00:02
  if (year > kLastDosYear) return {127u << 9 | 12u << 5 | 31u, 23u << 11 | 59u << 5 | 29u};  // the last DOS time
  std::int64_t month = 12;
  auto before = [&](std::int64_t m) { return kDaysBeforeMonth[m] + (m > 2 && isLeap(year) ? 1 : 0); };
  while (month > 1 && days < before(month)) --month;
  std::int64_t day = days - before(month) + 1;
  std::int64_t inDay = s % kSecondsPerDay;
  std::int64_t hour = inDay / 3600, minute = inDay / 60 % 60, second = inDay % 60;
  return {static_cast<std::uint32_t>((year - kFirstDosYear) << 9 | month << 5 | day),
          static_cast<std::uint32_t>(hour << 11 | minute << 5 | second / 2)};
}

bool isValidDosDate(std::uint32_t date) {
  std::uint32_t month = (date >> 5) & 0xF;
  return month >= 1 && month <= 12;
}

std::uint32_t dosDateTimeToHostTime(const std::uint32_t pair[2]) {
  std::uint32_t date = pair[0], time = pair[1];
  if (!isValidDosDate(date)) return 0;
  std::int64_t year = ((date >> 9) & 0x7F) + kFirstDosYear;
  std::int64_t month = (date >> 5) & 0xF, day = date & 0x1F;
  std::int64_t hour = (time >> 11) & 0x1F, minute = (time >> 5) & 0x3F, second = 2 * (time & 0x1F);
  std::int64_t days = daysBeforeYear(year) + kDaysBeforeMonth[month] + (month > 2 && isLeap(year) ? 1 : 0) + day - 1;
  std::int64_t result = days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  if (result < 0) return 0;
  return result > kMaxHostSeconds ? 0xFFFFFFFFu : static_cast<std::uint32_t>(result);
}

}  // namespace w95
