// The host's request log file.
#include "requestlog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace hvxhost {

bool RequestLog::open(const std::filesystem::path& path) {
  if (path.empty()) return true;
  out_.open(path, std::ios::app);
  return static_cast<bool>(out_);
}

void RequestLog::write(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (!out_.is_open()) return;
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
  char frac[8];
  std::snprintf(frac, sizeof frac, ".%03dZ", static_cast<int>(ms));
  // One line per entry: control characters in the text are shown as '?'.
  std::string line(text);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  out_ << stamp << frac << ' ' << line << '\n';
  out_.flush();
}

}  // namespace hvxhost
