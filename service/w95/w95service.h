// The Windows 95 service thread: the VxD, the packet and data buffer, the start record, the
// exchange loop with its catch-all, and the clean-up when the loop ends.
#pragma once

#include <windows.h>

#include <cstdint>

namespace w95 {

inline constexpr std::uint32_t kCachePoolBytes = 0x40000;

// Entry point of the thread serviceMain starts on Windows 95; returns 0.
DWORD WINAPI w95ServiceThread(LPVOID unused);
// Start record, VXD_RDR_START, then the loop under the catch-all.
void registerVxdService();
// Exchange and dispatch until the running flag is 0; a failed exchange logs 505 and ends the
// service instead of answering the previous request again.
void w95RequestLoop();
// From the main thread at process end: VXD_RDR_SERVICE_ENDING (when the VxD accepted this
// service), then a wait (up to the time-out) for the service thread, whose exchange then fails.
void w95StopService(HANDLE serviceThread, DWORD timeoutMs);

}  // namespace w95
