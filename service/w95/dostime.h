// Host time (unsigned seconds since 1970-01-01 00:00:00) to and from DOS date and time words.
// The calendar is the true one, as in the service's FILETIME routines, so both platforms give
// one host time for one date.
#pragma once

#include <cstdint>

namespace w95 {

struct DosDateTime {
  std::uint32_t date;  // (year - 1980) << 9 | month << 5 | day
  std::uint32_t time;  // hour << 11 | minute << 5 | second / 2
};

// applyZone 1: the value is first moved by (Bias + DaylightBias) minutes when the zone is known;
// the caller's value is never changed. Dates before 1980 give 1980-01-01 00:00:02.
DosDateTime hostTimeToDosDateTime(const std::uint32_t* seconds, std::int32_t applyZone);
// pair[0] date, pair[1] time; no zone. A month outside 1-12 gives 0, a result beyond
// 0xFFFFFFFF gives 0xFFFFFFFF (never 0, which reads as "no time").
std::uint32_t dosDateTimeToHostTime(const std::uint32_t pair[2]);
// False for a DOS date whose month is 0 or 13-15: a set request answers 87 for it.
bool isValidDosDate(std::uint32_t date);

}  // namespace w95
