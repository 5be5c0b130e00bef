// GetTimeZoneInformation: the bias, names and daylight-saving changes of the local time
// zone, found from the C library's local time.
#include <cstring>
#include <ctime>

#include <time.h>

#include "internal.h"

namespace hvx::win32::detail {
namespace {

void utf16Name(const char* text, WCHAR* out, std::size_t count) {
  std::size_t i = 0;
  for (; text && text[i] && i + 1 < count; ++i) out[i] = static_cast<unsigned char>(text[i]);
  out[i] = 0;
}

// A daylight-saving change of the given year: the hour at which tm_isdst changes to 'to'.
bool findTransition(int year, int to, SYSTEMTIME& when) {
  tm start{};
  start.tm_year = year - 1900;
  start.tm_mon = 0;
  start.tm_mday = 1;
  start.tm_hour = 12;
  start.tm_isdst = -1;
  time_t t = mktime(&start);
  tm prev{};
  localtime_r(&t, &prev);
  for (int day = 0; day < 366; ++day) {
    time_t next = t + 86400;
    tm cur{};
    localtime_r(&next, &cur);
    if (cur.tm_year != year - 1900) break;
    if (cur.tm_isdst != prev.tm_isdst && cur.tm_isdst == to) {
      // Narrow it to the hour.
      for (time_t h = t; h <= next; h += 3600) {
        tm x{};
        localtime_r(&h, &x);
        if (x.tm_isdst == to) {
          time_t before = h - 3600;
          tm b{};
          localtime_r(&before, &b);
          int days = b.tm_mday;
          int month = b.tm_mon + 1;
          when = SYSTEMTIME{};
          when.wMonth = static_cast<WORD>(month);
          when.wDayOfWeek = static_cast<WORD>(b.tm_wday);
          int week = (days - 1) / 7 + 1;
          static const int mdays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
          if (days + 7 > mdays[month - 1]) week = 5;
          when.wDay = static_cast<WORD>(week);
          when.wHour = static_cast<WORD>(b.tm_hour + 1);
          return true;
        }
      }
    }
    prev = cur;
    t = next;
  }
  return false;
}

// The UTC offset at noon on the 15th of the first month of `year` (years since 1900) whose
// daylight-saving state is `daylight`; `offset` stays as it is when no month is.
void offsetInSeason(int year, bool daylight, long& offset) {
  for (int m = 0; m < 12; ++m) {
    tm probe{};
    probe.tm_year = year;
    probe.tm_mon = m;
    probe.tm_mday = 15;
    probe.tm_hour = 12;
    probe.tm_isdst = -1;
    time_t pt = mktime(&probe);
    tm x{};
    localtime_r(&pt, &x);
    if ((x.tm_isdst > 0) == daylight) {
      offset = x.tm_gmtoff;
      return;
    }
  }
}

}  // namespace
}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

extern "C" {

DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info) {
  if (info == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  std::memset(info, 0, sizeof *info);
  tzset();
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  int year = local.tm_year + 1900;
  SYSTEMTIME toDaylight{}, toStandard{};
  bool hasDst = findTransition(year, 1, toDaylight) && findTransition(year, 0, toStandard);
  // The standard offset: from a moment of the year without daylight saving.
  long standardOffset = local.tm_gmtoff;
  long daylightOffset = local.tm_gmtoff;
  if (hasDst) {
    if (local.tm_isdst > 0) {
      standardOffset = local.tm_gmtoff - 3600;
      offsetInSeason(local.tm_year, false, standardOffset);
    } else {
      offsetInSeason(local.tm_year, true, daylightOffset);
    }
  }
  info->Bias = static_cast<LONG>(-standardOffset / 60);
  utf16Name(tzname[0], info->StandardName, 32);
  utf16Name(tzname[1], info->DaylightName, 32);
  if (!hasDst) return TIME_ZONE_ID_UNKNOWN;
  info->StandardDate = toStandard;
  info->DaylightDate = toDaylight;
  info->StandardBias = 0;
  info->DaylightBias = static_cast<LONG>(-(daylightOffset - standardOffset) / 60);
  return local.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

}  // extern "C"
