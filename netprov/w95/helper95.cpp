// Starting the log-off helper hvxsfrrx.
#include <windows.h>

#include <string>

#include "npentries95.h"
#include "session95.h"

namespace hvx::np9 {

namespace {

constexpr const char* kHelperProgram = "\\system\\hvxsfrrx.exe";
constexpr DWORD kWindowsDirectoryRoom = 260;
constexpr DWORD kHelperCreation = DETACHED_PROCESS | NORMAL_PRIORITY_CLASS;

}  // namespace

void startHelperProcess() {
  EntryTrace trace(61);
  if (emulatorPresent()) return;
  char directory[kWindowsDirectoryRoom + 1] = {};
  const UINT length = GetWindowsDirectoryA(directory, sizeof directory);
  if (length == 0 || length > kWindowsDirectoryRoom) return;
  std::string program = std::string(directory, length) + kHelperProgram;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, kHelperCreation, nullptr, nullptr, &startup,
                      &process)) {
    trace.error(1);
    trace.text(2, "startHelperProcess(): " + program + " did not start");
    return;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace hvx::np9
