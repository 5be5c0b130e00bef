// The Windows NT service thread: the redirector device, slot 11, the exchange loop and its
// dispatch by IRP major function.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

inline constexpr std::uint32_t kPacketLength = 0x1000;
inline constexpr std::uint32_t kDataLength = 0x10000;
inline constexpr std::uint32_t kExchangeInLength = 0x426;
inline constexpr std::uint32_t kCachePoolBytes = 0x40000;
inline constexpr unsigned kDeviceOpenAttempts = 60;
inline constexpr DWORD kDeviceOpenPause = 1000;

// How the device is opened and how the thread pauses between attempts (tests give fakes).
struct DeviceOpener {
  std::function<HANDLE()> open;
  std::function<void(DWORD)> sleep;
};
DeviceOpener systemDeviceOpener();
// Tries up to kDeviceOpenAttempts times, pausing kDeviceOpenPause after every failure;
// INVALID_HANDLE_VALUE when every attempt failed.
HANDLE openServiceDevice(const DeviceOpener& opener);

// Entry point of the thread serviceMain starts; returns 0.
DWORD WINAPI ntServiceThread(LPVOID unused);
void registerNtService();
void ntRequestLoop();
// From the main thread at process end: clears the running flag and unregisters slot 11, so
// every waiting request ends with an error; waits for the service thread up to the time-out.
void ntStopService(HANDLE serviceThread, DWORD timeoutMs);

// Unregisters slot 11 once (later calls do nothing): true when the driver took it back.
bool unregisterServiceSlot();

// One request: the handler of its major function, or STATUS_NOT_SUPPORTED; a request outside
// its buffers is refused, a handler that throws answers a failure. Writes Status.
void dispatchNtRequest(std::uint8_t* packet, std::uint8_t* data);
