// What the providers know of host systems and remote names: the wait for the service, the
// configured systems of the per-user list, and the kinds of a remote name.
#pragma once

#include <windows.h>
#include <winnetwk.h>

#include <string_view>

namespace hvx::np {

inline constexpr const char* kServiceReadyEvent = "HVX.SF.MAINEXE.INITIALIZED";
inline constexpr DWORD kServiceWaitMs = 30000;

// Waits for the service process's ready event (created when missing); false on a failed
// creation (logged) or a time-out.
bool waitForService();

// A UNC name whose system part is listed in the per-user system list.
bool isConfiguredSystem(std::u16string_view remoteName);
// Configured, and its path part (when there is one) is found by the file system.
bool remoteExists(std::u16string_view remoteName);

// RESOURCETYPE_DISK, RESOURCETYPE_PRINT or 0 for a UNC name with a path part.
DWORD resourceType(std::u16string_view remoteName);
DWORD displayType(std::u16string_view remoteName, DWORD type);
DWORD usageOf(DWORD type);

// Enumeration kinds.
inline constexpr DWORD kKindSystems = 1;
inline constexpr DWORD kKindDrives = 2;
inline constexpr DWORD kKindFolders = 4;
DWORD enumKinds(DWORD scope, DWORD type, const NETRESOURCEW* resource);

}  // namespace hvx::np
