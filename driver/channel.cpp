// The service channel: preparing and posting a request in a slot, the service's register,
// exchange and unregister controls, the hand-out of a request with its sequence number and
// preset status, the cancel of a waiting exchange and the teardown of a slot.
#include "channel.h"

#include <cstring>

#include <hvxbyteorder.h>
#include <hvxntos.h>

#include "access.h"
#include "rdrdata.h"
#include "slot.h"

namespace {

namespace bo = hvx::byteorder;
namespace hdr = hvx::rdr::header;
using hvx::rdr::kSlotCount;

// Exchange states kept in the IRP while it waits (DriverContext[0]).
constexpr ULONG_PTR kExchangeWaiting = 1;

ULONG slotOfHandle(ULONG handle) { return handle >> 16; }

// The slot a service's control names, checked: a registered slot of this file object.
NTSTATUS checkSlotHandle(ULONG handle, PFILE_OBJECT file, ULONG* slot) {
  if (handle > hvx::rdr::kMaxSlotHandle) return STATUS_INVALID_PARAMETER;
  ULONG n = slotOfHandle(handle);
  if (n >= kSlotCount) return STATUS_INVALID_PARAMETER;
  KIRQL irql;
  KeAcquireSpinLock(&RdrExtension->SlotReferenceLock, &irql);
  bool registered = RdrExtension->Slots[n] != nullptr;
  bool ours = RdrExtension->Registrars[n] == file;
  KeReleaseSpinLock(&RdrExtension->SlotReferenceLock, irql);
  if (!registered) return STATUS_INVALID_PARAMETER;
  if (!ours) {
    DbgPrint("hvxsfrdr: slot %u refused to a file object that did not register it\n", static_cast<unsigned>(n));
    return STATUS_ACCESS_DENIED;
  }
  *slot = n;
  return STATUS_SUCCESS;
}

// Locks a service buffer for the life of the slot and gives the kernel's address of it.
NTSTATUS lockServiceBuffer(ULONG address, ULONG length, PMDL* mdl, PUCHAR* system) {
  PMDL m = IoAllocateMdl(reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(address)), length, FALSE, FALSE, nullptr);
  if (!m) return STATUS_INSUFFICIENT_RESOURCES;
  try {
    MmProbeAndLockPages(m, UserMode, IoModifyAccess);
  } catch (const hvx::ntos::NtStatusError& e) {
    IoFreeMdl(m);
    return e.status();
  }
  auto* p = static_cast<PUCHAR>(MmGetSystemAddressForMdlSafe(m, NormalPagePriority));
  if (!p) {
    MmUnlockPages(m);
    IoFreeMdl(m);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  *mdl = m;
  *system = p;
  return STATUS_SUCCESS;
}

VOID unlockServiceBuffer(PMDL mdl) {
  if (!mdl) return;
  MmUnlockPages(mdl);
  IoFreeMdl(mdl);
}

// Runs the pre-answer hook once (the exchange that carries the answer, or the teardown).
VOID runPreAnswerHook(ServiceSlot* slot) {
  KIRQL irql;
  KeAcquireSpinLock(&slot->HookLock, &irql);
  RDR_SLOT_HOOK hook = slot->PreAnswerHook;
  if (hook) hook(slot);
  KeReleaseSpinLock(&slot->HookLock, irql);
}

NTSTATUS runHandOutHook(ServiceSlot* slot) {
  KIRQL irql;
  KeAcquireSpinLock(&slot->HookLock, &irql);
  RDR_SLOT_HOOK hook = slot->HandOutHook;
  NTSTATUS status = hook ? hook(slot) : STATUS_SUCCESS;
  KeReleaseSpinLock(&slot->HookLock, irql);
  return status;
}

// Hand-out hook of a transfer through the caller's pages: maps them into the service.
NTSTATUS mapCallerIntoService(ServiceSlot* slot) {
  if (!slot->CallerMdl) return STATUS_SUCCESS;
  PVOID base = nullptr;
  try {
    base = MmMapLockedPagesSpecifyCache(slot->CallerMdl, UserMode, MmCached, nullptr, FALSE, NormalPagePriority);
  } catch (const hvx::ntos::NtStatusError&) {
    base = nullptr;
  }
  if (!base) return STATUS_INSUFFICIENT_RESOURCES;
  slot->CallerMapping = base;
  // The user-mode mapping gives the address of the first locked byte itself.
  slot->CallerDataService = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(base));
  bo::putLe32(slot->CurrentHeaderSystem, hdr::DataAddress, slot->CallerDataService);
  return STATUS_SUCCESS;
}

// Pre-answer hook: removes that mapping (what the service wrote reaches the caller's pages).
NTSTATUS unmapCallerFromService(ServiceSlot* slot) {
  if (slot->CallerMapping && slot->CallerMdl) MmUnmapLockedPages(slot->CallerMapping, slot->CallerMdl);
  slot->CallerMapping = nullptr;
  slot->CallerDataService = 0;
  return STATUS_SUCCESS;
}

// Cancel routine of a waiting exchange: completes it once; the waiting thread then leaves
// the IRP alone.
VOID cancelExchange(PDEVICE_OBJECT, PIRP irp) {
  IoReleaseCancelSpinLock(irp->CancelIrql);
  auto* slot = static_cast<ServiceSlot*>(irp->Tail.Overlay.DriverContext[1]);
  if (slot) __atomic_store_n(&slot->HandOutMark, 0u, __ATOMIC_RELEASE);
  irp->IoStatus.Status = STATUS_CANCELLED;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
}

}  // namespace

VOID prepareHeader(ServiceSlot* slot, PIRP irp, ULONG hostHandle) {
  PUCHAR h = slot->CurrentHeaderSystem;
  bo::putLe32(h, hdr::Irp, static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(irp)));
  bo::putLe32(h, hdr::HostHandle, hostHandle);
  bo::putLe32(h, hdr::Status, 0);
  bo::putLe32(h, hdr::Information, hdr::Length);
  bo::putLe32(h, hdr::DataAddress, slot->DataBuffer);
  std::memset(h + hdr::MajorFunction, 0, hdr::Length - hdr::MajorFunction);
  slot->ServedIrp = irp;
}

NTSTATUS postRequest(ServiceSlot* slot) {
  TraceScope trace(rdrTraceId(RDR_UNIT_CHANNEL, 1));
  ULONG n = slot->SlotNumber;
  NTSTATUS dead = __atomic_load_n(&slot->SlotStatus, __ATOMIC_ACQUIRE);
  if (dead != 0) return dead;
  __atomic_store_n(&slot->Answered, 0, __ATOMIC_RELEASE);
  __atomic_store_n(&slot->RequestPosted, 1, __ATOMIC_RELEASE);
  KeSetEvent(&RdrExtension->RequestEvents[n], 0, FALSE);
  // Woken by the answer or by the teardown; a signal left from an earlier slot waits again.
  NTSTATUS status = 0;
  for (;;) {
    NTSTATUS w = KeWaitForSingleObject(&RdrExtension->AnswerEvents[n], Executive, UserMode, FALSE, nullptr);
    if (w == STATUS_USER_APC) continue;
    status = __atomic_load_n(&slot->SlotStatus, __ATOMIC_ACQUIRE);
    if (status != 0 || __atomic_load_n(&slot->Answered, __ATOMIC_ACQUIRE)) break;
  }
  KeClearEvent(&RdrExtension->AnswerEvents[n]);
  return status;
}

NTSTATUS copyBounded(const void* source, ULONG length, void* destination, ULONG room) {
  if (length > room) return STATUS_UNSUCCESSFUL;
  if (length) std::memmove(destination, source, length);
  return STATUS_SUCCESS;
}

NTSTATUS putNameAndSid(ServiceSlot* slot, PCUNICODE_STRING name, PSID sid, ULONG sidLength, ULONG* sidService) {
  PUCHAR h = slot->CurrentHeaderSystem;
  ULONG room = slot->HeaderLength;
  ULONG nameLength = name->Length;
  ULONG sidOffset = (hdr::Length + nameLength + 3) & ~3u;
  NTSTATUS status = copyBounded(name->Buffer, nameLength, h + hdr::Length, room - hdr::Length);
  if (NT_SUCCESS(status))
    status = sidOffset <= room ? copyBounded(sid, sidLength, h + sidOffset, room - sidOffset) : STATUS_UNSUCCESSFUL;
  if (!NT_SUCCESS(status)) return status;
  bo::putLe32(h, hdr::VariableLength, nameLength);
  bo::putLe32(h, hdr::VariableAddress, slot->CurrentHeaderService + hdr::Length);
  bo::putLe32(h, hdr::Information, hdr::Length + nameLength + sidLength);
  *sidService = slot->CurrentHeaderService + sidOffset;
  return STATUS_SUCCESS;
}

VOID installCallerBuffer(ServiceSlot* slot, PMDL callerMdl) {
  KIRQL irql;
  KeAcquireSpinLock(&slot->HookLock, &irql);
  slot->CallerMdl = callerMdl;
  slot->CallerMapping = nullptr;
  slot->HandOutHook = mapCallerIntoService;
  slot->PreAnswerHook = unmapCallerFromService;
  KeReleaseSpinLock(&slot->HookLock, irql);
}

VOID removeCallerBuffer(ServiceSlot* slot) {
  KIRQL irql;
  KeAcquireSpinLock(&slot->HookLock, &irql);
  unmapCallerFromService(slot);
  slot->CallerMdl = nullptr;
  slot->HandOutHook = nullptr;
  slot->PreAnswerHook = nullptr;
  KeReleaseSpinLock(&slot->HookLock, irql);
}

NTSTATUS channelRegister(PIRP irp, PIO_STACK_LOCATION stack) {
  TraceScope trace(rdrTraceId(RDR_UNIT_CHANNEL, 2));
  namespace rq = hvx::rdr::registerRequest;
  namespace rp = hvx::rdr::registerReply;
  auto* buffer = static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer);
  ULONG in = stack->Parameters.DeviceIoControl.InputBufferLength;
  ULONG out = stack->Parameters.DeviceIoControl.OutputBufferLength;
  if (out < rp::Length || !buffer) return rdrCompleteRequest(irp, STATUS_INVALID_PARAMETER, 0);
  ULONG version = in >= 4 ? bo::getLe32(buffer, rq::Version) : 0;
  ULONG slot = in >= 8 ? bo::getLe32(buffer, rq::Slot) : kSlotCount;
  ULONG dataBuffer = in >= rq::Length ? bo::getLe32(buffer, rq::DataBuffer) : 0;
  ULONG dataLength = in >= rq::Length ? bo::getLe32(buffer, rq::DataLength) : 0;
  ULONG headerBuffer = in >= rq::Length ? bo::getLe32(buffer, rq::HeaderBuffer) : 0;
  ULONG headerLength = in >= rq::Length ? bo::getLe32(buffer, rq::HeaderLength) : 0;
  auto reply = [&](NTSTATUS status, ULONG handle) {
    bo::putLe32(buffer, rp::Version, hvx::rdr::kRegisterVersion);
    bo::putLe32(buffer, rp::SlotHandle, handle);
    return rdrCompleteRequest(irp, status, rp::Length);
  };
  if (!callerIsService()) {
    DbgPrint("hvxsfrdr: slot registration refused to a caller without the service's identity\n");
    return reply(STATUS_ACCESS_DENIED, hvx::rdr::kRegisterFailed);
  }
  if (in != rq::Length || version != hvx::rdr::kRegisterVersion || slot >= kSlotCount ||
      headerLength < hvx::rdr::kMinHeaderLength || dataLength < hvx::rdr::kMinDataLength)
    return reply(STATUS_INVALID_PARAMETER, hvx::rdr::kRegisterFailed);

  ExAcquireFastMutex(&RdrExtension->SlotTableMutex);
  if (RdrExtension->Slots[slot]) {
    ExReleaseFastMutex(&RdrExtension->SlotTableMutex);
    return reply(STATUS_INVALID_PARAMETER, hvx::rdr::kRegisterFailed);
  }
  PMDL dataMdl = nullptr, headerMdl = nullptr;
  PUCHAR dataSystem = nullptr, headerSystem = nullptr;
  NTSTATUS status = lockServiceBuffer(dataBuffer, dataLength, &dataMdl, &dataSystem);
  if (NT_SUCCESS(status)) {
    status = lockServiceBuffer(headerBuffer, headerLength, &headerMdl, &headerSystem);
    if (!NT_SUCCESS(status)) unlockServiceBuffer(dataMdl);
  }
  if (!NT_SUCCESS(status)) {
    ExReleaseFastMutex(&RdrExtension->SlotTableMutex);
    DbgPrint("hvxsfrdr: the buffers of slot %u cannot be locked (0x%08X)\n", static_cast<unsigned>(slot),
             static_cast<unsigned>(status));
    return reply(status, hvx::rdr::kRegisterFailed);
  }
  auto* s = static_cast<ServiceSlot*>(rdrAllocate(sizeof(ServiceSlot)));
  if (!s) {
    unlockServiceBuffer(headerMdl);
    unlockServiceBuffer(dataMdl);
    ExReleaseFastMutex(&RdrExtension->SlotTableMutex);
    return reply(STATUS_INSUFFICIENT_RESOURCES, hvx::rdr::kRegisterFailed);
  }
  s->NodeTypeCode = RDR_NTC_SERVICE_SLOT;
  s->NodeByteSize = sizeof(ServiceSlot);
  s->SlotNumber = slot;
  s->DataBuffer = dataBuffer;
  s->DataLength = dataLength;
  s->DataMdl = dataMdl;
  s->DataSystem = dataSystem;
  s->HeaderBuffer = headerBuffer;
  s->HeaderLength = headerLength;
  s->HeaderMdl = headerMdl;
  s->HeaderSystem = headerSystem;
  s->CurrentHeaderService = headerBuffer;
  s->CurrentHeaderSystem = headerSystem;
  s->References = 1;  // the extension's
  s->ServiceProcess = PsGetCurrentProcess();
  KeInitializeSpinLock(&s->HookLock);
  // The slot's events keep what an earlier slot left in them: both sides check their flags.
  KIRQL irql;
  KeAcquireSpinLock(&RdrExtension->SlotReferenceLock, &irql);
  RdrExtension->Slots[slot] = s;
  RdrExtension->Registrars[slot] = stack->FileObject;
  KeReleaseSpinLock(&RdrExtension->SlotReferenceLock, irql);
  if (slot < hvx::rdr::kPortSlotCount) {
    KeAcquireSpinLock(&RdrExtension->SlotEventLock, &irql);
    KeSetEvent(&RdrExtension->SlotAvailableEvents[slot], 0, FALSE);
    KeReleaseSpinLock(&RdrExtension->SlotEventLock, irql);
  }
  ExReleaseFastMutex(&RdrExtension->SlotTableMutex);
  return reply(STATUS_SUCCESS, hvx::rdr::slotHandle(slot));
}

NTSTATUS channelUnregister(PIRP irp, PIO_STACK_LOCATION stack) {
  TraceScope trace(rdrTraceId(RDR_UNIT_CHANNEL, 3));
  namespace ur = hvx::rdr::unregisterReply;
  auto* buffer = static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer);
  if (stack->Parameters.DeviceIoControl.InputBufferLength != 4 ||
      stack->Parameters.DeviceIoControl.OutputBufferLength != ur::Length || !buffer)
    return rdrCompleteRequest(irp, STATUS_INVALID_PARAMETER, 0);
  ULONG slot = 0;
  NTSTATUS status = checkSlotHandle(bo::getLe32(buffer, 0), stack->FileObject, &slot);
  if (!NT_SUCCESS(status)) return rdrCompleteRequest(irp, status, 0);
  ServiceSlot* s = referenceSlot(slot);
  if (!s) return rdrCompleteRequest(irp, STATUS_INVALID_PARAMETER, 0);
  bo::putLe32(buffer, ur::Slot, slot);
  bo::putLe32(buffer, ur::DataBuffer, s->DataBuffer);
  bo::putLe32(buffer, ur::DataLength, s->DataLength);
  bo::putLe32(buffer, ur::HeaderBuffer, s->HeaderBuffer);
  bo::putLe32(buffer, ur::HeaderLength, s->HeaderLength);
  dereferenceSlot(s);
  teardownSlot(slot);
  return rdrCompleteRequest(irp, STATUS_SUCCESS, ur::Length);
}

NTSTATUS channelExchange(PIRP irp, PIO_STACK_LOCATION stack) {
  TraceScope trace(rdrTraceId(RDR_UNIT_CHANNEL, 4));
  ULONG in = stack->Parameters.DeviceIoControl.InputBufferLength;
  ULONG out = stack->Parameters.DeviceIoControl.OutputBufferLength;
  PVOID input = stack->Parameters.DeviceIoControl.Type3InputBuffer;
  if (in < hdr::Length || out < hdr::Length || !input) return rdrCompleteRequest(irp, STATUS_INVALID_PARAMETER, 0);
  ULONG handle = 0;
  try {
    ProbeForRead(input, 4, 1);
    std::memcpy(&handle, input, 4);
  } catch (const hvx::ntos::NtStatusError& e) {
    return rdrCompleteRequest(irp, e.status(), 0);
  }
  ULONG n = 0;
  NTSTATUS status = checkSlotHandle(handle, stack->FileObject, &n);
  if (!NT_SUCCESS(status)) return rdrCompleteRequest(irp, status, 0);
  ServiceSlot* slot = referenceSlot(n);
  if (!slot) return rdrCompleteRequest(irp, STATUS_INVALID_PARAMETER, 0);

  irp->Tail.Overlay.DriverContext[0] = reinterpret_cast<PVOID>(kExchangeWaiting);
  irp->Tail.Overlay.DriverContext[1] = slot;
  IoSetCancelRoutine(irp, cancelExchange);
  if (irp->Cancel && IoSetCancelRoutine(irp, nullptr)) {
    dereferenceSlot(slot);
    return rdrCompleteRequest(irp, STATUS_CANCELLED, 0);
  }
  if (__atomic_load_n(&slot->HandOutMark, __ATOMIC_ACQUIRE) != 0) {
    runPreAnswerHook(slot);
    __atomic_store_n(&slot->HandOutMark, 0u, __ATOMIC_RELEASE);
    __atomic_store_n(&slot->Answered, 1, __ATOMIC_RELEASE);
    KeSetEvent(&RdrExtension->AnswerEvents[n], 0, FALSE);
  }
  for (;;) {
    NTSTATUS wait = KeWaitForSingleObject(&RdrExtension->RequestEvents[n], Executive, UserMode, FALSE, nullptr);
    bool cancelled = IoSetCancelRoutine(irp, nullptr) == nullptr;
    bool posted = __atomic_load_n(&slot->RequestPosted, __ATOMIC_ACQUIRE) != 0;
    if (cancelled) {
      // The cancel routine completed the exchange. A request this wait took stays for the next one.
      if (wait == STATUS_SUCCESS && posted) KeSetEvent(&RdrExtension->RequestEvents[n], 0, FALSE);
      dereferenceSlot(slot);
      return STATUS_CANCELLED;
    }
    if (wait == STATUS_USER_APC) {
      if (posted) KeSetEvent(&RdrExtension->RequestEvents[n], 0, FALSE);
      dereferenceSlot(slot);
      return rdrCompleteRequest(irp, STATUS_USER_APC, 0);
    }
    if (__atomic_load_n(&slot->SlotStatus, __ATOMIC_ACQUIRE) != 0) {
      dereferenceSlot(slot);
      return rdrCompleteRequest(irp, STATUS_UNSUCCESSFUL, 0);
    }
    if (!posted) {  // a stale signal: wait again, cancellable
      IoSetCancelRoutine(irp, cancelExchange);
      if (irp->Cancel && IoSetCancelRoutine(irp, nullptr)) {
        dereferenceSlot(slot);
        return rdrCompleteRequest(irp, STATUS_CANCELLED, 0);
      }
      continue;
    }
    // Hand out the request.
    __atomic_store_n(&slot->RequestPosted, 0, __ATOMIC_RELEASE);
    PUCHAR h = slot->CurrentHeaderSystem;
    NTSTATUS posted_status = static_cast<NTSTATUS>(bo::getLe32(h, hdr::Status));
    ULONG posted_information = bo::getLe32(h, hdr::Information);
    KIRQL irql;
    KeAcquireSpinLock(&RdrExtension->SequenceLock, &irql);
    ULONG sequence = RdrSequence++;
    KeReleaseSpinLock(&RdrExtension->SequenceLock, irql);
    bo::putLe32(h, hdr::Sequence, sequence);
    bo::putLe32(h, hdr::Status, static_cast<std::uint32_t>(STATUS_UNSUCCESSFUL));
    bo::putLe32(h, hdr::Information, 0);
    NTSTATUS hook = runHandOutHook(slot);
    if (!NT_SUCCESS(hook)) {
      // The request cannot reach the service: its requester fails with the hook's status.
      DbgPrint("hvxsfrdr: a caller buffer could not be mapped into the service (0x%08X)\n",
               static_cast<unsigned>(hook));
      bo::putLe32(h, hdr::Status, static_cast<std::uint32_t>(hook));
      __atomic_store_n(&slot->Answered, 1, __ATOMIC_RELEASE);
      KeSetEvent(&RdrExtension->AnswerEvents[n], 0, FALSE);
      IoSetCancelRoutine(irp, cancelExchange);
      if (irp->Cancel && IoSetCancelRoutine(irp, nullptr)) {
        dereferenceSlot(slot);
        return rdrCompleteRequest(irp, STATUS_CANCELLED, 0);
      }
      continue;
    }
    __atomic_store_n(&slot->HandOutMark, slot->CurrentHeaderService, __ATOMIC_RELEASE);
    dereferenceSlot(slot);
    return rdrCompleteRequest(irp, posted_status, posted_information);
  }
}

VOID teardownSlot(ULONG n) {
  TraceScope trace(rdrTraceId(RDR_UNIT_CHANNEL, 5));
  if (n >= kSlotCount) return;
  ExAcquireFastMutex(&RdrExtension->SlotTableMutex);
  KIRQL irql;
  KeAcquireSpinLock(&RdrExtension->SlotReferenceLock, &irql);
  ServiceSlot* slot = RdrExtension->Slots[n];
  RdrExtension->Slots[n] = nullptr;
  KeReleaseSpinLock(&RdrExtension->SlotReferenceLock, irql);
  ExReleaseFastMutex(&RdrExtension->SlotTableMutex);
  if (!slot) return;
  runPreAnswerHook(slot);
  __atomic_store_n(&slot->SlotStatus, static_cast<LONG>(STATUS_UNSUCCESSFUL), __ATOMIC_RELEASE);
  // Every waiter wakes: a requester in postRequest, and an exchange waiting for work.
  KeSetEvent(&RdrExtension->AnswerEvents[n], 0, FALSE);
  KeSetEvent(&RdrExtension->RequestEvents[n], 0, FALSE);
  dereferenceSlot(slot);  // the extension's; the buffers go with the last holder's
}
