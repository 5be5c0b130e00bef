// Locating and creating the workstation root and the build's library and program folders.
#include "hvxroot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace hvx {
namespace {

std::filesystem::path envPath(const char* name) {
  const char* v = std::getenv(name);
  if (v != nullptr && *v != '\0') return std::filesystem::path(v);
  return {};
}

void makePrivateDir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::create_directories(dir, ec)) {
    ::chmod(dir.c_str(), 0700);
  }
}

std::filesystem::path selfDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

}  // namespace

std::filesystem::path workstationRoot() {
  std::filesystem::path root = envPath("HVX_ROOT");
  if (root.empty()) {
    std::filesystem::path home = envPath("HOME");
    root = home.empty() ? std::filesystem::path("/tmp") / ("hvx-" + std::to_string(::getuid())) : home / ".hvx";
  }
  makePrivateDir(root);
  return root;
}

std::filesystem::path workstationDir(std::string_view sub) {
  std::filesystem::path dir = workstationRoot() / std::filesystem::path(sub);
  makePrivateDir(dir);
  return dir;
}

std::filesystem::path libraryDir() {
  std::filesystem::path dir = envPath("HVX_LIBDIR");
  return dir.empty() ? selfDir().parent_path() / "lib" : dir;
}

std::filesystem::path programDir() {
  std::filesystem::path dir = envPath("HVX_BINDIR");
  return dir.empty() ? selfDir() : dir;
}

namespace {

std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

std::filesystem::path settingsFile() { return workstationRoot() / "workstation.conf"; }

}  // namespace

std::string workstationSetting(std::string_view key, std::string_view defaultValue) {
  std::ifstream in(settingsFile());
  std::string line;
  while (std::getline(in, line)) {
    auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (trim(std::string_view(line).substr(0, eq)) == key) return trim(std::string_view(line).substr(eq + 1));
  }
  return std::string(defaultValue);
}

bool setWorkstationSetting(std::string_view key, std::string_view value) {
  // One line per setting: a line break (or any control character) in the key or the value
  // would become a setting of its own.
  auto plain = [](std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  };
  if (key.empty() || !plain(key) || !plain(value) || key.find('=') != std::string_view::npos) return false;
  std::vector<std::string> lines;
  {
    std::ifstream in(settingsFile());
    std::string line;
    while (std::getline(in, line)) {
      auto eq = line.find('=');
      if (eq != std::string::npos && line.find('#') > eq && trim(std::string_view(line).substr(0, eq)) == key) continue;
      lines.push_back(line);
    }
  }
  lines.push_back(std::string(key) + "=" + std::string(value));
  auto tmp = settingsFile();
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (const auto& l : lines) out << l << '\n';
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, settingsFile(), ec);
  return !ec;
}

}  // namespace hvx
