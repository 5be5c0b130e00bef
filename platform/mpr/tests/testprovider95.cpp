// A Windows 95 provider for the router's tests: its entries exported by ordinal only (and
// NPGetCaps also by name), the router's support functions called as a real provider calls
// them, and every call recorded.
#include "testprovider95.h"

#include <cstdint>
#include <cstring>

namespace {

TestProvider95 state;

void fits(const void* address) {
  if (reinterpret_cast<std::uintptr_t>(address) > 0xFFFFFFFFu) state.addressesFit = false;
}

std::string text(LPCSTR s) {
  fits(s);
  return s ? std::string(s) : std::string("(null)");
}

// Asks the router for its handle and name while the library loads.
struct AtLoad {
  AtLoad() {
    state.handleResult = NPSGetProviderHandleA(&state.handle);
    const char* name = nullptr;
    if (state.handleResult == WN_SUCCESS && NPSGetProviderNameA(state.handle, &name) == WN_SUCCESS) state.name = name;
  }
} atLoad;

// One enumeration's records from the position on, packed as the provider core packs them:
// records first, their texts from the end of the buffer.
DWORD packSystems(int& position, LPDWORD count, LPVOID buffer, LPDWORD bufferSize) {
  auto* records = static_cast<NETRESOURCEA*>(buffer);
  char* end = static_cast<char*>(buffer) + *bufferSize;
  DWORD n = 0;
  const std::size_t providerLength = state.name.size() + 1;
  while (position < state.enumerated && n < *count) {
    std::string remote = "\\\\SYS" + std::to_string(position + 1);
    std::size_t need = sizeof(NETRESOURCEA) + remote.size() + 1 + providerLength;
    char* recordsEnd = reinterpret_cast<char*>(records + n);
    if (static_cast<std::size_t>(end - recordsEnd) < need) break;
    end -= remote.size() + 1;
    std::memcpy(end, remote.c_str(), remote.size() + 1);
    records[n] = NETRESOURCEA{
        RESOURCE_GLOBALNET, RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SERVER, 10, nullptr, end, nullptr, nullptr};
    end -= providerLength;
    std::memcpy(end, state.name.c_str(), providerLength);
    records[n].lpProvider = end;
    ++n;
    ++position;
  }
  if (n == 0 && position < state.enumerated) {
    *bufferSize = static_cast<DWORD>(sizeof(NETRESOURCEA) + 8 + providerLength);
    return WN_MORE_DATA;
  }
  *count = n;
  return n == 0 ? ERROR_NO_MORE_ITEMS : WN_SUCCESS;
}

// A record for a name: remote name, the provider's name, in the buffer.
DWORD packOne(const std::string& remote, LPVOID buffer, LPDWORD bufferSize) {
  std::size_t need = sizeof(NETRESOURCEA) + remote.size() + 1 + state.name.size() + 1;
  if (*bufferSize < need) {
    *bufferSize = static_cast<DWORD>(need);
    return WN_MORE_DATA;
  }
  auto* r = static_cast<NETRESOURCEA*>(buffer);
  char* texts = reinterpret_cast<char*>(r + 1);
  std::memcpy(texts, remote.c_str(), remote.size() + 1);
  char* provider = texts + remote.size() + 1;
  std::memcpy(provider, state.name.c_str(), state.name.size() + 1);
  *r = NETRESOURCEA{0,       RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE, nullptr, texts,
                    nullptr, provider};
  return WN_SUCCESS;
}

}  // namespace

extern "C" {

TestProvider95* testProvider95() { return &state; }

DWORD WINAPI NPGetCaps(DWORD index) {
  state.calls.push_back("caps " + std::to_string(index));
  return index == WNNC_START ? 1 : 0;
}

DWORD WINAPI tpGetConnection(LPSTR localName, LPSTR remoteName, LPDWORD bufferSize) {
  state.calls.push_back("getconnection " + text(localName));
  fits(remoteName);
  if (std::string(localName) != "X:") return ERROR_NOT_CONNECTED;
  return NPSCopyStringA(state.connected.c_str(), remoteName, bufferSize);
}

DWORD WINAPI tpGetUser(LPSTR name, LPSTR userName, LPDWORD bufferSize) {
  state.calls.push_back("getuser " + text(name));
  return NPSCopyStringA(state.user.c_str(), userName, bufferSize);
}

DWORD WINAPI tpAddConnection(HWND, LPNETRESOURCEA resource, LPSTR password, LPSTR userName, DWORD flags, LPSTR, LPDWORD,
                             LPDWORD) {
  fits(resource);
  state.calls.push_back("add " + text(resource->lpLocalName) + " " + text(resource->lpRemoteName) + " type " +
                        std::to_string(resource->dwType) + " password " + text(password) + " user " + text(userName) +
                        " flags " + std::to_string(flags));
  return WN_SUCCESS;
}

DWORD WINAPI tpCancelConnection(LPSTR name, BOOL force) {
  state.calls.push_back("cancel " + text(name) + " force " + std::to_string(force));
  return WN_SUCCESS;
}

DWORD WINAPI tpOpenEnum(DWORD scope, DWORD type, DWORD usage, LPNETRESOURCEA resource, LPHANDLE handle) {
  fits(resource);
  state.calls.push_back("openenum " + std::to_string(scope) + " " + std::to_string(type) + " " + std::to_string(usage) +
                        " " + (resource ? text(resource->lpRemoteName) : "(none)"));
  *handle = new int(0);
  return WN_SUCCESS;
}

DWORD WINAPI tpEnumResource(HANDLE handle, LPDWORD count, LPVOID buffer, LPDWORD bufferSize) {
  fits(buffer);
  return packSystems(*static_cast<int*>(handle), count, buffer, bufferSize);
}

DWORD WINAPI tpCloseEnum(HANDLE handle) {
  state.calls.push_back("closeenum");
  delete static_cast<int*>(handle);
  return WN_SUCCESS;
}

DWORD WINAPI tpGetResourceParent(LPNETRESOURCEA resource, LPVOID buffer, LPDWORD bufferSize) {
  state.calls.push_back("parent " + text(resource->lpRemoteName));
  std::string remote = resource->lpRemoteName;
  return packOne(remote.substr(0, remote.rfind('\\')), buffer, bufferSize);
}

DWORD WINAPI tpGetResourceInformation(LPNETRESOURCEA resource, LPVOID buffer, LPDWORD bufferSize, LPSTR* system) {
  state.calls.push_back("information " + text(resource->lpRemoteName));
  std::string remote = resource->lpRemoteName;
  std::size_t cut = remote.find('\\', 2);
  std::string rest = cut == std::string::npos ? std::string() : remote.substr(cut);
  // The rest of the path goes behind the record's texts.
  std::string top = remote.substr(0, cut);
  DWORD room = *bufferSize;
  DWORD r = packOne(top, buffer, &room);
  std::size_t used = sizeof(NETRESOURCEA) + top.size() + 1 + state.name.size() + 1;
  if (r == WN_SUCCESS && used + rest.size() + 1 > *bufferSize) r = WN_MORE_DATA;
  if (r != WN_SUCCESS) {
    *bufferSize = static_cast<DWORD>(used + rest.size() + 1);
    return WN_MORE_DATA;
  }
  char* at = static_cast<char*>(buffer) + used;
  std::memcpy(at, rest.c_str(), rest.size() + 1);
  *system = rest.empty() ? nullptr : at;
  return WN_SUCCESS;
}

DWORD WINAPI tpLogon(HWND, LPVOID, LPVOID, LPSTR, DWORD, DWORD flags) {
  state.calls.push_back("logon flags " + std::to_string(flags));
  return WN_SUCCESS;
}

const HvxOrdinal hvxOrdinals[] = {
    {12, "tpGetConnection"},
    {13, "NPGetCaps"},
    {16, "tpGetUser"},
    {17, "tpAddConnection"},
    {18, "tpCancelConnection"},
    {33, "tpOpenEnum"},
    {34, "tpEnumResource"},
    {35, "tpCloseEnum"},
    {41, "tpGetResourceParent"},
    {43, "tpLogon"},
    {52, "tpGetResourceInformation"},
    {0, nullptr},
};

}  // extern "C"
