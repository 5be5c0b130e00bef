// Helpers shared by the back-end operations: handle and address words, system names, the
// platform question and the security of created objects.
#include <cstring>

#include "opeback.h"

namespace ope {

HANDLE toHandle(std::uint32_t word) {
  if (word == 0xFFFFFFFFu) return GetCurrentProcess();
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(word));
}

std::uint32_t fromHandle(HANDLE handle) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle)); }

std::uint32_t fromAddress(const void* address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
}

const char* worldOf(const _opeIdUnion& home) { return static_cast<const char*>(resolve(home.word[2], maxSystemName)); }

bool systemName(std::string& out, DWORD& error, const _opeIdUnion& home, const char* prefix, const char* separator,
                const char* name, bool unnamedWhenEmpty) {
  out.clear();
  const char* world = worldOf(home);
  if (world == nullptr || name == nullptr) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (unnamedWhenEmpty && *name == '\0') return true;
  // The world is read only inside its view: a name without its NUL there is too long anyway.
  const std::size_t worldLength = strnlen(world, maxSystemName);
  const std::size_t length = std::strlen(prefix) + worldLength + std::strlen(separator) + std::strlen(name);
  if (length + 1 > maxSystemName) {
    error = ERROR_INVALID_NAME;
    return false;
  }
  out.reserve(length);
  out.append(prefix).append(world, worldLength).append(separator).append(name);
  return true;
}

bool sameObject(HANDLE first, HANDLE second) { return CompareObjectHandles(first, second) != FALSE; }

bool isWindows95() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExA(&info)) return false;
  return info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

}  // namespace ope

_opeRet opeConvert(std::uint64_t address, std::uint32_t length, void** out) {
  void* resolved = ope::resolve(address, length);
  if (out != nullptr) *out = resolved;
  if (resolved == nullptr) return ope::result(OPE_INVALID, ERROR_INVALID_ADDRESS);
  return ope::success();
}
