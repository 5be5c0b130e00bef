// The provider's road into the redirector driver: the process-wide driver handle, the
// file-system controls with their records, and the port tests can replace.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "localdevice.h"

namespace hvx::npn {

// What the provider calls outside itself for the driver: opening the device, one control
// call, and sleeping between polls.
class RedirectorPort {
 public:
  virtual ~RedirectorPort() = default;
  virtual NTSTATUS open(HANDLE* handle) = 0;
  virtual NTSTATUS control(HANDLE handle, ULONG code, const void* in, ULONG inLength, void* out, ULONG outLength) = 0;
  virtual void sleep(DWORD milliseconds) = 0;
};

// The port of this process (NtOpenFile, NtFsControlFile and Sleep unless replaced). Null
// restores the real one.
RedirectorPort& port();
void setRedirectorPort(RedirectorPort* replacement);
// Forgets the driver handle (tests).
void resetDriverHandle();

// NPGetCaps(WNNC_START): opens the driver unless it is open; true when it is.
bool openDriver();
bool driverOpen();
// Opens it once when it is not open; true when it is open afterwards.
bool ensureDriver();
// Tries to open it up to tries times, sleeping between tries; true when it is open.
bool waitForDriver(int tries, DWORD sleepMs);
// FSCTL_RDR_DELETE_CONNECTION of a drive or port.
NTSTATUS deleteConnection(np::DeviceKind kind, std::uint32_t number, bool force);

NTSTATUS fsControl(ULONG code, const void* in, ULONG inLength, void* out, ULONG outLength);

// The remote name of a drive or port: STATUS_SUCCESS with the name (empty: no connection).
// A name longer than the usual buffer is asked for again once with room for it.
NTSTATUS queryConnection(np::DeviceKind kind, std::uint32_t number, std::u16string& remoteName);

}  // namespace hvx::npn
