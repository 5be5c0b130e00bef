// Resource records of remote names (ordinals 52 and 41) and display names (46), in ANSI, with
// the strings copied out through the router.
#include <winnetwk.h>

#include <cstdio>

#include "binding95.h"
#include "hostsystems.h"
#include "npentries95.h"
#include "resourcepack.h"
#include "uncname.h"

namespace {

using namespace hvx::np;

// Copies the string into room reserved below the last one; false when it does not fit.
bool copyOut(ResourcePackerA& packer, const std::string& text, LPSTR* slot) {
  char* place = packer.reserveString(text.size());
  if (place == nullptr) return false;
  DWORD size = static_cast<DWORD>(text.size() + 1);
  if (NPSCopyStringA(text.c_str(), place, &size) != WN_SUCCESS) return false;
  *slot = place;
  return true;
}

// The record with its remote name and provider; the caller checked the size. Empty strings
// stay null.
NETRESOURCEA* placeRecord(ResourcePackerA& packer, const std::string& remote, const std::string& provider) {
  NETRESOURCEA* r = packer.reserveRecord();
  if (!remote.empty()) copyOut(packer, remote, &r->lpRemoteName);
  if (!provider.empty()) copyOut(packer, provider, &r->lpProvider);
  return r;
}

// Where a remote name splits into the resource (\\SYS\SHARE) and the rest of its path: the
// second backslash after the leading two, or the end.
std::size_t resourceCut(std::u16string_view remote) {
  const std::size_t first = remote.find(u'\\', 2);
  if (first == std::u16string_view::npos) return remote.size();
  const std::size_t second = remote.find(u'\\', first + 1);
  return second == std::u16string_view::npos ? remote.size() : second;
}

std::u16string remoteOf(const NETRESOURCEA* netResource) {
  return netResource->lpRemoteName != nullptr ? fromAnsi(netResource->lpRemoteName) : std::u16string();
}

}  // namespace

extern "C" {

DWORD WINAPI NPGetResourceInformation(LPNETRESOURCEA netResource, LPVOID buffer, LPDWORD bufferSize, LPSTR* system) {
  hvx::np9::EntryTrace trace(52);
  if (netResource == nullptr || bufferSize == nullptr) return trace.done(ERROR_INVALID_PARAMETER);
  const ProviderBinding& binding = hvx::np9::binding95();
  const std::u16string remote = remoteOf(netResource);
  if (remote.empty() || !remoteExists(remote, binding)) return trace.done(ERROR_BAD_NET_NAME);
  const std::size_t cut = resourceCut(remote);
  const std::string resource = toAnsi(remote.substr(0, cut)), rest = toAnsi(remote.substr(cut));
  const std::string provider = hvx::np9::providerName();
  // The record, the resource and the rest of the path each with a terminator, the provider.
  const DWORD needed = recordSizeA({resource, rest, provider});
  if (buffer == nullptr || *bufferSize < needed) {
    *bufferSize = needed;
    return trace.done(ERROR_MORE_DATA);
  }
  ResourcePackerA packer(buffer, *bufferSize);
  const DWORD type = netResource->dwType != 0 ? netResource->dwType : resourceType(remote, binding);
  NETRESOURCEA* r = placeRecord(packer, resource, provider);
  r->dwScope = RESOURCE_GLOBALNET;
  r->dwType = type;
  r->dwDisplayType = displayType(remote, type, binding);
  r->dwUsage = usageOf(type, binding);
  LPSTR restOut = nullptr;
  if (!rest.empty()) copyOut(packer, rest, &restOut);
  if (system != nullptr) *system = restOut;
  return trace.done(0);
}

DWORD WINAPI NPGetResourceParent(LPNETRESOURCEA netResource, LPVOID buffer, LPDWORD bufferSize) {
  hvx::np9::EntryTrace trace(41);
  if (netResource == nullptr || bufferSize == nullptr) return trace.done(ERROR_INVALID_PARAMETER);
  const ProviderBinding& binding = hvx::np9::binding95();
  const std::u16string remote = remoteOf(netResource);
  if (!remote.empty() && !isUncName(remote)) return trace.done(ERROR_BAD_NET_NAME);
  const std::size_t last = remote.rfind(u'\\');
  const std::u16string parent = last == std::u16string::npos || last <= 1 ? std::u16string() : remote.substr(0, last);
  const std::string parentText = toAnsi(parent), provider = hvx::np9::providerName();
  const DWORD needed = recordSizeA({parentText, provider});
  if (buffer == nullptr || *bufferSize < needed) {
    *bufferSize = needed;
    return trace.done(ERROR_MORE_DATA);
  }
  const bool parentExists = !parent.empty() && remoteExists(parent, binding);
  ResourcePackerA packer(buffer, *bufferSize);
  const DWORD type = resourceType(parent, binding);
  NETRESOURCEA* r = placeRecord(packer, parentText, parentExists ? provider : std::string());
  r->dwScope = RESOURCE_GLOBALNET;
  r->dwType = type;
  r->dwDisplayType = displayType(parent, type, binding);
  r->dwUsage = usageOf(type, binding);
  if (parentExists && !remoteExists(remote, binding)) return trace.done(ERROR_BAD_NET_NAME);
  return trace.done(0);
}

DWORD WINAPI NPFormatNetworkName(LPSTR remoteName, LPSTR formattedName, LPDWORD bufferSize, DWORD flags,
                                 DWORD charsPerLine) {
  hvx::np9::EntryTrace trace(46);
  if (bufferSize == nullptr) return trace.done(ERROR_INVALID_PARAMETER);
  const std::string name = remoteName != nullptr ? remoteName : "";
  char line[64];
  std::snprintf(line, sizeof line, " : BufferLen=%u : AveCharPerLine=%u", *bufferSize, charsPerLine);
  trace.text(1, "NPFormatNetworkName(): RemoteName=(" + name + ")" + line);
  // The name's last part is cut on its UTF-16 form: a double-byte character's second byte may
  // look like a backslash.
  const std::u16string wide = fromAnsi(name);
  const std::size_t last = wide.rfind(u'\\');
  const std::string shown =
      (flags & WNFMT_INENUM) != 0 && last != std::u16string::npos ? toAnsi(wide.substr(last + 1)) : name;
  const DWORD r = NPSCopyStringA(shown.c_str(), formattedName, bufferSize);
  if (r == WN_SUCCESS) trace.text(2, "NPFormatNetworkName exit, formatted name=(" + shown + ")");
  return trace.done(r);
}

}  // extern "C"
