// DOS error codes of core results and DOS date and time of host seconds.
#include <gtest/gtest.h>

#include "w95/dostime.h"
#include "w95/todoserror.h"

#include <windows.h>

#include <cstdint>

namespace {

using w95::DosDateTime;

TEST(ToDosError, HostCodesCoreCodesAndPassThrough) {
  const std::uint16_t hostTable[34] = {0,  32, 2,  3,  80, 5,   31, 206, 254, 5,  33, 112, 5,  5,  31, 15, 31,
                                       31, 18, 31, 31, 5,  232, 5,  31,  31,  31, 31, 31,  31, 31, 31, 32, 33};
  for (std::uint16_t code = 0; code < 34; ++code) EXPECT_EQ(w95::toDosError(code), hostTable[code]) << code;
  for (std::uint16_t code = 0x8001; code <= 0x801F; ++code) {
    EXPECT_EQ(w95::toDosError(code), code == 0x8013 ? 111 : 31) << std::hex << code;
  }
  for (std::uint16_t code : {34, 50, 87, 88, 124, 1244, 0x7FFF, 0x8000, 0x8020, 0xFFFF}) {
    EXPECT_EQ(w95::toDosError(code), code) << code;
  }
}

std::uint32_t dosDate(int year, int month, int day) {
  return static_cast<std::uint32_t>((year - 1980) << 9 | month << 5 | day);
}
std::uint32_t dosTime(int hour, int minute, int second) {
  return static_cast<std::uint32_t>(hour << 11 | minute << 5 | second / 2);
}

// Host seconds as the service's FILETIME routines count them: the true calendar from 1970.
std::uint32_t calendarSeconds(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  FILETIME ft;
  EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
  std::uint64_t ticks = (std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
  return static_cast<std::uint32_t>((ticks - 116444736000000000ULL) / 10000000ULL);
}

TEST(DosTime, TableOfDatesBothWays) {
  struct Case {
    int year, month, day, hour, minute, second;
  };
  const Case cases[] = {
      {1980, 1, 1, 0, 0, 0},   {1999, 12, 31, 23, 59, 58}, {2000, 2, 29, 0, 0, 0},  {2000, 3, 1, 12, 30, 10},
      {2038, 1, 19, 3, 14, 6}, {2038, 1, 19, 3, 14, 8},    {2099, 12, 31, 0, 0, 0}, {2100, 2, 28, 23, 59, 58},
      {2100, 3, 1, 0, 0, 0},   {2106, 2, 7, 6, 28, 14},
  };
  for (const Case& c : cases) {
    std::uint32_t expected = calendarSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second);
    std::uint32_t pair[2] = {dosDate(c.year, c.month, c.day), dosTime(c.hour, c.minute, c.second)};
    EXPECT_EQ(w95::dosDateTimeToHostTime(pair), expected) << c.year << "-" << c.month << "-" << c.day;
    DosDateTime back = w95::hostTimeToDosDateTime(&expected, 0);
    EXPECT_EQ(back.date, pair[0]) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(back.time, pair[1]) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(DosTime, EdgesOfTheRange) {
  std::uint32_t zero = 0;
  DosDateTime first = w95::hostTimeToDosDateTime(&zero, 0);
  EXPECT_EQ(first.date, dosDate(1980, 1, 1));
  EXPECT_EQ(first.time, dosTime(0, 0, 2)) << "before 1980: 1980-01-01 00:00:02";
  std::uint32_t leapDay = 951782400;
  EXPECT_EQ(w95::hostTimeToDosDateTime(&leapDay, 0).date, dosDate(2000, 2, 29));

  // Past the signed range the value is a time, not "no time"; past the unsigned one it is clamped.
  std::uint32_t y2038[2] = {dosDate(2038, 1, 19), dosTime(3, 14, 8)};
  EXPECT_EQ(w95::dosDateTimeToHostTime(y2038), 0x80000000u);
  std::uint32_t last[2] = {dosDate(2107, 12, 31), dosTime(23, 59, 58)};
  EXPECT_EQ(w95::dosDateTimeToHostTime(last), 0xFFFFFFFFu);
  std::uint32_t max = 0xFFFFFFFFu;
  EXPECT_EQ(w95::hostTimeToDosDateTime(&max, 0).date, dosDate(2106, 2, 7));
}

TEST(DosTime, MonthsOutsideTheTable) {
  for (int month : {0, 13, 14, 15}) {
    std::uint32_t date = static_cast<std::uint32_t>(20 << 9 | month << 5 | 1);
    std::uint32_t pair[2] = {date, 0};
    EXPECT_FALSE(w95::isValidDosDate(date)) << month;
    EXPECT_EQ(w95::dosDateTimeToHostTime(pair), 0u) << month;
  }
  EXPECT_TRUE(w95::isValidDosDate(dosDate(2000, 12, 1)));
}

TEST(DosTime, ZoneShiftWorksOnACopy) {
  TIME_ZONE_INFORMATION zone{};
  ASSERT_NE(GetTimeZoneInformation(&zone), TIME_ZONE_ID_INVALID);
  std::int64_t shift = (static_cast<std::int64_t>(zone.Bias) + zone.DaylightBias) * 60;
  std::uint32_t seconds = calendarSeconds(2001, 6, 15, 12, 0, 0);
  const std::uint32_t kept = seconds;
  std::uint32_t shifted = static_cast<std::uint32_t>(seconds + shift);
  DosDateTime zoned = w95::hostTimeToDosDateTime(&seconds, 1);
  DosDateTime plain = w95::hostTimeToDosDateTime(&shifted, 0);
  EXPECT_EQ(seconds, kept) << "the caller's value is not changed";
  EXPECT_EQ(zoned.date, plain.date);
  EXPECT_EQ(zoned.time, plain.time);
}

}  // namespace
