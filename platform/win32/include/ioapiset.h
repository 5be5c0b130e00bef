// DeviceIoControl: controls of a device opened through the kernel process.
#pragma once

#include "windows.h"

extern "C" {

// Buffered and direct controls carry their input and output in the request; a
// method-neither control passes the buffers' addresses, which must lie in this process's
// arena (VirtualAlloc, the process heap): others fail with ERROR_NOACCESS. Synchronous only
// (an OVERLAPPED record fails with ERROR_CALL_NOT_IMPLEMENTED). A warning status (a buffer
// that is too short) fails with its error after the data are copied.
BOOL WINAPI DeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputLength, LPVOID output,
                            DWORD outputLength, LPDWORD bytesReturned, LPOVERLAPPED overlapped);

}  // extern "C"
