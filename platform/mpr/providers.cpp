// Reading the provider order and loading each provider by name.
#include "providers.h"

#include "nps.h"

#include <hvxtext.h>

#include <cstring>

namespace hvx::mpr {

namespace {

constexpr const char* kOrderKey = "SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order";

// A REG_SZ value of an HKLM key, empty when absent.
std::string readText(const std::string& keyName, const char* valueName) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char data[1024] = {};
  DWORD size = sizeof data - 1;
  DWORD type = 0;
  std::string text;
  if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    text.assign(data, strnlen(data, size));
  }
  RegCloseKey(key);
  return text;
}

template <class F>
void entry(HMODULE module, const char* name, F& slot) {
  slot = reinterpret_cast<F>(GetProcAddress(module, name));
}

std::vector<Provider> load() {
  std::vector<Provider> list;
  std::string order = readText(kOrderKey, "ProviderOrder");
  std::size_t start = 0;
  while (start <= order.size()) {
    std::size_t comma = order.find(',', start);
    if (comma == std::string::npos) comma = order.size();
    std::string key = order.substr(start, comma - start);
    start = comma + 1;
    if (key.empty()) continue;
    std::string providerKey = "SYSTEM\\CurrentControlSet\\Services\\" + key + "\\NetworkProvider";
    std::string path = readText(providerKey, "ProviderPath");
    if (path.empty()) continue;
    std::string name = readText(providerKey, "Name");
    HMODULE module = nullptr;
    {
      // A Windows 95 provider asks for its handle and name while it loads.
      hvx::mpr::ProviderLoading loading(name);
      module = LoadLibraryA(path.c_str());
    }
    if (module == nullptr) continue;
    Provider p;
    p.key = key;
    p.name = hvx::win32::utf16FromUtf8(name);
    p.module = module;
    entry(module, "NPGetCaps", p.getCaps);
    entry(module, "NPGetUser", p.getUser);
    entry(module, "NPAddConnection", p.addConnection);
    entry(module, "NPAddConnection3", p.addConnection3);
    entry(module, "NPCancelConnection", p.cancelConnection);
    entry(module, "NPGetConnection", p.getConnection);
    entry(module, "NPOpenEnum", p.openEnum);
    entry(module, "NPEnumResource", p.enumResource);
    entry(module, "NPCloseEnum", p.closeEnum);
    entry(module, "NPGetResourceInformation", p.getResourceInformation);
    entry(module, "NPGetResourceParent", p.getResourceParent);
    entry(module, "NPLogonNotify", p.logonNotify);
    if (p.getCaps == nullptr) {
      FreeLibrary(module);
      continue;
    }
    list.push_back(std::move(p));
  }
  return list;
}

}  // namespace

const std::vector<Provider>& providers() {
  static const std::vector<Provider> list = load();
  return list;
}

std::vector<const Provider*> providersFor(LPCWSTR providerName) {
  std::vector<const Provider*> chosen;
  std::u16string wanted = providerName ? std::u16string(providerName) : std::u16string();
  for (const Provider& p : providers()) {
    if (wanted.empty() || p.name == wanted) chosen.push_back(&p);
  }
  return chosen;
}

DWORD answer(DWORD result) {
  if (result != 0) SetLastError(result);
  return result;
}

}  // namespace hvx::mpr
