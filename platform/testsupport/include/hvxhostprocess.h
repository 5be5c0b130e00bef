// hvxhost as a child process, for tests and tools: started with the arguments given, its port
// read from the line it prints once it listens, stopped (SIGTERM, then SIGKILL) when the object
// goes. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace hvx::test {

class HostProcess {
 public:
  // Starts the built hvxhost with these arguments (those after the program's name). Its
  // standard output is read through a pipe; its standard error too when captureErrors is set,
  // otherwise it goes where this process's goes.
  explicit HostProcess(std::vector<std::string> args, bool captureErrors = true);
  ~HostProcess();  // stops the process
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  bool started() const { return pid_ > 0 || exited_; }
  // The first line the program writes on its standard output, within the time-out.
  std::string readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The port the host printed once it listens; 0 when no port line came in time (error says
  // what came instead).
  std::uint16_t readPort(std::string* error = nullptr, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // What the program wrote on its standard error so far (waits up to a second for more).
  std::string readErrors();
  // Waits for the exit: its exit code (128 + the signal when killed), -1 when it did not end.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Kills the process at once, from any thread.
  void kill();
  // SIGTERM, a bounded wait, then SIGKILL; the exit code as wait gives it (0 when not running).
  int stop();

 private:
  std::atomic<pid_t> pid_{-1};
  bool exited_ = false;
  int out_ = -1, err_ = -1;
};

}  // namespace hvx::test
