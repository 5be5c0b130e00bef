// The enumeration and resource-information entry points, not built yet: each answers
// ERROR_NOT_SUPPORTED. This file goes when they are built in files of their own.
#include "npentries95.h"

extern "C" {

DWORD WINAPI NPOpenEnum(DWORD, DWORD, DWORD, LPNETRESOURCEA, LPHANDLE) { return hvx::np9::result(ERROR_NOT_SUPPORTED); }
DWORD WINAPI NPEnumResource(HANDLE, LPDWORD, LPVOID, LPDWORD) { return hvx::np9::result(ERROR_NOT_SUPPORTED); }
DWORD WINAPI NPCloseEnum(HANDLE) { return hvx::np9::result(ERROR_NOT_SUPPORTED); }
DWORD WINAPI NPGetResourceParent(LPNETRESOURCEA, LPVOID, LPDWORD) { return hvx::np9::result(ERROR_NOT_SUPPORTED); }
DWORD WINAPI NPFormatNetworkName(LPSTR, LPSTR, LPDWORD, DWORD, DWORD) { return hvx::np9::result(ERROR_NOT_SUPPORTED); }
DWORD WINAPI NPGetResourceInformation(LPNETRESOURCEA, LPVOID, LPDWORD, LPSTR*) {
  return hvx::np9::result(ERROR_NOT_SUPPORTED);
}

}  // extern "C"
