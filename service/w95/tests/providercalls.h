// The connection controls of the VxD stand-in as the Windows 95 provider sends them, for tests
// in another process than the service: the records live in the caller's arena (block, at least
// 512 bytes), where the VxD reads them by address.
#pragma once

#include <hvxbyteorder.h>
#include <hvxvxd.h>
#include <windows.h>

#include <cstdint>
#include <cstring>

namespace w95test {

inline std::uint32_t addressOf(const void* p) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

// VXD_RDR_ADD_CONNECTION of a drive (kind 4; a deviceless connection: local "" and kind 0): the
// VxD's u32 answer, or 0xFFFFFFFF when the control failed.
inline std::uint32_t addConnection(HANDLE device, std::uint8_t* block, const char* local, const char* remote,
                                   std::uint32_t kind = 4) {
  std::memset(block, 0, 512);
  std::strcpy(reinterpret_cast<char*>(block), local);
  std::strcpy(reinterpret_cast<char*>(block + 256), remote);
  hvx::byteorder::putLe32(block, 0x0A, addressOf(block + 256));
  std::uint8_t request[16] = {};
  hvx::byteorder::putLe32(request, 0, addressOf(block));
  hvx::byteorder::putLe32(request, 8, kind);
  hvx::byteorder::putLe32(request, 12, 255);
  std::uint8_t out[4] = {};
  DWORD n = 0;
  if (!DeviceIoControl(device, hvx::vxd::VXD_RDR_ADD_CONNECTION, request, sizeof request, out, sizeof out, &n,
                       nullptr)) {
    return 0xFFFFFFFFu;
  }
  return hvx::byteorder::getLe32(out, 0);
}

// VXD_RDR_CANCEL_CONNECTION (force 1 asks for the disconnect even with open files): the VxD's
// u32 answer, or 0xFFFFFFFF when the control failed.
inline std::uint32_t cancelConnection(HANDLE device, std::uint8_t* block, const char* local, bool force) {
  std::memset(block, 0, 512);
  std::strcpy(reinterpret_cast<char*>(block), local);
  std::uint8_t request[16] = {};
  hvx::byteorder::putLe32(request, 0, addressOf(block));
  hvx::byteorder::putLe32(request, 4, force ? 3 : 0);
  hvx::byteorder::putLe32(request, 12, 255);
  std::uint8_t out[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  DWORD n = 0;
  if (!DeviceIoControl(device, hvx::vxd::VXD_RDR_CANCEL_CONNECTION, request, sizeof request, out, sizeof out, &n,
                       nullptr)) {
    return 0xFFFFFFFFu;
  }
  return hvx::byteorder::getLe32(out, 0);
}

}  // namespace w95test
