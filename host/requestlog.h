// The host's request log: one line per message or event, "<UTC time> <text>", appended to a
// file. Never given a password.
#pragma once

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

namespace hvxhost {

class RequestLog {
 public:
  bool open(const std::filesystem::path& path);  // empty path: the log stays off
  void write(std::string_view text);

 private:
  std::mutex mutex_;
  std::ofstream out_;
};

}  // namespace hvxhost
