// The NT service thread: device open with retries, the slot's buffers, registration, the
// exchange loop and the stop at process end.
#include "ntservice.h"

#include "../servicestate.h"
#include "ntdispatch.h"

#include <blockcache.h>
#include <hvxbyteorder.h>
#include <pitrace.h>
#include <rdrshare.h>

#include <atomic>

namespace {

using hvx::byteorder::getLe32;
using hvx::byteorder::putLe32;
namespace hdr = hvx::rdr::header;

constexpr std::uint32_t kMsgServiceUnavailable = 517;
constexpr std::uint32_t kMsgNoCache = 514;
constexpr DWORD kUserApc = 0xC0;  // an exchange woken by a user APC

HANDLE deviceHandle = INVALID_HANDLE_VALUE;
std::uint8_t* requestPacket = nullptr;
std::uint8_t* dataBuffer = nullptr;
std::atomic<std::uint32_t> slotHandle{hvx::rdr::kRegisterFailed};

HANDLE openDevice() {
  return CreateFileA("\\\\.\\hvxsfrdr", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool unregisterSlot(HANDLE device, std::uint32_t slot) {
  std::uint8_t in[4];
  std::uint8_t out[hvx::rdr::unregisterReply::Length];
  putLe32(in, 0, slot);
  DWORD n = 0;
  return DeviceIoControl(device, hvx::rdr::IOCTL_RDR_UNREGISTER_SLOT, in, sizeof in, out, sizeof out, &n, nullptr) !=
         FALSE;
}

// The loop has ended: waiters get an error, the process ends, a new service may start.
void endService() {
  unregisterServiceSlot();
  runningFlag = 0;
  giveUpInstanceMutex();
}

// A failed exchange hands over no request; these errors are worth another exchange.
bool exchangeRetryable(DWORD error) { return error == ERROR_OPERATION_ABORTED || error == kUserApc; }

}  // namespace

DeviceOpener systemDeviceOpener() {
  return {openDevice, [](DWORD ms) { Sleep(ms); }};
}

HANDLE openServiceDevice(const DeviceOpener& opener) {
  for (unsigned attempt = 0; attempt < kDeviceOpenAttempts; ++attempt) {
    HANDLE device = opener.open();
    if (device != INVALID_HANDLE_VALUE && device != nullptr) {
      return device;
    }
    opener.sleep(kDeviceOpenPause);
  }
  return INVALID_HANDLE_VALUE;
}

DWORD WINAPI ntServiceThread(LPVOID) {
  deviceHandle = openServiceDevice(systemDeviceOpener());
  if (deviceHandle == INVALID_HANDLE_VALUE) {
    // Without the driver nothing can be served: the process ends and a later start may run.
    ntServiceLog().LogMessage(kMsgServiceUnavailable, 169);
    runningFlag = 0;
    giveUpInstanceMutex();
    return 0;
  }
  requestPacket = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, kPacketLength, MEM_COMMIT, PAGE_READWRITE));
  dataBuffer = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, kDataLength, MEM_COMMIT, PAGE_READWRITE));
  attachOwnArena();
  if (requestPacket == nullptr || dataBuffer == nullptr) {
    ntServiceLog().LogMessage(kMsgServiceUnavailable, 169);
    runningFlag = 0;
    giveUpInstanceMutex();
    return 0;
  }
  if (theBlockCache.setUpCache(kCachePoolBytes) != 0) {
    ntServiceLog().LogMessage(kMsgNoCache, 195);
  }
  reloadExtensionList();
  registerNtService();
  return 0;
}

void registerNtService() {
  namespace rq = hvx::rdr::registerRequest;
  std::uint8_t request[rq::Length];
  std::uint8_t reply[hvx::rdr::registerReply::Length] = {};
  putLe32(request, rq::Version, hvx::rdr::kRegisterVersion);
  putLe32(request, rq::Slot, hvx::rdr::SERVICE_SLOT_MAIN);
  putLe32(request, rq::DataBuffer, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(dataBuffer)));
  putLe32(request, rq::DataLength, kDataLength);
  putLe32(request, rq::HeaderBuffer, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(requestPacket)));
  putLe32(request, rq::HeaderLength, kPacketLength);
  DWORD n = 0;
  if (!DeviceIoControl(deviceHandle, hvx::rdr::IOCTL_RDR_REGISTER_SLOT, request, sizeof request, reply, sizeof reply,
                       &n, nullptr) ||
      getLe32(reply, hvx::rdr::registerReply::SlotHandle) == hvx::rdr::kRegisterFailed) {
    ntServiceLog().LogMessage(kMsgServiceUnavailable, 4645);
    runningFlag = 0;
    giveUpInstanceMutex();
    return;
  }
  slotHandle = getLe32(reply, hvx::rdr::registerReply::SlotHandle);
  try {
    ntRequestLoop();
  } catch (...) {
    traceError(0, TRACE_KIND_ERROR, 1);
  }
  endService();
}

void ntRequestLoop() {
  while (runningFlag != 0) {
    std::uint32_t slot = slotHandle;
    if (slot == hvx::rdr::kRegisterFailed) {
      return;
    }
    putLe32(requestPacket, hdr::SlotHandle, slot);
    DWORD n = 0;
    if (!DeviceIoControl(deviceHandle, hvx::rdr::IOCTL_RDR_EXCHANGE, requestPacket, kExchangeInLength, dataBuffer,
                         kDataLength, &n, nullptr)) {
      if (runningFlag != 0 && exchangeRetryable(GetLastError())) {
        continue;
      }
      return;
    }
    dispatchNtRequest(requestPacket, dataBuffer);
  }
}

bool unregisterServiceSlot() {
  std::uint32_t slot = slotHandle.exchange(hvx::rdr::kRegisterFailed);
  // The slot belongs to the handle that registered it.
  return slot != hvx::rdr::kRegisterFailed && unregisterSlot(deviceHandle, slot);
}

void ntStopService(HANDLE serviceThread, DWORD timeoutMs) {
  runningFlag = 0;
  unregisterServiceSlot();
  if (serviceThread != nullptr) {
    WaitForSingleObject(serviceThread, timeoutMs);
  }
}
