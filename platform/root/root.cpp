// Locating and creating the workstation root and the build's library and program folders.
#include "hvxroot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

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
    root = home.empty() ? std::filesystem::path("/tmp") / ("hvx-" + std::to_string(::getuid()))
                        : home / ".hvx";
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

}  // namespace hvx
