// Entry points of the binding not built yet: each answers ERROR_NOT_SUPPORTED.
#include "npentries95.h"

extern "C" {

DWORD WINAPI NPGetCaps(DWORD) { return 0; }
DWORD WINAPI NPGetConnection(LPSTR, LPSTR, LPDWORD) { return hvx::np9::result(ERROR_NOT_SUPPORTED); }
DWORD WINAPI NPGetUser(LPSTR, LPSTR, LPDWORD) { return hvx::np9::result(ERROR_NOT_SUPPORTED); }
DWORD WINAPI NPAddConnection(HWND, LPNETRESOURCEA, LPSTR, LPSTR, DWORD, LPSTR, LPDWORD, LPDWORD) {
  return hvx::np9::result(ERROR_NOT_SUPPORTED);
}
DWORD WINAPI NPCancelConnection(LPSTR, BOOL) { return hvx::np9::result(ERROR_NOT_SUPPORTED); }
DWORD WINAPI onLogon(HWND, LPVOID, LPVOID, LPSTR, DWORD, DWORD) { return hvx::np9::result(ERROR_NOT_SUPPORTED); }
DWORD WINAPI onLogoff(HWND, LPVOID, DWORD) { return 0; }

}  // extern "C"

namespace hvx::np9 {
void touchServer(const std::string&) {}
}  // namespace hvx::np9
