// Conversion between the file server's host time (seconds since 1970-01-01 00:00 local time,
// unsigned 32-bit) and FILETIME values in UTC.
#pragma once

#include <windows.h>
#include <cstdint>

// Host seconds (local time) to a FILETIME in UTC.
void hostTimeToFileTime(const std::uint32_t* seconds, FILETIME* out);
// A FILETIME in UTC to host seconds (local time); out[1] := 0. Before 1970 gives 0, beyond
// 0xFFFFFFFF seconds gives 0xFFFFFFFF (never 0, which reads as "no time").
void fileTimeToHostTime(const FILETIME* in, std::uint32_t out[2]);
