// The enumeration entry points: systems, connected drives and folders of a host resource.
#include <ntstatus.h>

#include "enumcontext.h"
#include "hostsystems.h"
#include "npentries.h"
#include "npmessages.h"
#include "redirector.h"
#include "uncname.h"

extern "C" {

DWORD WINAPI NPOpenEnum(DWORD scope, DWORD type, DWORD, LPNETRESOURCEW netResource, LPHANDLE enumHandle) {
  hvx::npn::EntryTrace trace(11);
  using namespace hvx::np;
  if (enumHandle == nullptr) return trace.done(ERROR_INVALID_PARAMETER);
  *enumHandle = nullptr;
  std::u16string_view remote = netResource ? textOf(netResource->lpRemoteName) : std::u16string_view();
  if (!remote.empty()) {
    if (remote.back() == u'\\') {
      logName(kMsgTrailingBackslash, __LINE__, remote);
      return trace.done(ERROR_BAD_NET_NAME);
    }
    if (!isConfiguredSystem(remote)) return trace.done(ERROR_BAD_NET_NAME);
  }
  DWORD kinds = enumKinds(scope, type, netResource);
  if (kinds == 0) return trace.done(ERROR_NOT_SUPPORTED);
  return trace.done(openEnumeration(scope, kinds, remote, enumHandle));
}

DWORD WINAPI NPEnumResource(HANDLE enumHandle, LPDWORD count, LPVOID buffer, LPDWORD bufferSize) {
  hvx::npn::EntryTrace trace(12);
  auto query = [](std::uint32_t drive, std::u16string&, std::u16string& remote) {
    NTSTATUS s = hvx::npn::queryConnection(hvx::np::DeviceKind::DRIVE, drive, remote);
    if (s == STATUS_UNSUCCESSFUL) return hvx::np::DriveAnswer::FAILED;
    return s == STATUS_SUCCESS && !remote.empty() ? hvx::np::DriveAnswer::CONNECTED : hvx::np::DriveAnswer::NONE;
  };
  std::u16string provider = hvx::npn::providerName();
  return trace.done(
      hvx::np::enumerate(enumHandle, count, buffer, bufferSize, provider, hvx::npn::standingDown(), query));
}

DWORD WINAPI NPCloseEnum(HANDLE enumHandle) {
  hvx::npn::EntryTrace trace(19);
  return trace.done(hvx::np::closeEnumeration(enumHandle));
}

}  // extern "C"
