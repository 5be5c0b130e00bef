// The entry points hvxsfnpn exports to the router, by name, and what they share inside.
#pragma once

#include <npapi.h>
#include <pitrace.h>

#include "entrytrace.h"

#include <string>

#ifndef DLL_PROCESS_ATTACH
#define DLL_PROCESS_ATTACH 1u
#endif

extern "C" {
DWORD WINAPI NPGetCaps(DWORD index);
DWORD WINAPI NPGetUser(LPWSTR name, LPWSTR userName, LPDWORD length);
DWORD WINAPI NPAddConnection(LPNETRESOURCEW netResource, LPWSTR password, LPWSTR userName);
DWORD WINAPI NPAddConnection3(HWND owner, LPNETRESOURCEW netResource, LPWSTR password, LPWSTR userName, DWORD flags);
DWORD WINAPI NPCancelConnection(LPWSTR name, BOOL force);
DWORD WINAPI NPGetConnection(LPWSTR localName, LPWSTR remoteName, LPDWORD length);
DWORD WINAPI NPOpenEnum(DWORD scope, DWORD type, DWORD usage, LPNETRESOURCEW netResource, LPHANDLE enumHandle);
DWORD WINAPI NPEnumResource(HANDLE enumHandle, LPDWORD count, LPVOID buffer, LPDWORD bufferSize);
DWORD WINAPI NPCloseEnum(HANDLE enumHandle);
DWORD WINAPI NPGetResourceInformation(LPNETRESOURCEW netResource, LPVOID buffer, LPDWORD bufferSize, LPWSTR* system);
DWORD WINAPI NPGetResourceParent(LPNETRESOURCEW netResource, LPVOID buffer, LPDWORD bufferSize);
DWORD WINAPI NPFormatNetworkName(LPWSTR remoteName, LPWSTR formattedName, LPDWORD length, DWORD flags,
                                 DWORD averageCharsPerLine);
DWORD WINAPI NPLogonNotify(PLUID logonId, LPCWSTR authentInfoType, LPVOID authentInfo, LPCWSTR previousAuthentInfoType,
                           LPVOID previousAuthentInfo, LPWSTR stationName, LPVOID stationHandle, LPWSTR* logonScript);
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
}

namespace hvx::npn {

// The provider name read at load (at most 127 characters).
std::u16string providerName();
void readProviderName();
// True when the coexisting suite owns network drives: the provider stands down.
bool standingDown();
// Sets a non-zero result as the thread's last error and returns it.
inline DWORD result(DWORD code) { return np::lastErrorResult(code); }
// The entry, exit and result records of one entry point (trace component 5, unit 1).
using EntryTrace = np::EntryTrace<1>;

// Win32 error of a failed FSCTL_RDR_ADD_CONNECTION.
DWORD addConnectionError(NTSTATUS status);

}  // namespace hvx::npn
