// Configured systems and the kinds of remote names.
#include "hostsystems.h"

#include <systemlist.h>
#include <winnetwk.h>

#include "npmessages.h"
#include "uncname.h"

namespace hvx::np {

bool waitForService() {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, kServiceReadyEvent);
  if (event == nullptr) {
    logFailure(__LINE__, GetLastError(), 0);
    return false;
  }
  const bool ready = WaitForSingleObject(event, kServiceWaitMs) == WAIT_OBJECT_0;
  CloseHandle(event);
  return ready;
}

bool isConfiguredSystem(std::u16string_view remoteName) {
  if (!isUncName(remoteName)) return false;
  UncParts parts = splitUncName(remoteName);
  if (parts.system.empty() || !waitForService()) return false;
  SystemListFromRegistry list;
  return list.status() == 0 && list.ValidSystem(toAnsi(parts.system)) != nullptr;
}

bool remoteExists(std::u16string_view remoteName) {
  if (!isConfiguredSystem(remoteName)) return false;
  if (splitUncName(remoteName).path.empty()) return true;
  std::u16string name(remoteName);
  return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

DWORD resourceType(std::u16string_view remoteName) {
  if (!isUncName(remoteName) || splitUncName(remoteName).path.empty()) return 0;
  std::u16string name(remoteName);
  if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) return RESOURCETYPE_DISK;
  // No printers are served here: a name that is no file is no resource.
  return 0;
}

DWORD displayType(std::u16string_view remoteName, DWORD type) {
  if (type == 0) return remoteName.empty() ? RESOURCEDISPLAYTYPE_NETWORK : RESOURCEDISPLAYTYPE_SERVER;
  if (type != RESOURCETYPE_DISK) return 0;
  std::u16string name(remoteName);
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return RESOURCEDISPLAYTYPE_FILE;
  return splitUncName(remoteName).path.find(u'\\') != std::u16string::npos ? RESOURCEDISPLAYTYPE_DIRECTORY
                                                                           : RESOURCEDISPLAYTYPE_SHARE;
}

DWORD usageOf(DWORD type) {
  return type == RESOURCETYPE_DISK || type == RESOURCETYPE_PRINT ? RESOURCEUSAGE_CONNECTABLE : RESOURCEUSAGE_CONTAINER;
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
