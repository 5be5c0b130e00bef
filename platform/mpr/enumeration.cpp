// The router's enumeration: one router handle walks the providers' enumerations in order. The
// records of a Windows 95 provider are converted and wait in the router until they fit a
// caller's buffer.
#include <winnetwk.h>

#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "ansicalls.h"
#include "providers.h"

using hvx::mpr::answer;

namespace {

struct ProviderEnum {
  const hvx::mpr::Provider* provider;
  HANDLE handle;
  std::deque<hvx::mpr::WideResource> pending;  // converted, not yet given to the caller
};

struct RouterEnum {
  std::vector<ProviderEnum> parts;
  std::size_t current = 0;
};

std::mutex liveMutex;
std::set<RouterEnum*> live;

// The next records of a Windows 95 provider's enumeration into the caller's buffer: those
// that wait first, else a new batch from the provider. As many as fit and are wanted; when not
// even the first fits, ERROR_MORE_DATA with the bytes it needs.
DWORD enumAnsi(ProviderEnum& part, LPDWORD count, LPVOID buffer, LPDWORD bufferSize) {
  const DWORD wanted = *count;
  if (part.pending.empty()) {
    std::vector<hvx::mpr::WideResource> batch;
    DWORD r = hvx::mpr::ansi::enumResource(*part.provider, part.handle, wanted, *bufferSize, batch);
    if (r != 0) return r;
    part.pending.insert(part.pending.end(), batch.begin(), batch.end());
  }
  std::vector<hvx::mpr::WideResource> given;
  std::size_t size = 0;
  while (!part.pending.empty() && given.size() < wanted) {
    std::size_t next = size + part.pending.front().packedSize();
    if (next > *bufferSize) break;
    size = next;
    given.push_back(std::move(part.pending.front()));
    part.pending.pop_front();
  }
  if (given.empty() && !part.pending.empty()) {
    *count = 0;
    *bufferSize = static_cast<DWORD>(part.pending.front().packedSize());
    return ERROR_MORE_DATA;
  }
  if (!given.empty()) hvx::mpr::packResources(given, buffer);
  *count = static_cast<DWORD>(given.size());
  return 0;
}

// The router's enumeration behind a handle it handed out and has not closed, else null.
RouterEnum* lookup(HANDLE handle) {
  std::lock_guard<std::mutex> lock(liveMutex);
  auto it = live.find(static_cast<RouterEnum*>(handle));
  return it == live.end() ? nullptr : *it;
}

}  // namespace

extern "C" {

DWORD WINAPI WNetOpenEnumW(DWORD scope, DWORD type, DWORD usage, LPNETRESOURCEW netResource, LPHANDLE enumHandle) {
  if (enumHandle == nullptr) return answer(ERROR_INVALID_PARAMETER);
  *enumHandle = nullptr;
  auto e = std::make_unique<RouterEnum>();
  DWORD result = ERROR_NO_NETWORK;
  LPCWSTR named = netResource ? netResource->lpProvider : nullptr;
  for (const hvx::mpr::Provider* p : hvx::mpr::providersFor(named)) {
    HANDLE h = nullptr;
    DWORD r = ERROR_NOT_SUPPORTED;
    if (p->ansi) {
      r = hvx::mpr::ansi::openEnum(*p, scope, type, usage, netResource, &h);
    } else if (p->openEnum != nullptr && p->enumResource != nullptr && p->closeEnum != nullptr) {
      r = p->openEnum(scope, type, usage, netResource, &h);
    } else {
      continue;
    }
    if (r == 0) {
      e->parts.push_back({p, h, {}});
      result = 0;
      // Below the top a resource belongs to one provider.
      if (netResource != nullptr && netResource->lpRemoteName != nullptr) break;
    } else if (result != 0) {
      result = r;
    }
  }
  if (result != 0) return answer(result);
  RouterEnum* raw = e.release();
  {
    std::lock_guard<std::mutex> lock(liveMutex);
    live.insert(raw);
  }
  *enumHandle = raw;
  return 0;
}

DWORD WINAPI WNetEnumResourceW(HANDLE enumHandle, LPDWORD count, LPVOID buffer, LPDWORD bufferSize) {
  RouterEnum* e = lookup(enumHandle);
  if (e == nullptr) return answer(ERROR_INVALID_HANDLE);
  if (count == nullptr || bufferSize == nullptr) return answer(ERROR_INVALID_PARAMETER);
  const DWORD wanted = *count;
  while (e->current < e->parts.size()) {
    ProviderEnum& part = e->parts[e->current];
    DWORD n = wanted;
    DWORD r = part.provider->ansi ? enumAnsi(part, &n, buffer, bufferSize)
                                  : part.provider->enumResource(part.handle, &n, buffer, bufferSize);
    if (r == ERROR_NO_MORE_ITEMS) {
      ++e->current;
      continue;
    }
    *count = r == 0 ? n : 0;
    // A provider that ran out of one kind answers 0 records; the caller asks again.
    return answer(r);
  }
  *count = 0;
  return answer(ERROR_NO_MORE_ITEMS);
}

DWORD WINAPI WNetCloseEnum(HANDLE enumHandle) {
  RouterEnum* e = nullptr;
  {
    std::lock_guard<std::mutex> lock(liveMutex);
    auto it = live.find(static_cast<RouterEnum*>(enumHandle));
    if (it == live.end()) return answer(ERROR_INVALID_HANDLE);
    e = *it;
    live.erase(it);
  }
  for (ProviderEnum& part : e->parts) {
    if (part.provider->ansi) {
      part.provider->closeEnumA(part.handle);
    } else {
      part.provider->closeEnum(part.handle);
    }
  }
  delete e;
  return 0;
}

}  // extern "C"
