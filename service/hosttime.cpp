// Host time <-> FILETIME: plain arithmetic on 100-ns ticks from the 1970 epoch, the local-time
// step done by the operating system.
#include "hosttime.h"

namespace {

constexpr std::uint64_t kTicksPerSecond = 10000000ULL;
constexpr std::uint64_t kEpoch1970 = 116444736000000000ULL;  // 1970-01-01 in FILETIME ticks

std::uint64_t ticksOf(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

FILETIME fileTimeOf(std::uint64_t ticks) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return t;
}

}  // namespace

void hostTimeToFileTime(const std::uint32_t* seconds, FILETIME* out) {
  FILETIME local = fileTimeOf(kEpoch1970 + static_cast<std::uint64_t>(*seconds) * kTicksPerSecond);
  if (!LocalFileTimeToFileTime(&local, out)) {
    *out = local;
  }
}

void fileTimeToHostTime(const FILETIME* in, std::uint32_t out[2]) {
  FILETIME local;
  if (!FileTimeToLocalFileTime(in, &local)) {
    local = *in;
  }
  std::uint64_t ticks = ticksOf(local);
  std::uint64_t seconds = ticks < kEpoch1970 ? 0 : (ticks - kEpoch1970) / kTicksPerSecond;
  out[0] = seconds > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(seconds);
  out[1] = 0;
}
