// Resource records of remote names (information and parent), display names and user IDs.
#include <systemlist.h>

#include "hostsystems.h"
#include "npentries.h"
#include "resourcepack.h"
#include "uncname.h"

namespace {

using namespace hvx::np;

// The record with its remote name and provider packed; the caller checked the size.
NETRESOURCEW* placeRecord(ResourcePacker& packer, std::u16string_view remote, std::u16string_view provider) {
  NETRESOURCEW* r = packer.reserveRecord();
  if (!remote.empty()) packer.packString(remote, &r->lpRemoteName);
  if (!provider.empty()) packer.packString(provider, &r->lpProvider);
  return r;
}

}  // namespace

extern "C" {

DWORD WINAPI NPGetResourceInformation(LPNETRESOURCEW netResource, LPVOID buffer, LPDWORD bufferSize, LPWSTR* system) {
  hvx::npn::EntryTrace trace(21);
  if (netResource == nullptr || bufferSize == nullptr) return trace.done(ERROR_INVALID_PARAMETER);
  std::u16string_view remote = textOf(netResource->lpRemoteName);
  if (remote.empty() || !remoteExists(remote)) return trace.done(ERROR_BAD_NET_NAME);
  std::size_t cut = remote.find(u'\\', 2);
  if (cut == std::u16string_view::npos) cut = remote.size();
  std::u16string provider = hvx::npn::providerName();
  const DWORD needed = recordSize({remote, provider}) + 2;
  if (buffer == nullptr || *bufferSize < needed) {
    *bufferSize = needed;
    return trace.done(ERROR_MORE_DATA);
  }
  ResourcePacker packer(buffer, *bufferSize);
  DWORD type = netResource->dwType != 0 ? netResource->dwType : resourceType(remote);
  NETRESOURCEW* r = placeRecord(packer, remote.substr(0, cut), provider);
  r->dwScope = RESOURCE_GLOBALNET;
  r->dwType = type;
  r->dwDisplayType = displayType(remote, type);
  r->dwUsage = usageOf(type);
  LPWSTR rest = nullptr;
  if (cut < remote.size()) packer.packString(remote.substr(cut), &rest);
  if (system != nullptr) *system = rest;
  return trace.done(0);
}

DWORD WINAPI NPGetResourceParent(LPNETRESOURCEW netResource, LPVOID buffer, LPDWORD bufferSize) {
  hvx::npn::EntryTrace trace(22);
  if (netResource == nullptr || bufferSize == nullptr) return trace.done(ERROR_INVALID_PARAMETER);
  std::u16string_view remote = textOf(netResource->lpRemoteName);
  if (!remote.empty() && !isUncName(remote)) return trace.done(ERROR_BAD_NET_NAME);
  std::size_t last = remote.rfind(u'\\');
  std::u16string_view parent =
      last == std::u16string_view::npos || last <= 1 ? std::u16string_view() : remote.substr(0, last);
  std::u16string provider = hvx::npn::providerName();
  const DWORD needed = recordSize({parent, provider});
  if (buffer == nullptr || *bufferSize < needed) {
    *bufferSize = needed;
    return trace.done(ERROR_MORE_DATA);
  }
  const bool parentExists = !parent.empty() && remoteExists(parent);
  ResourcePacker packer(buffer, *bufferSize);
  DWORD type = resourceType(parent);
  NETRESOURCEW* r = placeRecord(packer, parent, parentExists ? std::u16string_view(provider) : std::u16string_view());
  r->dwScope = RESOURCE_GLOBALNET;
  r->dwType = type;
  r->dwDisplayType = displayType(parent, type);
  r->dwUsage = usageOf(type);
  if (parentExists && !remoteExists(remote)) return trace.done(ERROR_BAD_NET_NAME);
  return trace.done(0);
}

DWORD WINAPI NPFormatNetworkName(LPWSTR remoteName, LPWSTR formattedName, LPDWORD length, DWORD flags, DWORD) {
  hvx::npn::EntryTrace trace(23);
  std::u16string_view name = textOf(remoteName);
  std::size_t last = name.rfind(u'\\');
  std::u16string shown((flags & WNFMT_INENUM) != 0 && last != std::u16string_view::npos ? name.substr(last + 1) : name);
  return trace.done(copyWithSize(shown.c_str(), formattedName, length));
}

DWORD WINAPI NPGetUser(LPWSTR name, LPWSTR userName, LPDWORD length) {
  hvx::npn::EntryTrace trace(24);
  std::u16string_view given = textOf(name);
  if (given.empty()) return trace.done(ERROR_NOT_SUPPORTED);
  std::u16string remote(given);
  if (!isUncName(given)) {
    char16_t buffer[600];
    DWORD room = 600;
    if (NPGetConnection(name, buffer, &room) != 0) return trace.done(ERROR_NOT_CONNECTED);
    remote = buffer;
  }
  if (!isConfiguredSystem(remote) || !waitForService()) return trace.done(ERROR_NOT_CONNECTED);
  SystemListFromRegistry list;
  if (list.status() != 0) return trace.done(ERROR_NOT_CONNECTED);
  std::u16string user = fromAnsi(list.whatIsUserid(toAnsi(splitUncName(remote).system)));
  return trace.done(copyWithSize(user.c_str(), userName, length));
}

}  // extern "C"
