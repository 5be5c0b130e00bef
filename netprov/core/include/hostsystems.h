// What the providers know of host systems and remote names: the wait for the service, the
// configured systems of the per-user list, and the kinds of a remote name.
#pragma once

#include <windows.h>
#include <winnetwk.h>

#include <string_view>

#include "providerbinding.h"

namespace hvx::np {

inline constexpr const char* kServiceReadyEvent = "HVX.SF.MAINEXE.INITIALIZED";
inline constexpr DWORD kServiceWaitMs = 30000;

// Waits for the service process's ready event (created when missing); false on a failed
// creation or a time-out. The failures the lines name are logged through the binding (a failed
// creation at least, at the line of this file when none is given).
bool waitForService(const ProviderBinding& binding = ntBinding(), ReadyEventLines lines = {});

// A UNC name whose system part is listed in the per-user system list.
bool isConfiguredSystem(std::u16string_view remoteName, const ProviderBinding& binding = ntBinding());
// Configured, and its path part (when there is one) is found by the file system.
bool remoteExists(std::u16string_view remoteName, const ProviderBinding& binding = ntBinding());

// RESOURCETYPE_DISK, RESOURCETYPE_PRINT or 0 for a UNC name with a path part.
DWORD resourceType(std::u16string_view remoteName, const ProviderBinding& binding = ntBinding());
DWORD displayType(std::u16string_view remoteName, DWORD type, const ProviderBinding& binding = ntBinding());
// Connectable (the binding's value) for disk and print resources, container for the rest.
DWORD usageOf(DWORD type, const ProviderBinding& binding = ntBinding());

// Enumeration kinds.
inline constexpr DWORD kKindSystems = 1;
inline constexpr DWORD kKindDrives = 2;
inline constexpr DWORD kKindFolders = 4;
DWORD enumKinds(DWORD scope, DWORD type, const NETRESOURCEW* resource);

}  // namespace hvx::np
