// Test support shared by every test program: a fresh workstation root per test, bounded waits,
// and the paths of the built programs.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace hvx::test {

// Points HVX_ROOT at a fresh private folder for the object's life and removes it afterwards;
// the previous value of HVX_ROOT is restored.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// Polls the condition every few milliseconds until it holds or the time-out passes.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A built program of this project, by name (for example "hvxhost").
std::filesystem::path programPath(const std::string& name);

// What a tool run printed (standard output and error together) and its exit code (-1 when it
// did not end by itself).
struct ToolRun {
  int code = -1;
  std::string out;
};
// Runs a built program with arguments (shell words, already quoted) through the shell, bounded
// by timeoutSeconds.
ToolRun runTool(const std::string& program, const std::string& arguments, int timeoutSeconds = 30);

// Starts a built program with these arguments as a child that dies with this process; its
// standard output goes to /dev/null. The pid, or -1.
int startProgram(const std::string& program, const std::vector<std::string>& args);
// Waits (bounded) for a child's end: its exit code, 200 + the signal when killed, -1 (after
// killing it) when it did not end in time.
int finishProgram(int pid, std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace hvx::test
