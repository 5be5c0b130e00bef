// The router's connection calls: add, cancel, and what a local device is connected to.
#include <winnetwk.h>

#include "ansicalls.h"
#include "providers.h"

using hvx::mpr::answer;
using hvx::mpr::providersFor;

namespace {

// Results after which the next provider is asked.
bool tryNext(DWORD result) {
  return result == ERROR_BAD_NET_NAME || result == ERROR_BAD_NETPATH || result == ERROR_NO_NETWORK ||
         result == ERROR_NOT_SUPPORTED || result == ERROR_NOT_CONNECTED || result == ERROR_BAD_DEVICE;
}

}  // namespace

extern "C" {

DWORD WINAPI WNetAddConnection2W(LPNETRESOURCEW netResource, LPCWSTR password, LPCWSTR userName, DWORD flags) {
  return WNetAddConnection3W(nullptr, netResource, password, userName, flags);
}

DWORD WINAPI WNetAddConnection3W(HWND owner, LPNETRESOURCEW netResource, LPCWSTR password, LPCWSTR userName,
                                 DWORD flags) {
  if (netResource == nullptr) return answer(ERROR_INVALID_PARAMETER);
  std::vector<const hvx::mpr::Provider*> chosen = providersFor(netResource->lpProvider);
  if (chosen.empty() && netResource->lpProvider != nullptr && netResource->lpProvider[0] != 0) {
    return answer(ERROR_BAD_PROVIDER);
  }
  DWORD result = ERROR_NO_NETWORK;
  for (const hvx::mpr::Provider* p : chosen) {
    // Providers take non-const strings; they work on copies of what they change.
    auto* pw = const_cast<LPWSTR>(password);
    auto* user = const_cast<LPWSTR>(userName);
    if (p->ansi) {
      result = hvx::mpr::ansi::addConnection(*p, *netResource, password, userName, flags);
    } else if (p->addConnection3 != nullptr) {
      result = p->addConnection3(owner, netResource, pw, user, flags);
    } else if (p->addConnection != nullptr) {
      result = p->addConnection(netResource, pw, user);
    } else {
      continue;
    }
    if (!tryNext(result)) break;
  }
  return answer(result);
}

DWORD WINAPI WNetCancelConnection2W(LPCWSTR name, DWORD flags, BOOL force) {
  if (name == nullptr || *name == 0) return answer(ERROR_INVALID_PARAMETER);
  DWORD result = ERROR_NOT_CONNECTED;
  for (const hvx::mpr::Provider* p : providersFor(nullptr)) {
    if (p->ansi) {
      result = hvx::mpr::ansi::cancelConnection(*p, name, force);
    } else if (p->cancelConnection != nullptr) {
      result = p->cancelConnection(const_cast<LPWSTR>(name), force);
    } else {
      continue;
    }
    if (!tryNext(result)) break;
  }
  return answer(result);
}

DWORD WINAPI WNetGetConnectionW(LPCWSTR localName, LPWSTR remoteName, LPDWORD length) {
  if (localName == nullptr || length == nullptr) return answer(ERROR_INVALID_PARAMETER);
  DWORD result = ERROR_NOT_CONNECTED;
  for (const hvx::mpr::Provider* p : providersFor(nullptr)) {
    if (p->ansi) {
      result = hvx::mpr::ansi::getConnection(*p, localName, remoteName, length);
    } else if (p->getConnection != nullptr) {
      result = p->getConnection(const_cast<LPWSTR>(localName), remoteName, length);
    } else {
      continue;
    }
    if (!tryNext(result)) break;
  }
  return answer(result);
}

DWORD WINAPI WNetGetUserW(LPCWSTR name, LPWSTR userName, LPDWORD length) {
  if (length == nullptr) return answer(ERROR_INVALID_PARAMETER);
  DWORD result = ERROR_NOT_CONNECTED;
  for (const hvx::mpr::Provider* p : providersFor(nullptr)) {
    if (p->ansi) {
      result = hvx::mpr::ansi::getUser(*p, name, userName, length);
    } else if (p->getUser != nullptr) {
      result = p->getUser(const_cast<LPWSTR>(name), userName, length);
    } else {
      continue;
    }
    if (!tryNext(result)) break;
  }
  return answer(result);
}

}  // extern "C"
