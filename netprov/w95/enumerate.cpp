// The enumeration entry points (ordinals 33, 34, 35): configured systems, the drives the VxD
// has connected, and the folders of a host resource, as ANSI records.
#include <winnetwk.h>

#include <cstdio>

#include "binding95.h"
#include "enumcontext.h"
#include "hostsystems.h"
#include "npentries95.h"
#include "uncname.h"
#include "vxdrecords95.h"

namespace {

using namespace hvx::np;

constexpr std::uint32_t kDriveAnswerBytes = 1032;

// The kinds of the Windows 95 binding: printers give none; without a remote name every scope
// but the connected one lists systems; otherwise only a type that includes disks gives the
// connected drives (connected scope) and the folders (with a remote name).
DWORD enumKinds95(DWORD scope, DWORD type, bool hasRemote) {
  if (type == RESOURCETYPE_PRINT) return 0;
  if (!hasRemote && scope != RESOURCE_CONNECTED) return kKindSystems;
  if ((type & RESOURCETYPE_DISK) == 0) return 0;
  DWORD kinds = 0;
  if (scope == RESOURCE_CONNECTED) kinds |= kKindDrives;
  if (hasRemote) kinds |= kKindFolders;
  return kinds;
}

// VXD_RDR_GET_DRIVE_CONNECTION of one drive into a 1032-byte answer, and the drive's name from
// the router.
DriveAnswer queryDrive(std::uint32_t drive, std::u16string& localName, std::u16string& remoteName) {
  switch (hvx::np9::queryConnection(hvx::np9::kDeviceDrive, drive, remoteName, kDriveAnswerBytes)) {
    case hvx::np9::QueryResult::FAILED: return DriveAnswer::FAILED;
    case hvx::np9::QueryResult::NOT_CONNECTED: return DriveAnswer::NONE;
    case hvx::np9::QueryResult::CONNECTED: break;
  }
  char local[8];
  DWORD size = sizeof local;
  if (NPSDeviceGetStringA(drive, NPS_DEVICE_DRIVE, local, &size) != WN_SUCCESS) return DriveAnswer::NONE;
  localName = fromAnsi(local);
  return DriveAnswer::CONNECTED;
}

std::string scopeLine(DWORD scope, const std::string& remote, bool withResource) {
  char line[64];
  std::snprintf(line, sizeof line, withResource ? "NPOpenEnum(): dwScope=%u : resource=(" : "NPOpenEnum(): dwScope=%u ",
                scope);
  return withResource ? line + remote + ")" : line;
}

}  // namespace

extern "C" {

DWORD WINAPI NPOpenEnum(DWORD scope, DWORD type, DWORD, LPNETRESOURCEA netResource, LPHANDLE enumHandle) {
  hvx::np9::EntryTrace trace(33);
  if (enumHandle == nullptr) return trace.done(ERROR_INVALID_PARAMETER);
  *enumHandle = nullptr;
  const std::string remoteText =
      netResource != nullptr && netResource->lpRemoteName != nullptr ? netResource->lpRemoteName : "";
  trace.text(1, scopeLine(scope, remoteText, netResource != nullptr));
  const std::u16string remote = fromAnsi(remoteText);
  const hvx::np::ProviderBinding& binding = hvx::np9::binding95();
  if (!remote.empty() && !isConfiguredSystem(remote, binding)) return trace.done(ERROR_BAD_NET_NAME);
  const DWORD kinds = enumKinds95(scope, type, !remote.empty());
  if (kinds == 0) return trace.done(ERROR_NOT_SUPPORTED);
  return trace.done(openEnumeration(scope, kinds, remote, enumHandle, binding));
}

DWORD WINAPI NPEnumResource(HANDLE enumHandle, LPDWORD count, LPVOID buffer, LPDWORD bufferSize) {
  hvx::np9::EntryTrace trace(34);
  const std::u16string provider = fromAnsi(hvx::np9::providerName());
  return trace.done(enumerate(enumHandle, count, buffer, bufferSize, provider, hvx::np9::standingDown(), queryDrive));
}

DWORD WINAPI NPCloseEnum(HANDLE enumHandle) {
  hvx::np9::EntryTrace trace(35);
  return trace.done(closeEnumeration(enumHandle));
}

}  // extern "C"
