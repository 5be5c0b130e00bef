// Shared helpers of the Win32 layer tests: starting the helper program and waiting for it,
// and a helper process with a window that records the end of the session.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hvxtest.h"
#include "windows.h"

namespace w32test {

// Starts hvxw32helper with the arguments (a Windows command line after the program).
inline PROCESS_INFORMATION startHelper(const std::string& arguments, DWORD flags = 0) {
  std::string line = "\"" + hvx::test::programPath("hvxw32helper").string() + "\" " + arguments;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si, &pi)) {
    pi.hProcess = nullptr;
  }
  return pi;
}

// The exit code once the process has ended (within the time-out), else STILL_ACTIVE.
inline DWORD finish(PROCESS_INFORMATION& pi, DWORD timeout = 10000) {
  DWORD code = STILL_ACTIVE;
  if (pi.hProcess && WaitForSingleObject(pi.hProcess, timeout) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  if (code == STILL_ACTIVE && pi.hProcess) TerminateProcess(pi.hProcess, 99);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  if (pi.hThread) CloseHandle(pi.hThread);
  pi.hProcess = pi.hThread = nullptr;
  return code;
}

// The lines of a text file (none when it is missing).
inline std::vector<std::string> linesOf(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline bool hasLine(const std::filesystem::path& file, const std::string& line) {
  for (const auto& l : linesOf(file)) {
    if (l == line) return true;
  }
  return false;
}

// A helper process with one top-level window on a thread of its own ("window" command):
// it records "ready" once the window exists, stays busy for busyMs, records "looping" and
// runs its loop; it records "query WPARAM LPARAM" and "end WPARAM LPARAM" (hex lParam) for
// the end of the session, answers the query as told and exits 0 once WM_ENDSESSION came.
class HelperWindow {
 public:
  HelperWindow(std::filesystem::path record, int answer, DWORD busyMs) : record_(std::move(record)) {
    pi = startHelper("window \"" + record_.string() + "\" " + std::to_string(answer) + " " + std::to_string(busyMs));
  }
  ~HelperWindow() {
    if (pi.hProcess) finish(pi, 0);
  }
  HelperWindow(const HelperWindow&) = delete;
  HelperWindow& operator=(const HelperWindow&) = delete;
  // Waits (bounded) for the line.
  bool reached(const char* line = "ready") const {
    return pi.hProcess && hvx::test::waitUntil([&] { return hasLine(record_, line); });
  }
  // The exit code once it ended (within the time-out), else STILL_ACTIVE.
  DWORD exitCode(DWORD timeout = 10000) { return finish(pi, timeout); }
  const std::filesystem::path& record() const { return record_; }
  PROCESS_INFORMATION pi{};

 private:
  std::filesystem::path record_;
};

}  // namespace w32test
