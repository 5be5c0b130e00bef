// The coexistence test: is the suite that brings its own network drives installed?
#include "coexist.h"

#include <windows.h>

#include <atomic>

namespace {
constexpr const char* coexistenceKey = "SOFTWARE\\Corvane\\Tessary\\CurrentVersion\\Internal_Components\\Network Drive";
// The answer is taken once and kept for the life of the process.
std::atomic<bool> tested{false};
std::atomic<unsigned char> present{0};
}  // namespace

unsigned char TS770RegistryKeyPresent() {
  if (tested.load()) return present.load();
  HKEY key = nullptr;
  const bool found = RegOpenKeyExA(HKEY_LOCAL_MACHINE, coexistenceKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
  if (found) RegCloseKey(key);
  present.store(found ? 1 : 0);
  tested.store(true);
  return present.load();
}
