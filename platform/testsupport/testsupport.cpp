// Fresh workstation roots, bounded polling and program paths for tests.
#include "hvxtest.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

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

int startProgram(const std::string& program, const std::vector<std::string>& args) {
  std::string path = programPath(program).string();
  std::vector<std::string> words = args;
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that fails hard
    std::vector<char*> argv{path.data()};
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

int finishProgram(int pid, std::chrono::milliseconds timeout) {
  int status = 0;
  if (!waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

}  // namespace hvx::test
