// dir: a folder's entries, or the names a pattern matches, with their time and size and the
// totals, as the console lists them.
#include "commandline.h"
#include "commands.h"
#include "messages.h"
#include "paths.h"

#include <chrono>
#include <cstdio>

namespace hvxcmd {

namespace {

// "YYYY-MM-DD  HH:MM" of a FILETIME (UTC).
std::string timeText(const FILETIME& t) {
  using namespace std::chrono;
  const std::uint64_t ticks = std::uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime;
  constexpr std::uint64_t kUnixEpoch = 116444736000000000ull;  // 1970-01-01 in 100 ns ticks
  const std::int64_t seconds = ticks >= kUnixEpoch ? static_cast<std::int64_t>((ticks - kUnixEpoch) / 10000000ull) : 0;
  const sys_seconds at{std::chrono::seconds(seconds)};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss<std::chrono::seconds> clock{at - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u  %02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()));
  return text;
}

}  // namespace

int dirCommand(const Operands& operands) {
  if (operands.size() > 1) return usageError("dir takes one path");
  const std::u16string path = operands.empty() ? u"." : operands[0];
  std::vector<Match> matches;
  std::uint32_t error = 0;
  if (!findMatches(path, true, &matches, &error)) {
    if (error == ERROR_FILE_NOT_FOUND) {
      std::printf(" Directory of %s\n\nFile Not Found\n", narrow(path).c_str());
    }
    reportError("dir", path, error);
    return EXIT_FAILED;
  }
  std::printf(" Directory of %s\n\n", narrow(path).c_str());
  std::uint64_t files = 0, folders = 0, bytes = 0;
  for (const Match& m : matches) {
    const std::string when = timeText(m.written);
    if (m.attributes & FILE_ATTRIBUTE_DIRECTORY) {
      ++folders;
      std::printf("%s    <DIR>          %s\n", when.c_str(), narrow(m.name).c_str());
    } else {
      ++files;
      bytes += m.size;
      std::printf("%s    %14llu %s\n", when.c_str(), static_cast<unsigned long long>(m.size), narrow(m.name).c_str());
    }
  }
  std::printf("%16llu File(s) %14llu bytes\n%16llu Dir(s)\n", static_cast<unsigned long long>(files),
              static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(folders));
  return EXIT_DONE;
}

}  // namespace hvxcmd
