// Version and code pages from the workstation settings, code-page conversion, clocks and
// time zone, narrow string helpers and critical sections.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <vector>
#include <cstdio>

#include <iconv.h>
#include <time.h>

#include "hvxroot.h"
#include "internal.h"

namespace hvx::win32::detail {
namespace {

bool isWindows95() {
  std::string p = hvx::workstationSetting("platform", "NT");
  return p == "95" || equalNoCase(p, "win95") || equalNoCase(p, "windows95");
}

UINT settingNumber(const char* key, UINT fallback) {
  std::string v = hvx::workstationSetting(key, "");
  char* end = nullptr;
  unsigned long n = std::strtoul(v.c_str(), &end, 10);
  if (v.empty() || end == v.c_str() || *end != '\0' || n == 0 || n > 65535) return fallback;
  return static_cast<UINT>(n);
}

UINT realCodePage(UINT cp) {
  if (cp == CP_ACP || cp == CP_THREAD_ACP) return GetACP();
  if (cp == CP_OEMCP) return GetOEMCP();
  return cp;
}

iconv_t openConverter(UINT cp, bool toWide) {
  std::vector<std::string> names;
  if (cp == CP_UTF8) {
    names = {"UTF-8"};
  } else if (cp == CP_UTF7) {
    names = {"UTF-7"};
  } else {
    char padded[16];
    std::snprintf(padded, sizeof padded, "%03u", cp);
    names = {"CP" + std::to_string(cp), std::string("CP") + padded, "IBM" + std::to_string(cp), std::string("IBM") + padded};
  }
  for (const auto& name : names) {
    iconv_t cd = toWide ? iconv_open("UTF-16LE", name.c_str()) : iconv_open(name.c_str(), "UTF-16LE");
    if (cd != reinterpret_cast<iconv_t>(-1)) return cd;
  }
  return reinterpret_cast<iconv_t>(-1);
}

bool singleByte(UINT cp) {
  switch (cp) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
    case CP_UTF7:
    case CP_UTF8: return false;
    default: return true;
  }
}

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

std::uint64_t nowFileTime() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return kEpoch + static_cast<std::uint64_t>(ts.tv_sec) * 10000000ull + static_cast<std::uint64_t>(ts.tv_nsec) / 100;
}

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

}  // namespace
}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

extern "C" {

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  if (info == nullptr || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  info->dwMajorVersion = 4;
  info->dwMinorVersion = 0;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  if (isWindows95()) {
    info->dwBuildNumber = 0x040003B6u;  // 4.0.950
    info->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
  } else {
    info->dwBuildNumber = 1381;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::strcpy(info->szCSDVersion, "Service Pack 6");
  }
  return TRUE;
}

DWORD WINAPI GetVersion(void) { return isWindows95() ? 0xC0000004u : 0x05650004u; }

UINT WINAPI GetOEMCP(void) { return settingNumber("oemcp", 437); }
UINT WINAPI GetACP(void) { return settingNumber("ansicp", 1252); }

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wideChar,
                               int wideCharCount) {
  if (multiByte == nullptr || multiByteCount == 0 || wideCharCount < 0 || (wideCharCount > 0 && wideChar == nullptr)) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT cp = realCodePage(codePage);
  std::size_t inLen = multiByteCount < 0 ? std::strlen(multiByte) + 1 : static_cast<std::size_t>(multiByteCount);
  iconv_t cd = openConverter(cp, true);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string out;
  out.reserve(inLen);
  char* in = const_cast<char*>(multiByte);
  std::size_t left = inLen;
  char16_t buf[256];
  while (left > 0) {
    char* o = reinterpret_cast<char*>(buf);
    std::size_t room = sizeof buf;
    std::size_t r = iconv(cd, &in, &left, &o, &room);
    out.append(buf, (sizeof buf - room) / sizeof(char16_t));
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      if (flags & MB_ERR_INVALID_CHARS) {
        iconv_close(cd);
        setError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      // An undefined byte keeps its value in a single-byte code page, else becomes U+FFFD.
      out.push_back(singleByte(cp) ? static_cast<char16_t>(static_cast<unsigned char>(*in)) : u'\uFFFD');
      ++in;
      --left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  if (wideCharCount == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<std::size_t>(wideCharCount)) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(wideChar, out.data(), out.size() * sizeof(char16_t));
  return static_cast<int>(out.size());
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wideChar, int wideCharCount, LPSTR multiByte,
                               int multiByteCount, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (wideChar == nullptr || wideCharCount == 0 || multiByteCount < 0 || (multiByteCount > 0 && multiByte == nullptr)) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT cp = realCodePage(codePage);
  if ((cp == CP_UTF8 || cp == CP_UTF7) && (defaultChar || usedDefaultChar)) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t inUnits = 0;
  if (wideCharCount < 0) {
    while (wideChar[inUnits]) ++inUnits;
    ++inUnits;
  } else {
    inUnits = static_cast<std::size_t>(wideCharCount);
  }
  iconv_t cd = openConverter(cp, false);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string fallback = defaultChar ? std::string(defaultChar) : std::string("?");
  if (usedDefaultChar) *usedDefaultChar = FALSE;
  std::string out;
  char* in = reinterpret_cast<char*>(const_cast<WCHAR*>(wideChar));
  std::size_t left = inUnits * sizeof(char16_t);
  char buf[512];
  while (left > 0) {
    char* o = buf;
    std::size_t room = sizeof buf;
    std::size_t r = iconv(cd, &in, &left, &o, &room);
    out.append(buf, sizeof buf - room);
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      out += fallback;
      if (usedDefaultChar) *usedDefaultChar = TRUE;
      std::size_t skip = left >= 2 ? 2 : left;
      char16_t unit = 0;
      std::memcpy(&unit, in, skip);
      if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4) skip = 4;
      in += skip;
      left -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  if (multiByteCount == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<std::size_t>(multiByteCount)) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(multiByte, out.data(), out.size());
  return static_cast<int>(out.size());
}

DWORD WINAPI GetTickCount(void) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<DWORD>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME fileTime) {
  std::uint64_t v = nowFileTime();
  fileTime->dwLowDateTime = static_cast<DWORD>(v);
  fileTime->dwHighDateTime = static_cast<DWORD>(v >> 32);
}

void WINAPI GetSystemTime(LPSYSTEMTIME systemTime) { toSystemTime(nowFileTime(), *systemTime); }

void WINAPI GetLocalTime(LPSYSTEMTIME systemTime) {
  toSystemTime(static_cast<std::uint64_t>(static_cast<std::int64_t>(nowFileTime()) + localOffsetNow()), *systemTime);
}

// The UTC offset at noon on the 15th of the first month of `year` (years since 1900) whose
// daylight-saving state is `daylight`; `offset` stays as it is when no month is.
static void offsetInSeason(int year, bool daylight, long& offset) {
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
  std::uint64_t v = static_cast<std::uint64_t>(daysFromCivil(st->wYear, st->wMonth, st->wDay)) * kTicksPerDay +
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
  std::int64_t v = static_cast<std::int64_t>((static_cast<std::uint64_t>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime);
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

int WINAPI lstrlenA(LPCSTR string) { return string ? static_cast<int>(std::strlen(string)) : 0; }

LPSTR WINAPI lstrcpyA(LPSTR destination, LPCSTR source) {
  if (!destination || !source) return nullptr;
  return std::strcpy(destination, source);
}

LPSTR WINAPI lstrcpynA(LPSTR destination, LPCSTR source, int maxLength) {
  if (!destination || !source || maxLength <= 0) return nullptr;
  int i = 0;
  for (; i < maxLength - 1 && source[i]; ++i) destination[i] = source[i];
  destination[i] = '\0';
  return destination;
}

int WINAPI lstrcmpiA(LPCSTR first, LPCSTR second) {
  if (!first || !second) return first ? 1 : (second ? -1 : 0);
  for (;; ++first, ++second) {
    unsigned char a = static_cast<unsigned char>(*first);
    unsigned char b = static_cast<unsigned char>(*second);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

LPSTR WINAPI CharUpperA(LPSTR string) {
  if (IS_INTRESOURCE(string)) {
    // A single character in the low word.
    unsigned char c = static_cast<unsigned char>(reinterpret_cast<ULONG_PTR>(string));
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(c));
  }
  for (char* p = string; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    // ASCII, and the letters of the Latin-1 range of the ANSI code page.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) *p = static_cast<char>(c - 32);
  }
  return string;
}

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
  static_assert(sizeof(std::recursive_mutex) <= sizeof(section->opaque));
  static_assert(alignof(std::recursive_mutex) <= 16);
  new (section->opaque) std::recursive_mutex;
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
  std::launder(reinterpret_cast<std::recursive_mutex*>(section->opaque))->~recursive_mutex();
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
  std::launder(reinterpret_cast<std::recursive_mutex*>(section->opaque))->lock();
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return std::launder(reinterpret_cast<std::recursive_mutex*>(section->opaque))->try_lock() ? TRUE : FALSE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
  std::launder(reinterpret_cast<std::recursive_mutex*>(section->opaque))->unlock();
}

}  // extern "C"
