// Host time <-> FILETIME with the workstation in UTC and in a zone east of it.
#include <gtest/gtest.h>

#include "hosttime.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr std::uint64_t kEpoch = 116444736000000000ULL;
constexpr std::uint64_t kTick = 10000000ULL;

std::uint64_t ticks(const FILETIME& t) { return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }
FILETIME fileTime(std::uint64_t v) { return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }

// The UTC offset of local time at that instant, in seconds (local - UTC).
std::int64_t localOffset(std::uint64_t utcTicks) {
  FILETIME utc = fileTime(utcTicks), local;
  EXPECT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  return (static_cast<std::int64_t>(ticks(local)) - static_cast<std::int64_t>(utcTicks)) /
         static_cast<std::int64_t>(kTick);
}

TEST(HostTime, HostSecondsAreLinearLocalTime) {
  // seconds, calendar meaning (local time)
  struct Case {
    std::uint32_t seconds;
    const char* what;
  } cases[] = {
      {0, "1970-01-01 00:00:00"},          {68169600, "1972-02-29 00:00:00"},    {951782400, "2000-02-29 00:00:00"},
      {0x7FFFFFFF, "2038-01-19 03:14:07"}, {4107542400u, "2100-03-01 00:00:00"}, {0xFFFFFFFF, "2106-02-07 06:28:15"},
  };
  for (const Case& c : cases) {
    FILETIME out;
    hostTimeToFileTime(&c.seconds, &out);
    std::uint64_t localTicks = kEpoch + std::uint64_t{c.seconds} * kTick;
    EXPECT_EQ(static_cast<std::int64_t>(localTicks) - static_cast<std::int64_t>(ticks(out)),
              localOffset(ticks(out)) * static_cast<std::int64_t>(kTick))
        << c.what;
    SYSTEMTIME st;
    FILETIME local;
    ASSERT_TRUE(FileTimeToLocalFileTime(&out, &local));
    ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond);
    EXPECT_STREQ(text, c.what);
    std::uint32_t back[2] = {1, 1};
    fileTimeToHostTime(&out, back);
    EXPECT_EQ(back[0], c.seconds) << c.what;
    EXPECT_EQ(back[1], 0u);
  }
}

TEST(HostTime, OutOfRangeTimesAreClampedNotZeroed) {
  std::uint32_t out[2];
  // Before 1970 (a day before, in any zone): the earliest host time.
  FILETIME early = fileTime(kEpoch - 86400 * 2 * kTick);
  fileTimeToHostTime(&early, out);
  EXPECT_EQ(out[0], 0u);
  // Beyond 2106: the latest host time, never "no time".
  FILETIME late = fileTime(kEpoch + (0x100000000ULL + 86400 * 2) * kTick);
  fileTimeToHostTime(&late, out);
  EXPECT_EQ(out[0], 0xFFFFFFFFu);
  // 2040 lies beyond 0x7FFFFFFF and stays a real time.
  FILETIME y2040 = fileTime(kEpoch + 2208988800ULL * kTick);
  fileTimeToHostTime(&y2040, out);
  EXPECT_GT(out[0], 0x7FFFFFFFu);
}

}  // namespace

namespace {

// Host seconds count local time: in a zone two hours east, host 0 is 22:00 UTC the day before.
TEST(HostTime, LocalTimeOfAZoneEastOfUtc) {
  const char* previous = std::getenv("TZ");
  std::string saved = previous ? previous : "";
  setenv("TZ", "XST-2", 1);
  tzset();
  for (std::uint32_t seconds : {0u, 86400u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    FILETIME out;
    hostTimeToFileTime(&seconds, &out);
    EXPECT_EQ(ticks(out), kEpoch + std::uint64_t{seconds} * kTick - 7200 * kTick) << seconds;
    std::uint32_t back[2];
    fileTimeToHostTime(&out, back);
    EXPECT_EQ(back[0], seconds);
  }
  if (previous) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
