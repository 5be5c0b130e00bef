// Registry contents of the providers' tests.
#include "providersetup.h"

#include <coexist.h>
#include <gtest/gtest.h>
#include <windows.h>

namespace nptest {

void setMachineText(const std::string& key, const char* name, const std::string& text) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

void configureSystem(const std::string& name, const std::string& alias, const std::string& userId) {
  HKEY key = nullptr;
  std::string path = "SOFTWARE\\Corvane\\Halvern\\CurrentVersion\\MX770 Systems\\" + name;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (!alias.empty())
    RegSetValueExA(key, "Alias", 0, REG_SZ, reinterpret_cast<const BYTE*>(alias.data()),
                   static_cast<DWORD>(alias.size()));
  if (!userId.empty())
    RegSetValueExA(key, "Userid", 0, REG_SZ, reinterpret_cast<const BYTE*>(userId.data()),
                   static_cast<DWORD>(userId.size()));
  RegCloseKey(key);
}

bool installCoexistingSuite() {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                            "SOFTWARE\\Corvane\\Tessary\\CurrentVersion\\Internal_Components\\Network Drive", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (key != nullptr) RegCloseKey(key);
  return TS770RegistryKeyPresent() != 0;
}

}  // namespace nptest
