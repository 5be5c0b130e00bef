// Starting hvxhost as a child process, reading its port and stopping it.
#include "hvxhostprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "hvxtest.h"

namespace hvx::test {

HostProcess::HostProcess(std::vector<std::string> args, bool captureErrors) {
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  if (captureErrors && ::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return;
  }
  std::string path = programPath("hvxhost").string();
  std::vector<char*> argv{path.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    if (captureErrors) ::dup2(err[1], 2);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  pid_ = pid;
  ::close(out[1]);
  out_ = out[0];
  if (captureErrors) {
    ::close(err[1]);
    err_ = err[0];
  }
}

HostProcess::~HostProcess() {
  stop();
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

std::string HostProcess::readLine(std::chrono::milliseconds timeout) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (out_ >= 0 && std::chrono::steady_clock::now() < deadline && line.size() < 256) {
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char c;
    if (::read(out_, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return line;
}

std::uint16_t HostProcess::readPort(std::string* error, std::chrono::milliseconds timeout) {
  std::string line = readLine(timeout);
  char* end = nullptr;
  unsigned long port = std::strtoul(line.c_str(), &end, 10);
  if (line.empty() || *end != '\0' || port == 0 || port > 65535) {
    if (error) *error = line.empty() ? "the host printed no port" : "the host printed '" + line + "', not a port";
    return 0;
  }
  return static_cast<std::uint16_t>(port);
}

std::string HostProcess::readErrors() {
  std::string text;
  char buf[256];
  for (int i = 0; err_ >= 0 && i < 64; ++i) {
    pollfd p{err_, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) break;
    ssize_t n = ::read(err_, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

int HostProcess::wait(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (pid_ > 0) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      exited_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

void HostProcess::kill() {
  pid_t pid = pid_;
  if (pid > 0) ::kill(pid, SIGKILL);
}

int HostProcess::stop() {
  if (pid_ <= 0) return 0;
  ::kill(pid_, SIGTERM);
  int rc = wait();
  if (rc == -1 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    rc = wait();
  }
  return rc;
}

}  // namespace hvx::test
