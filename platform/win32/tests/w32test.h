// Shared helpers of the Win32 layer tests: starting the helper program and waiting for it.
#pragma once

#include <string>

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

}  // namespace w32test
