// The service registration, the request queue and the exchange of the VxD stand-in.
#include "vxdqueue.h"

#include <hvxbyteorder.h>
#include <hvxntos.h>

#include <cstring>
#include <deque>

#include "hvxvxd.h"
#include "ifsreq.h"

namespace hvx::vxd {
namespace {

using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;
using hvx::ntos::arenaTransferAllocate;
using hvx::ntos::arenaTransferFree;
using hvx::ntos::resolveCallerAddress;

constexpr std::uint32_t kRecordRoom = 0x30;

struct Pending {
  VxdRequest* request;
  KEVENT done;
};

// The hand-over of one request: its transfer buffer in the service's arena.
struct HandedOut {
  Pending* pending = nullptr;
  std::uint32_t transfer = 0;
  std::uint32_t transferLength = 0;
  std::uint32_t pathOffset = 0, bufferOffset = 0, secondPathOffset = 0;
};

FAST_MUTEX lock;
KEVENT queued;  // synchronization event: a request is waiting (or the service ends)
PEPROCESS service = nullptr;
PFILE_OBJECT serviceHandle = nullptr;  // compared only, never used
bool ending = false;
// Never destroyed: connection threads of the kernel may still run while the process exits.
std::deque<Pending*>& queue = *new std::deque<Pending*>;
HandedOut current;

std::uint32_t roundUp(std::uint32_t n) { return (n + 3u) & ~3u; }

void complete(Pending* p, std::uint16_t answer) {
  p->request->answer = answer;
  KeSetEvent(&p->done, 0, FALSE);
}

// Reads the answer of the request in hand back from the packet and the service's arena.
void finishCurrent(const std::uint8_t* packet, const std::uint8_t* data, std::uint32_t dataLength) {
  Pending* p = current.pending;
  if (p == nullptr) return;
  VxdRequest& r = *p->request;
  std::uint16_t answer = packet != nullptr ? getLe16(packet, packet::Answer) : kNotReady;
  if (packet != nullptr && current.transfer != 0) {
    auto* t = static_cast<std::uint8_t*>(resolveCallerAddress(service, current.transfer, current.transferLength));
    if (t != nullptr) {
      std::memcpy(r.record, t, sizeof r.record);
      if (!r.callerBuffer.empty()) std::memcpy(r.callerBuffer.data(), t + current.bufferOffset, r.callerBuffer.size());
    }
  }
  if (data != nullptr && !r.data.empty())
    std::memcpy(r.data.data(), data, r.data.size() < dataLength ? r.data.size() : dataLength);
  if (current.transfer != 0) arenaTransferFree(service, current.transfer);
  current = HandedOut{};
  complete(p, answer);
}

// Writes the next request into the packet, its record, path and buffer into the arena.
NTSTATUS handOut(Pending* p, std::uint8_t* packet, std::uint8_t* data, std::uint32_t dataLength) {
  VxdRequest& r = *p->request;
  HandedOut h;
  h.pending = p;
  if (r.withRecord) {
    h.pathOffset = kRecordRoom;
    h.bufferOffset = h.pathOffset + roundUp(static_cast<std::uint32_t>(r.path.size()));
    h.secondPathOffset = h.bufferOffset + roundUp(static_cast<std::uint32_t>(r.callerBuffer.size()));
    h.transferLength = h.secondPathOffset + static_cast<std::uint32_t>(r.secondPath.size());
    h.transfer = arenaTransferAllocate(service, h.transferLength);
    auto* t = h.transfer != 0 ? static_cast<std::uint8_t*>(resolveCallerAddress(service, h.transfer, h.transferLength))
                              : nullptr;
    if (t == nullptr) {
      if (h.transfer != 0) arenaTransferFree(service, h.transfer);
      complete(p, kNotReady);
      return STATUS_INSUFFICIENT_RESOURCES;
    }
    std::memset(t, 0, h.transferLength);
    if (!r.path.empty()) {
      std::memcpy(t + h.pathOffset, r.path.data(), r.path.size());
      putLe32(r.record, ifsRequest::Path, h.transfer + h.pathOffset);
    }
    if (!r.callerBuffer.empty()) {
      std::memcpy(t + h.bufferOffset, r.callerBuffer.data(), r.callerBuffer.size());
      putLe32(r.record, ifsRequest::Data, h.transfer + h.bufferOffset);
    }
    if (!r.secondPath.empty()) {
      std::memcpy(t + h.secondPathOffset, r.secondPath.data(), r.secondPath.size());
      putLe32(r.record, ifsRequest::Aux1, h.transfer + h.secondPathOffset);
    }
    std::memcpy(t, r.record, sizeof r.record);
  }
  std::memset(packet, 0, packet::Length);
  putLe16(packet, packet::RequestCode, r.code);
  putLe32(packet, packet::RequestBlock, h.transfer);
  for (std::uint32_t n = 0; n < 8; ++n) {
    putLe16(packet, packet::ParamOffset + 2 * n, static_cast<std::uint16_t>(2 * n));
    putLe16(packet, packet::ParamArea + 2 * n, r.params[n]);
  }
  if (!r.data.empty()) std::memcpy(data, r.data.data(), r.data.size() < dataLength ? r.data.size() : dataLength);
  current = h;
  return STATUS_SUCCESS;
}

void failAllLocked() {
  finishCurrent(nullptr, nullptr, 0);
  for (Pending* p : queue) complete(p, kNotReady);
  queue.clear();
}

}  // namespace

void vxdQueueInitialize() {
  ExInitializeFastMutex(&lock);
  KeInitializeEvent(&queued, SynchronizationEvent, FALSE);
}

bool vxdRegisterService(PEPROCESS process, PFILE_OBJECT handle) {
  ExAcquireFastMutex(&lock);
  bool accepted = service == nullptr || (service == process && serviceHandle == handle);
  if (service == nullptr) {
    ObReferenceObject(process);
    service = process;
    serviceHandle = handle;
    ending = false;
  }
  ExReleaseFastMutex(&lock);
  return accepted;
}

bool vxdServiceRunning() {
  ExAcquireFastMutex(&lock);
  bool running = service != nullptr && !ending;
  ExReleaseFastMutex(&lock);
  return running;
}

bool vxdSubmit(VxdRequest& request) {
  Pending p{&request, {}};
  KeInitializeEvent(&p.done, NotificationEvent, FALSE);
  ExAcquireFastMutex(&lock);
  if (service == nullptr || ending) {
    ExReleaseFastMutex(&lock);
    request.answer = kNotReady;
    return false;
  }
  queue.push_back(&p);
  ExReleaseFastMutex(&lock);
  KeSetEvent(&queued, 0, FALSE);
  // Kernel-mode wait: the caller's answer comes with the service's next exchange or its end.
  KeWaitForSingleObject(&p.done, Executive, KernelMode, FALSE, nullptr);
  return request.answer != kNotReady;
}

NTSTATUS vxdExchange(PEPROCESS process, std::uint8_t* packet, std::uint8_t* data, std::uint32_t dataLength) {
  ExAcquireFastMutex(&lock);
  if (process != service || ending) {
    ExReleaseFastMutex(&lock);
    return STATUS_ACCESS_DENIED;
  }
  finishCurrent(packet, data, dataLength);
  if (getLe32(packet, packet::StopFlag) == 1) {
    ExReleaseFastMutex(&lock);
    vxdEndService(process);
    return STATUS_SUCCESS;
  }
  for (;;) {
    if (ending) {
      ExReleaseFastMutex(&lock);
      return STATUS_CANCELLED;
    }
    if (!queue.empty()) {
      Pending* p = queue.front();
      queue.pop_front();
      if (!NT_SUCCESS(handOut(p, packet, data, dataLength))) continue;  // that caller got 21
      ExReleaseFastMutex(&lock);
      return STATUS_SUCCESS;
    }
    ExReleaseFastMutex(&lock);
    NTSTATUS wait = KeWaitForSingleObject(&queued, Executive, UserMode, FALSE, nullptr);
    if (wait == STATUS_USER_APC) {
      vxdEndService(process);  // the service process is going away
      return STATUS_CANCELLED;
    }
    ExAcquireFastMutex(&lock);
  }
}

void vxdEndService(PEPROCESS process) {
  ExAcquireFastMutex(&lock);
  if (service == nullptr || (process != nullptr && process != service)) {
    ExReleaseFastMutex(&lock);
    return;
  }
  ending = true;
  failAllLocked();
  PEPROCESS gone = service;
  service = nullptr;
  serviceHandle = nullptr;
  ExReleaseFastMutex(&lock);
  KeSetEvent(&queued, 0, FALSE);
  ObDereferenceObject(gone);
}

void vxdHandleClosed(PFILE_OBJECT handle) {
  ExAcquireFastMutex(&lock);
  PEPROCESS owner = service != nullptr && serviceHandle == handle ? service : nullptr;
  ExReleaseFastMutex(&lock);
  if (owner != nullptr) vxdEndService(owner);
}

std::vector<std::uint8_t> buildParsedPath(const std::vector<std::u16string>& elements) {
  std::vector<std::uint8_t> p(parsedPath::FirstElement);
  for (const auto& e : elements) {
    std::size_t at = p.size();
    p.resize(at + 2 + 2 * e.size());
    putLe16(p.data(), at, static_cast<std::uint16_t>(2 + 2 * e.size()));
    for (std::size_t i = 0; i < e.size(); ++i) putLe16(p.data(), at + 2 + 2 * i, e[i]);
  }
  if (p.size() > 0xFFFF) return {};  // the total would not fit its word
  putLe16(p.data(), parsedPath::Total, static_cast<std::uint16_t>(p.size()));
  p.resize(p.size() + 2, 0);
  return p;
}

}  // namespace hvx::vxd
