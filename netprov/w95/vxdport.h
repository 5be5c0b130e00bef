// The provider's road into the redirector VxD: the process's device handle, the synchronous
// device controls, and the port tests can replace.
#pragma once

#include <windows.h>

#include <cstdint>

namespace hvx::np9 {

// What the provider calls outside itself for the VxD: opening the device, one device control,
// and a pause.
class VxdPort {
 public:
  virtual ~VxdPort() = default;
  // INVALID_HANDLE_VALUE (with the last error set) when the device cannot be opened.
  virtual HANDLE open() = 0;
  virtual BOOL control(HANDLE device, DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength,
                       DWORD* returned) = 0;
  virtual void sleep(DWORD milliseconds) = 0;
};

// The port of this process (CreateFileA, DeviceIoControl and Sleep unless replaced). Null
// restores the real one.
VxdPort& vxdPort();
void setVxdPort(VxdPort* replacement);

// NPGetCaps(WNNC_START): opens the device unless it is open; true when it is open.
bool openVxd();
// Forgets the device handle (tests; the handle itself belongs to the port that gave it).
void resetVxdHandle();

// One synchronous device control on the process's handle, its buffers copied through the
// arena: false when the device is not open or the control fails.
bool vxdControl(std::uint32_t code, const void* in, std::uint32_t inLength, void* out, std::uint32_t outLength);

}  // namespace hvx::np9
