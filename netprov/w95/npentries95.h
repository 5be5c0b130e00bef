// The entry points hvxsfnp9 exports to the Windows 95 router (by ordinal, see ordinals.cpp)
// and what the binding's files share: the provider name, the stand-down test, the result and
// trace helper.
#pragma once

#include <npapi.h>
#include <pitrace.h>

#include "entrytrace.h"

#include <cstdint>
#include <string>

#ifndef DLL_PROCESS_ATTACH
#define DLL_PROCESS_ATTACH 1u
#endif
#ifndef DLL_PROCESS_DETACH
#define DLL_PROCESS_DETACH 0u
#endif

extern "C" {

// Ordinal 12.
DWORD WINAPI NPGetConnection(LPSTR localName, LPSTR remoteName, LPDWORD bufferSize);
// Ordinal 13, also by name.
DWORD WINAPI NPGetCaps(DWORD index);
// Ordinal 16.
DWORD WINAPI NPGetUser(LPSTR name, LPSTR userName, LPDWORD bufferSize);
// Ordinal 17: only the resource record is used.
DWORD WINAPI NPAddConnection(HWND owner, LPNETRESOURCEA netResource, LPSTR password, LPSTR userName, DWORD flags,
                             LPSTR accessName, LPDWORD accessNameSize, LPDWORD result);
// Ordinal 18.
DWORD WINAPI NPCancelConnection(LPSTR name, BOOL force);
// Ordinal 33.
DWORD WINAPI NPOpenEnum(DWORD scope, DWORD type, DWORD usage, LPNETRESOURCEA netResource, LPHANDLE enumHandle);
// Ordinal 34.
DWORD WINAPI NPEnumResource(HANDLE enumHandle, LPDWORD count, LPVOID buffer, LPDWORD bufferSize);
// Ordinal 35.
DWORD WINAPI NPCloseEnum(HANDLE enumHandle);
// Ordinal 41.
DWORD WINAPI NPGetResourceParent(LPNETRESOURCEA netResource, LPVOID buffer, LPDWORD bufferSize);
// Ordinal 43: bit 0 of flags says the logon is complete.
DWORD WINAPI onLogon(HWND owner, LPVOID authentInfo, LPVOID previousAuthentInfo, LPSTR logonScript, DWORD bufferSize,
                     DWORD flags);
// Ordinal 44: no argument is used.
DWORD WINAPI onLogoff(HWND owner, LPVOID logoffInfo, DWORD action);
// Ordinal 46.
DWORD WINAPI NPFormatNetworkName(LPSTR remoteName, LPSTR formattedName, LPDWORD bufferSize, DWORD flags,
                                 DWORD charsPerLine);
// Ordinal 52.
DWORD WINAPI NPGetResourceInformation(LPNETRESOURCEA netResource, LPVOID buffer, LPDWORD bufferSize, LPSTR* system);

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
}

namespace hvx::np9 {

// The provider name every process of the system uses: the text in the shared block (empty when
// the block is not mapped).
std::string providerName();
// True when the coexisting suite owns network drives: the provider stands down.
bool standingDown();
// Sets a non-zero result as the thread's last error and returns it.
inline DWORD result(DWORD code) { return np::lastErrorResult(code); }
// The entry, exit and result records of one entry point (trace component 5, unit 2).
using EntryTrace = np::EntryTrace<2>;

// The remote name of a local device as the VxD has it: NPSDeviceGetNumberA's error unchanged,
// 1222 when the VxD call failed, 2250 when the device has no connection.
DWORD getConnection(LPSTR localName, std::u16string& remoteName);

// VXD_RDR_TOUCH_SERVER for a UNC name ("\\" + its system part); nothing for other names.
// Called before every file-system call on a UNC name.
void touchServer(const std::string& remoteName);

}  // namespace hvx::np9
