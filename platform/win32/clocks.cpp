// Clocks and time records: the tick count, system and local time, and the conversions
// between FILETIME, SYSTEMTIME and local file time.
#include <cstdint>
#include <ctime>

#include <time.h>

#include "internal.h"

namespace hvx::win32::detail {
namespace {

// Days from 1601-01-01 to the civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 134774;  // 134774: 1601 to 1970
}

void civilFromDays(std::int64_t days1601, std::int64_t& y, unsigned& m, unsigned& d) {
  std::int64_t z = days1601 - 134774 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

constexpr std::uint64_t kTicksPerDay = 864000000000ull;
constexpr std::uint64_t kEpoch = 116444736000000000ull;

void toSystemTime(std::uint64_t ft, SYSTEMTIME& st) {
  std::int64_t days = static_cast<std::int64_t>(ft / kTicksPerDay);
  std::uint64_t rest = ft % kTicksPerDay;
  std::int64_t y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st.wHour = static_cast<WORD>(rest / 36000000000ull);
  st.wMinute = static_cast<WORD>(rest / 600000000ull % 60);
  st.wSecond = static_cast<WORD>(rest / 10000000ull % 60);
  st.wMilliseconds = static_cast<WORD>(rest / 10000ull % 1000);
}

// The offset of local time from UTC now, in 100 ns (local = UTC + offset).
std::int64_t localOffsetNow() {
  time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  return static_cast<std::int64_t>(local.tm_gmtoff) * 10000000ll;
}

}  // namespace

std::uint64_t fileTimeNow() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return kEpoch + static_cast<std::uint64_t>(ts.tv_sec) * 10000000ull + static_cast<std::uint64_t>(ts.tv_nsec) / 100;
}

}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

extern "C" {

DWORD WINAPI GetTickCount(void) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<DWORD>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                            static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME fileTime) {
  std::uint64_t v = fileTimeNow();
  fileTime->dwLowDateTime = static_cast<DWORD>(v);
  fileTime->dwHighDateTime = static_cast<DWORD>(v >> 32);
}

void WINAPI GetSystemTime(LPSYSTEMTIME systemTime) { toSystemTime(fileTimeNow(), *systemTime); }

void WINAPI GetLocalTime(LPSYSTEMTIME systemTime) {
  toSystemTime(static_cast<std::uint64_t>(static_cast<std::int64_t>(fileTimeNow()) + localOffsetNow()), *systemTime);
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
  if (fileTime == nullptr || systemTime == nullptr || (fileTime->dwHighDateTime & 0x80000000u)) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  toSystemTime((static_cast<std::uint64_t>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime, *systemTime);
  return TRUE;
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME fileTime) {
  static const unsigned mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (st == nullptr || fileTime == nullptr || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 ||
      st->wMonth > 12 || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool leap = (st->wYear % 4 == 0 && st->wYear % 100 != 0) || st->wYear % 400 == 0;
  unsigned maxDay = mdays[st->wMonth - 1] + (st->wMonth == 2 && leap ? 1 : 0);
  if (st->wDay < 1 || st->wDay > maxDay) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::uint64_t v =
      static_cast<std::uint64_t>(daysFromCivil(st->wYear, st->wMonth, st->wDay)) * kTicksPerDay +
      static_cast<std::uint64_t>(st->wHour) * 36000000000ull + static_cast<std::uint64_t>(st->wMinute) * 600000000ull +
      static_cast<std::uint64_t>(st->wSecond) * 10000000ull + static_cast<std::uint64_t>(st->wMilliseconds) * 10000ull;
  fileTime->dwLowDateTime = static_cast<DWORD>(v);
  fileTime->dwHighDateTime = static_cast<DWORD>(v >> 32);
  return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime) {
  if (fileTime == nullptr || localFileTime == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::int64_t v =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime);
  std::uint64_t r = static_cast<std::uint64_t>(v + localOffsetNow());
  localFileTime->dwLowDateTime = static_cast<DWORD>(r);
  localFileTime->dwHighDateTime = static_cast<DWORD>(r >> 32);
  return TRUE;
}

BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime) {
  if (fileTime == nullptr || localFileTime == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::int64_t v = static_cast<std::int64_t>((static_cast<std::uint64_t>(localFileTime->dwHighDateTime) << 32) |
                                             localFileTime->dwLowDateTime);
  std::uint64_t r = static_cast<std::uint64_t>(v - localOffsetNow());
  fileTime->dwLowDateTime = static_cast<DWORD>(r);
  fileTime->dwHighDateTime = static_cast<DWORD>(r >> 32);
  return TRUE;
}

}  // extern "C"
