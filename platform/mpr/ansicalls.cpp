// Calls to a Windows 95 provider's ANSI entries on behalf of the UTF-16 WNet calls.
#include "ansicalls.h"

#include <algorithm>
#include <cstring>

#include "ansitext.h"

namespace hvx::mpr::ansi {

namespace {

// What the provider is first given for an answer of unknown size, and the most it may ask for.
constexpr DWORD kFirstBuffer = 1024;
constexpr DWORD kLargestBuffer = 1u << 20;

// Calls the provider with an arena buffer of size bytes, and once more with the size it asks
// for when the first was short. The buffer of the last call goes to *buffer.
template <class Call>
DWORD withBuffer(CallArena& arena, DWORD size, const Call& call, void** buffer) {
  size = std::clamp(size, kFirstBuffer, kLargestBuffer);
  DWORD result = WN_MORE_DATA;
  for (int attempt = 0; attempt < 2; ++attempt) {
    void* b = arena.bytes(size);
    if (b == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    DWORD asked = size;
    result = call(b, &asked);
    *buffer = b;
    if (result != WN_MORE_DATA || asked <= size || asked > kLargestBuffer) break;
    size = asked;
  }
  // Still short: the caller gets no size it could retry with, so this is no "more data".
  return result == WN_MORE_DATA ? static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY) : result;
}

// An ANSI text the provider left in a buffer of size bytes, read no further than the buffer.
std::string_view textIn(const void* buffer, DWORD size) {
  const char* text = static_cast<const char*>(buffer);
  return std::string_view(text, strnlen(text, size));
}

// A UTF-16 text answer counted in characters: ERROR_MORE_DATA with the characters needed
// when the caller's buffer is short.
DWORD textAnswer(std::string_view ansi, LPWSTR out, LPDWORD length) {
  std::u16string text = wideFromAnsi(ansi);
  const DWORD needed = static_cast<DWORD>(text.size() + 1);
  if (out == nullptr || *length < needed) {
    *length = needed;
    return ERROR_MORE_DATA;
  }
  std::memcpy(out, text.c_str(), needed * sizeof(char16_t));
  return WN_SUCCESS;
}

// A record answer: the UTF-16 form of the provider's record (and the rest of a path) in the
// caller's buffer, or ERROR_MORE_DATA with the bytes needed.
DWORD recordAnswer(const void* providerBuffer, LPCSTR rest, LPVOID buffer, LPDWORD bufferSize, LPWSTR* system) {
  std::vector<WideResource> records{wideResource(*static_cast<const NETRESOURCEA*>(providerBuffer))};
  std::optional<std::u16string> extra;
  if (rest != nullptr) extra = wideFromAnsi(rest);
  const std::size_t needed = packedSize(records, extra);
  if (buffer == nullptr || *bufferSize < needed) {
    *bufferSize = static_cast<DWORD>(needed);
    return ERROR_MORE_DATA;
  }
  LPWSTR placed = packResources(records, buffer, extra);
  if (system != nullptr) *system = placed;
  return WN_SUCCESS;
}

// An entry that takes a name and answers a text in a buffer of a size in bytes (NPGetConnection,
// NPGetUser), for a caller that counts characters.
DWORD textCall(DWORD(WINAPI* entry)(LPSTR, LPSTR, LPDWORD), LPCWSTR name, LPWSTR out, LPDWORD length) {
  if (entry == nullptr) return ERROR_NOT_SUPPORTED;
  CallArena arena;
  LPSTR ansiName = arena.text(name);
  if (!arena.ok()) return ERROR_NOT_ENOUGH_MEMORY;
  void* answer = nullptr;
  DWORD size = 0;
  DWORD r = withBuffer(
      arena, kFirstBuffer,
      [&](void* b, LPDWORD s) {
        DWORD result = entry(ansiName, static_cast<LPSTR>(b), s);
        size = *s;
        return result;
      },
      &answer);
  return r == WN_SUCCESS ? textAnswer(textIn(answer, size), out, length) : r;
}

}  // namespace

DWORD addConnection(const Provider& p, const NETRESOURCEW& resource, LPCWSTR password, LPCWSTR userName, DWORD flags) {
  if (p.addConnectionA == nullptr) return ERROR_NOT_SUPPORTED;
  CallArena arena;
  LPNETRESOURCEA record = arena.resource(&resource);
  LPSTR pw = arena.text(password);
  LPSTR user = arena.text(userName);
  auto* accessName = static_cast<LPSTR>(arena.bytes(kFirstBuffer));
  if (!arena.ok()) return ERROR_NOT_ENOUGH_MEMORY;
  DWORD accessSize = kFirstBuffer, connectResult = 0;
  return p.addConnectionA(nullptr, record, pw, user, flags, accessName, &accessSize, &connectResult);
}

DWORD cancelConnection(const Provider& p, LPCWSTR name, BOOL force) {
  if (p.cancelConnectionA == nullptr) return ERROR_NOT_SUPPORTED;
  CallArena arena;
  LPSTR ansiName = arena.text(name);
  if (!arena.ok()) return ERROR_NOT_ENOUGH_MEMORY;
  return p.cancelConnectionA(ansiName, force);
}

DWORD getConnection(const Provider& p, LPCWSTR localName, LPWSTR remoteName, LPDWORD length) {
  return textCall(p.getConnectionA, localName, remoteName, length);
}

DWORD getUser(const Provider& p, LPCWSTR name, LPWSTR userName, LPDWORD length) {
  return textCall(p.getUserA, name, userName, length);
}

DWORD getResourceInformation(const Provider& p, const NETRESOURCEW& resource, LPVOID buffer, LPDWORD bufferSize,
                             LPWSTR* system) {
  if (p.getResourceInformationA == nullptr) return ERROR_NOT_SUPPORTED;
  CallArena arena;
  LPNETRESOURCEA record = arena.resource(&resource);
  if (!arena.ok()) return ERROR_NOT_ENOUGH_MEMORY;
  void* answer = nullptr;
  LPSTR rest = nullptr;
  DWORD r = withBuffer(
      arena, *bufferSize,
      [&](void* b, LPDWORD s) {
        rest = nullptr;
        return p.getResourceInformationA(record, b, s, &rest);
      },
      &answer);
  if (system != nullptr) *system = nullptr;
  return r == WN_SUCCESS ? recordAnswer(answer, rest, buffer, bufferSize, system) : r;
}

DWORD getResourceParent(const Provider& p, const NETRESOURCEW& resource, LPVOID buffer, LPDWORD bufferSize) {
  if (p.getResourceParentA == nullptr) return ERROR_NOT_SUPPORTED;
  CallArena arena;
  LPNETRESOURCEA record = arena.resource(&resource);
  if (!arena.ok()) return ERROR_NOT_ENOUGH_MEMORY;
  void* answer = nullptr;
  DWORD r = withBuffer(
      arena, *bufferSize, [&](void* b, LPDWORD s) { return p.getResourceParentA(record, b, s); }, &answer);
  return r == WN_SUCCESS ? recordAnswer(answer, nullptr, buffer, bufferSize, nullptr) : r;
}

DWORD logon(const Provider& p) {
  if (p.logonA == nullptr) return WN_SUCCESS;
  return p.logonA(nullptr, nullptr, nullptr, nullptr, 0, LOGON_INTERACTIVE_FLAG);
}

DWORD openEnum(const Provider& p, DWORD scope, DWORD type, DWORD usage, const NETRESOURCEW* resource,
               LPHANDLE enumHandle) {
  if (p.openEnumA == nullptr || p.enumResourceA == nullptr || p.closeEnumA == nullptr) return ERROR_NOT_SUPPORTED;
  CallArena arena;
  LPNETRESOURCEA record = arena.resource(resource);
  if (!arena.ok()) return ERROR_NOT_ENOUGH_MEMORY;
  return p.openEnumA(scope, type, usage, record, enumHandle);
}

DWORD enumResource(const Provider& p, HANDLE enumHandle, DWORD wanted, DWORD bufferSize,
                   std::vector<WideResource>& records) {
  CallArena arena;
  void* answer = nullptr;
  DWORD count = 0, given = 0;
  DWORD r = withBuffer(
      arena, bufferSize,
      [&](void* b, LPDWORD s) {
        count = wanted;
        given = *s;
        return p.enumResourceA(enumHandle, &count, b, s);
      },
      &answer);
  if (r != WN_SUCCESS) return r;
  // No record is read beyond the buffer, whatever count says.
  count = std::min<DWORD>(count, given / sizeof(NETRESOURCEA));
  const auto* found = static_cast<const NETRESOURCEA*>(answer);
  for (DWORD i = 0; i < count; ++i) records.push_back(wideResource(found[i]));
  return WN_SUCCESS;
}

}  // namespace hvx::mpr::ansi
