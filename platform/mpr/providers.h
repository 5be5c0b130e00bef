// The providers of the router: read once from the provider order, each loaded by name with
// the entry points it exports.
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
};

// The loaded providers in the provider order; a provider whose library does not load or that
// has no NPGetCaps is left out. Read at the first call of the process.
const std::vector<Provider>& providers();

// The providers a call goes to: the one named (null or empty: all).
std::vector<const Provider*> providersFor(LPCWSTR providerName);

// Sets the thread's last error to a non-zero result; returns the result.
DWORD answer(DWORD result);

}  // namespace hvx::mpr
