// Configured systems and the kinds of remote names.
#include "hostsystems.h"

#include <systemlist.h>
#include <winnetwk.h>

#include "npmessages.h"
#include "uncname.h"

namespace hvx::np {

bool waitForService(const ProviderBinding& binding, ReadyEventLines lines) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, kServiceReadyEvent);
  if (event == nullptr) {
    binding.logFailure(lines.create != 0 ? lines.create : __LINE__, GetLastError(), 0);
    return false;
  }
  const bool ready = WaitForSingleObject(event, kServiceWaitMs) == WAIT_OBJECT_0;
  if (!CloseHandle(event) && lines.close != 0) binding.logFailure(lines.close, GetLastError(), 0);
  return ready;
}

bool isConfiguredSystem(std::u16string_view remoteName, const ProviderBinding& binding) {
  if (!isUncName(remoteName)) return false;
  UncParts parts = splitUncName(remoteName);
  if (parts.system.empty() || !waitForService(binding, binding.values().configuredSystemLines)) return false;
  SystemListFromRegistry list;
  return list.status() == 0 && list.ValidSystem(toAnsi(parts.system)) != nullptr;
}

bool remoteExists(std::u16string_view remoteName, const ProviderBinding& binding) {
  if (!isConfiguredSystem(remoteName, binding)) return false;
  if (splitUncName(remoteName).path.empty()) return true;
  return binding.attributesOf(remoteName) != INVALID_FILE_ATTRIBUTES;
}

DWORD resourceType(std::u16string_view remoteName, const ProviderBinding& binding) {
  if (!isUncName(remoteName) || splitUncName(remoteName).path.empty()) return 0;
  if (binding.attributesOf(remoteName) != INVALID_FILE_ATTRIBUTES) return RESOURCETYPE_DISK;
  // No printers are served here: a name that is no file is no resource.
  return 0;
}

DWORD displayType(std::u16string_view remoteName, DWORD type, const ProviderBinding& binding) {
  if (type == 0) return remoteName.empty() ? RESOURCEDISPLAYTYPE_NETWORK : RESOURCEDISPLAYTYPE_SERVER;
  if (type != RESOURCETYPE_DISK) return 0;
  DWORD attributes = binding.attributesOf(remoteName);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return RESOURCEDISPLAYTYPE_FILE;
  return splitUncName(remoteName).path.find(u'\\') != std::u16string::npos ? RESOURCEDISPLAYTYPE_DIRECTORY
                                                                           : RESOURCEDISPLAYTYPE_SHARE;
}

DWORD usageOf(DWORD type, const ProviderBinding& binding) {
  return type == RESOURCETYPE_DISK || type == RESOURCETYPE_PRINT ? binding.values().connectableUsage
                                                                 : RESOURCEUSAGE_CONTAINER;
}

DWORD enumKinds(DWORD scope, DWORD type, const NETRESOURCEW* resource) {
  const bool hasRemote = resource != nullptr && resource->lpRemoteName != nullptr && resource->lpRemoteName[0] != 0;
  if (!hasRemote && scope != RESOURCE_CONNECTED) return kKindSystems;
  if (type == RESOURCETYPE_ANY || (type & RESOURCETYPE_DISK) != 0) {
    DWORD kinds = 0;
    if (scope == RESOURCE_CONNECTED) kinds |= kKindDrives;
    if (hasRemote) kinds |= kKindFolders;
    return kinds;
  }
  return 0;
}

}  // namespace hvx::np
