// The providers of the router: read once from the provider order, each loaded by name with
// the entry points it exports (on a Windows 95 root by ordinal, with ANSI entry points).
#pragma once

#include <npapi.h>

#include <string>
#include <vector>

namespace hvx::mpr {

struct Provider {
  std::string key;      // the name in the provider order ("hvxsfnpn")
  std::u16string name;  // its "Name", the lpProvider of its records
  HMODULE module = nullptr;
  PF_NPGetCaps getCaps = nullptr;
  PF_NPGetUser getUser = nullptr;
  PF_NPAddConnection addConnection = nullptr;
  PF_NPAddConnection3 addConnection3 = nullptr;
  PF_NPCancelConnection cancelConnection = nullptr;
  PF_NPGetConnection getConnection = nullptr;
  PF_NPOpenEnum openEnum = nullptr;
  PF_NPEnumResource enumResource = nullptr;
  PF_NPCloseEnum closeEnum = nullptr;
  PF_NPGetResourceInformation getResourceInformation = nullptr;
  PF_NPGetResourceParent getResourceParent = nullptr;
  PF_NPLogonNotify logonNotify = nullptr;

  // A Windows 95 provider: the entries below in place of the UTF-16 ones (getCaps is shared).
  bool ansi = false;
  PF_NPGetConnectionA getConnectionA = nullptr;
  PF_NPGetUserA getUserA = nullptr;
  PF_NPAddConnectionA addConnectionA = nullptr;
  PF_NPCancelConnectionA cancelConnectionA = nullptr;
  PF_NPOpenEnumA openEnumA = nullptr;
  PF_NPEnumResourceA enumResourceA = nullptr;
  PF_NPCloseEnumA closeEnumA = nullptr;
  PF_NPGetResourceParentA getResourceParentA = nullptr;
  PF_NPLogonA logonA = nullptr;
  PF_NPLogoffA logoffA = nullptr;
  PF_NPFormatNetworkNameA formatNetworkNameA = nullptr;
  PF_NPGetResourceInformationA getResourceInformationA = nullptr;
};

// The loaded providers in the provider order; a provider whose library does not load or that
// has no NPGetCaps is left out. Read at the first call of the process.
const std::vector<Provider>& providers();

// The providers a call goes to: the one named (null or empty: all).
std::vector<const Provider*> providersFor(LPCWSTR providerName);

// Sets the thread's last error to a non-zero result; returns the result.
DWORD answer(DWORD result);

}  // namespace hvx::mpr
