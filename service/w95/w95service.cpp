// The Windows 95 service thread from the VxD open to the clean-up.
#include "w95service.h"

#include "../nt/ntdispatch.h"
#include "../servicestate.h"
#include "kernelentries.h"
#include "vxdcall.h"
#include "w95dispatch.h"
#include "w95settings.h"
#include "w95state.h"

#include <blockcache.h>
#include <hostobject.h>
#include <hvxbyteorder.h>
#include <hvxvxd.h>
#include <hvxvxdtrap.h>
#include <ifsreq.h>
#include <pibsname.h>
#include <pitrace.h>

namespace w95 {
namespace {

namespace pk = hvx::vxd::packet;
namespace sr = hvx::vxd::startRecord;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;

constexpr std::uint32_t kMsgVxdUnavailable = 505;
constexpr std::uint32_t kMsgNoCache = 514;
constexpr std::uint32_t kNotAccepted = 50;
constexpr std::uint16_t kServiceFailure = 31;  // DOS "general failure"

std::uint32_t deviceValue() { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(w95State.device.load())); }

bool exchange() {
  return vxdCall(deviceValue(), hvx::vxd::VXD_RDR_EXCHANGE, w95State.packet, pk::Length, w95State.dataBuffer,
                 hvx::vxd::kExchangeDataLength, nullptr, nullptr) != hvx::win32::kVxdTrapFailed;
}

// The catch-all: the request in hand fails with 31 and the VxD learns that the service stops.
void failAndStop() {
  if (runningFlag != 0) giveUpInstanceMutex();
  answerRequest(kServiceFailure, 40, 41);
  putLe32(w95State.packet, pk::StopFlag, 1);
  exchange();
}

void cleanUp() {
  giveUpInstanceMutex();
  PiBsLLCPString::deleteConverter();
  HostObject::deleteConverter();
}

}  // namespace

DWORD WINAPI w95ServiceThread(LPVOID) {
  HANDLE device = CreateFileA(hvx::vxd::kDeviceName, 0, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  w95State.device = device;
  if (device == INVALID_HANDLE_VALUE) {
    w95ServiceLog().LogMessage(kMsgVxdUnavailable, 173);
    cleanUp();
    return 0;
  }
  setNetWareAgent(device);
  // Both live in the arena: the VxD reaches them by address.
  w95State.packet = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, pk::Length, MEM_COMMIT, PAGE_READWRITE));
  w95State.dataBuffer =
      static_cast<std::uint8_t*>(VirtualAlloc(nullptr, hvx::vxd::kExchangeDataLength, MEM_COMMIT, PAGE_READWRITE));
  attachOwnArena();
  if (w95State.packet == nullptr || w95State.dataBuffer == nullptr) {
    w95ServiceLog().LogMessage(kMsgVxdUnavailable, 8036);
    runningFlag = 0;
    cleanUp();
    return 0;
  }
  if (theBlockCache.setUpCache(kCachePoolBytes) != 0) w95ServiceLog().LogMessage(kMsgNoCache, 253);
  reloadExtensionList();
  initKernelEntries();
  w95State.dosPagerActive = readDosPagerSetting();
  registerVxdService();
  cleanUp();
  return 0;
}

void registerVxdService() {
  // The record and, directly behind it, the word that export 93 fills; in the arena.
  auto* record = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, sr::Length + 4, MEM_COMMIT, PAGE_READWRITE));
  if (record == nullptr) {
    w95ServiceLog().LogMessage(kMsgVxdUnavailable, 8036);
    runningFlag = 0;
    return;
  }
  std::uint32_t magic = 0;
  getMagicMutexObject(&magic);
  putLe32(record, sr::Length, 0);
  if (kernelEntries.export93 != 0) {
    reinterpret_cast<void (*)(std::uint32_t*)>(kernelEntries.export93)(
        reinterpret_cast<std::uint32_t*>(record + sr::Length));
  }
  for (std::uint32_t i = 0; i < sr::Length; i += 4) putLe32(record, i, 0);
  putLe32(record, sr::Result, kNotAccepted);
  putLe32(record, sr::Export97, static_cast<std::uint32_t>(kernelEntries.export97));
  putLe32(record, sr::Export98, static_cast<std::uint32_t>(kernelEntries.export98));
  putLe32(record, sr::MagicMutexObject, magic);
  vxdCall(deviceValue(), hvx::vxd::VXD_RDR_START, record, sr::Length, nullptr, 0, nullptr, nullptr);
  bool accepted = getLe32(record, sr::Result) == 0;
  w95State.accepted = accepted;
  VirtualFree(record, 0, MEM_RELEASE);
  if (!accepted) {
    w95ServiceLog().LogMessage(kMsgVxdUnavailable, 8036);
    runningFlag = 0;
  }
  putLe32(w95State.packet, pk::RequestBlock, 0);
  try {
    w95RequestLoop();
  } catch (...) {
    traceError(requestCode(), TRACE_KIND_ERROR, 1);
    failAndStop();
  }
}

void w95RequestLoop() {
  while (runningFlag != 0) {
    putLe32(w95State.packet, pk::StopFlag, 0);
    if (!exchange()) {
      // No new request is in the packet: the previous one must not be served again.
      w95ServiceLog().LogMessage(kMsgVxdUnavailable, 8061);
      runningFlag = 0;
      return;
    }
    dispatchW95Request();
  }
}

void w95StopService(HANDLE serviceThread, DWORD timeoutMs) {
  // A service the VxD refused never ran: its end must not end the one that runs.
  if (w95State.accepted) sendServiceEnding(w95State.device);
  if (serviceThread != nullptr) WaitForSingleObject(serviceThread, timeoutMs);
}

}  // namespace w95
