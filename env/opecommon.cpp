// Helpers shared by the back-end operations: handle and address words, system names, the
// platform question and the security of created objects.
#include <cstring>

#include "opeback.h"

namespace ope {

HANDLE toHandle(std::uint32_t word) {
  if (word == 0xFFFFFFFFu) return GetCurrentProcess();
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(word));
}

std::uint32_t fromHandle(HANDLE handle) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
}

std::uint32_t fromAddress(const void* address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
}

const char* worldOf(const _opeIdUnion& home) {
  return static_cast<const char*>(toAddress(home.word[2]));
}

bool systemName(std::string& out, DWORD& error, const _opeIdUnion& home, const char* prefix,
                const char* separator, const char* name, bool unnamedWhenEmpty) {
  out.clear();
  const char* world = worldOf(home);
  if (world == nullptr || name == nullptr) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (unnamedWhenEmpty && *name == '\0') return true;
  const std::size_t length =
      std::strlen(prefix) + std::strlen(world) + std::strlen(separator) + std::strlen(name);
  if (length + 1 > maxSystemName) {
    error = ERROR_INVALID_NAME;
    return false;
  }
  out.reserve(length);
  out.append(prefix).append(world).append(separator).append(name);
  return true;
}

_opeRet mapCreateError(DWORD error) {
  switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return result(OPE_NO_RESOURCES, error);
    case ERROR_INVALID_PARAMETER:
      return result(OPE_INVALID, error);
    case ERROR_INVALID_NAME:
      return result(OPE_INVALID_NAME, error);
    default:
      return result(OPE_SYSTEM_FAILURE, error);
  }
}

_opeRet mapMappingCreateError(DWORD error) {
  switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return result(OPE_NO_RESOURCES, error);
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
      return result(OPE_INVALID, error);
    case ERROR_ALREADY_EXISTS:
      return result(OPE_ALREADY_EXISTS, error);
    default:
      return result(OPE_SYSTEM_FAILURE, error);
  }
}

bool sameObject(HANDLE first, HANDLE second) { return CompareObjectHandles(first, second) != FALSE; }

bool isWindows95() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExA(&info)) return false;
  return info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

}  // namespace ope

_opeRet opeConvert(std::uint32_t address, void** out) {
  if (out != nullptr) *out = ope::toAddress(address);
  return ope::success();
}
