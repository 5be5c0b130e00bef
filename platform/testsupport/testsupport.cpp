// Fresh workstation roots, bounded polling and program paths for tests.
#include "hvxtest.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "hvxroot.h"

namespace hvx::test {

TempRoot::TempRoot() {
  const char* prev = std::getenv("HVX_ROOT");
  if (prev != nullptr) {
    hadPrevious_ = true;
    previous_ = prev;
  }
  std::string templ = (std::filesystem::temp_directory_path() / "hvxroot-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
  ::setenv("HVX_ROOT", path_.c_str(), 1);
}

TempRoot::~TempRoot() {
  if (hadPrevious_) {
    ::setenv("HVX_ROOT", previous_.c_str(), 1);
  } else {
    ::unsetenv("HVX_ROOT");
  }
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::filesystem::path programPath(const std::string& name) { return hvx::programDir() / name; }

ToolRun runTool(const std::string& program, const std::string& arguments, int timeoutSeconds) {
  std::string cmd =
      "timeout " + std::to_string(timeoutSeconds) + " '" + programPath(program).string() + "' " + arguments + " 2>&1";
  ToolRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) r.out += buf;
  int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace hvx::test
