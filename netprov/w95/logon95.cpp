// The logon (43) and log-off (44) notifications of the Windows 95 router.
#include "npentries95.h"
#include "session95.h"

namespace {
constexpr const char* kLogonDoneEvent = "HVX.NP.LOGON.DONE";
}  // namespace

extern "C" {

DWORD WINAPI onLogon(HWND, LPVOID, LPVOID, LPSTR, DWORD, DWORD flags) {
  hvx::np9::EntryTrace trace(50);
  if ((flags & LOGON_INTERACTIVE_FLAG) != 0 && hvx::np9::emulatorPresent()) {
    // The emulator waits for the provider's logon.
    if (HANDLE done = OpenEventA(EVENT_ALL_ACCESS, FALSE, kLogonDoneEvent)) {
      SetEvent(done);
      CloseHandle(done);
    }
  }
  return trace.done(hvx::np9::standingDown() ? ERROR_NO_NETWORK : 0);
}

DWORD WINAPI onLogoff(HWND, LPVOID, DWORD) {
  hvx::np9::EntryTrace trace(51);
  return trace.done(0);
}

}  // extern "C"
