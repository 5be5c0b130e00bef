// The router's resource calls: information and parent of a remote name, the network's
// information, the extended error, and the logon notification.
#include <winnetwk.h>

#include <cstring>
#include <string>

#include "ansicalls.h"
#include "providers.h"

using hvx::mpr::answer;
using hvx::mpr::providersFor;

extern "C" {

DWORD WINAPI WNetGetResourceInformationW(LPNETRESOURCEW netResource, LPVOID buffer, LPDWORD bufferSize,
                                         LPWSTR* system) {
  if (netResource == nullptr || bufferSize == nullptr) return answer(ERROR_INVALID_PARAMETER);
  DWORD result = ERROR_BAD_NET_NAME;
  for (const hvx::mpr::Provider* p : providersFor(netResource->lpProvider)) {
    if (p->ansi) {
      result = hvx::mpr::ansi::getResourceInformation(*p, *netResource, buffer, bufferSize, system);
    } else if (p->getResourceInformation != nullptr) {
      result = p->getResourceInformation(netResource, buffer, bufferSize, system);
    } else {
      continue;
    }
    if (result != ERROR_BAD_NET_NAME && result != ERROR_NOT_SUPPORTED) break;
  }
  return answer(result);
}

DWORD WINAPI WNetGetResourceParentW(LPNETRESOURCEW netResource, LPVOID buffer, LPDWORD bufferSize) {
  if (netResource == nullptr || bufferSize == nullptr) return answer(ERROR_INVALID_PARAMETER);
  DWORD result = ERROR_BAD_NET_NAME;
  for (const hvx::mpr::Provider* p : providersFor(netResource->lpProvider)) {
    if (p->ansi) {
      result = hvx::mpr::ansi::getResourceParent(*p, *netResource, buffer, bufferSize);
    } else if (p->getResourceParent != nullptr) {
      result = p->getResourceParent(netResource, buffer, bufferSize);
    } else {
      continue;
    }
    if (result != ERROR_BAD_NET_NAME && result != ERROR_NOT_SUPPORTED) break;
  }
  return answer(result);
}

DWORD WINAPI WNetGetLastErrorW(LPDWORD error, LPWSTR errorText, DWORD errorTextSize, LPWSTR providerName,
                               DWORD providerNameSize) {
  if (error == nullptr) return ERROR_INVALID_PARAMETER;
  *error = 0;
  if (errorText != nullptr && errorTextSize > 0) errorText[0] = 0;
  if (providerName != nullptr && providerNameSize > 0) providerName[0] = 0;
  return 0;
}

DWORD WINAPI WNetGetNetworkInformationW(LPCWSTR provider, LPNETINFOSTRUCT netInfo) {
  if (provider == nullptr || netInfo == nullptr || netInfo->cbStructure < sizeof(NETINFOSTRUCT)) {
    return answer(ERROR_INVALID_PARAMETER);
  }
  std::u16string wanted(provider);
  for (const hvx::mpr::Provider* p : providersFor(provider)) {
    if (wanted.empty()) break;
    std::memset(netInfo, 0, sizeof(NETINFOSTRUCT));
    netInfo->cbStructure = sizeof(NETINFOSTRUCT);
    netInfo->dwProviderVersion = p->getCaps(WNNC_DRIVER_VERSION);
    // A provider that is not started yet answers the time to wait for it.
    netInfo->dwStatus = p->getCaps(WNNC_START) == 1 ? 0 : ERROR_NO_NETWORK;
    netInfo->wNetType = static_cast<WORD>(p->getCaps(WNNC_NET_TYPE) >> 16);
    return 0;
  }
  return answer(ERROR_BAD_PROVIDER);
}

DWORD WINAPI WNetLogonNotify(LPCWSTR domain, LPCWSTR userName, LPCWSTR password, LPCWSTR stationName) {
  if (userName == nullptr) return answer(ERROR_INVALID_PARAMETER);
  std::u16string d = domain ? domain : u"", u = userName, pw = password ? password : u"";
  std::u16string station = stationName ? stationName : u"WinSta0";
  auto counted = [](std::u16string& s) {
    UNICODE_STRING c;
    c.Length = static_cast<std::uint16_t>(s.size() * 2);
    c.MaximumLength = static_cast<std::uint16_t>(s.size() * 2 + 2);
    c.Buffer = s.data();
    return c;
  };
  MSV1_0_INTERACTIVE_LOGON logon{};
  logon.MessageType = MSV1_0_INTERACTIVE_LOGON_TYPE;
  logon.LogonDomainName = counted(d);
  logon.UserName = counted(u);
  logon.Password = counted(pw);
  LUID id{GetCurrentProcessId(), 0};
  DWORD result = 0;
  for (const hvx::mpr::Provider* p : providersFor(nullptr)) {
    if (p->ansi) {
      // A Windows 95 provider is told of the logon by its flag word.
      DWORD r = hvx::mpr::ansi::logon(*p);
      if (result == 0) result = r;
      continue;
    }
    if (p->logonNotify == nullptr) continue;
    LPWSTR script = nullptr;
    DWORD r = p->logonNotify(&id, MSV1_0_INTERACTIVE_AUTHENTICATION, &logon, nullptr, nullptr, station.data(), nullptr,
                             &script);
    if (result == 0) result = r;
  }
  // The password's copy does not outlive the call.
  for (auto& c : pw) c = 0;
  return answer(result);
}

}  // extern "C"
