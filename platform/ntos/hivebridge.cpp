// Registry reads for the kernel through the Win32 layer's hive calls.
#include "hivebridge.h"

#include <windows.h>

namespace hvx::ntos::detail {
namespace {

HKEY rootKey(HiveRoot root) { return root == HiveRoot::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

}  // namespace

bool hiveReadValues(HiveRoot root, const std::string& key, std::vector<HiveValue>* values) {
  HKEY k;
  if (RegOpenKeyExA(rootKey(root), key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return false;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD nameSize = sizeof name;
    DWORD type = 0, dataSize = 0;
    LONG r = RegEnumValueA(k, i, name, &nameSize, nullptr, &type, nullptr, &dataSize);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS && r != ERROR_MORE_DATA) break;
    HiveValue v{std::string(name, nameSize), type, std::vector<std::uint8_t>(dataSize)};
    DWORD size = dataSize;
    if (RegQueryValueExA(k, v.name.c_str(), nullptr, &type, v.data.data(), &size) == ERROR_SUCCESS) {
      v.data.resize(size);
      v.type = type;
      values->push_back(std::move(v));
    }
  }
  RegCloseKey(k);
  return true;
}

bool hiveSubkeys(HiveRoot root, const std::string& key, std::vector<std::string>* names) {
  HKEY k;
  if (RegOpenKeyExA(rootKey(root), key.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, &k) != ERROR_SUCCESS) return false;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD size = sizeof name;
    if (RegEnumKeyExA(k, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names->emplace_back(name, size);
  }
  RegCloseKey(k);
  return true;
}

}  // namespace hvx::ntos::detail
