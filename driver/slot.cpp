// Taking and releasing a service slot for one request: the slot mutex with its owner, the
// re-entrant cases of nested requests, and the reference count that keeps a slot's record
// and its locked service buffers alive while anybody still reads them.
#include "slot.h"

#include <cstring>

#include "rdrdata.h"

ServiceSlot* referenceSlot(ULONG slot) {
  if (slot >= hvx::rdr::kSlotCount) return nullptr;
  KIRQL irql;
  KeAcquireSpinLock(&RdrExtension->SlotReferenceLock, &irql);
  ServiceSlot* s = RdrExtension->Slots[slot];
  if (s) ++s->References;
  KeReleaseSpinLock(&RdrExtension->SlotReferenceLock, irql);
  return s;
}

static VOID unlockBuffer(PMDL& mdl) {
  if (!mdl) return;
  MmUnlockPages(mdl);
  IoFreeMdl(mdl);
  mdl = nullptr;
}

VOID dereferenceSlot(ServiceSlot* slot) {
  if (!slot) return;
  KIRQL irql;
  KeAcquireSpinLock(&RdrExtension->SlotReferenceLock, &irql);
  LONG left = --slot->References;
  KeReleaseSpinLock(&RdrExtension->SlotReferenceLock, irql);
  if (left) return;
  unlockBuffer(slot->DataMdl);
  unlockBuffer(slot->HeaderMdl);
  rdrFree(slot);
}

NTSTATUS acquireSlot(ULONG slot, PVOID cookie) {
  TraceScope trace(rdrTraceId(RDR_UNIT_SLOT, 1));
  if (slot >= hvx::rdr::kSlotCount) return STATUS_UNSUCCESSFUL;
  KeEnterCriticalRegion();
  ExAcquireFastMutex(&RdrExtension->SlotMutexes[slot]);
  ServiceSlot* s = referenceSlot(slot);
  if (!s) {
    ExReleaseFastMutex(&RdrExtension->SlotMutexes[slot]);
    KeLeaveCriticalRegion();
    return STATUS_UNSUCCESSFUL;
  }
  RdrExtension->HeldSlots[slot] = s;
  RdrExtension->SlotOwnerCookies[slot] = cookie;
  __atomic_store_n(&RdrExtension->SlotOwnerThreads[slot], KeGetCurrentThread(), __ATOMIC_RELEASE);
  s->OwnerCookie = cookie;
  s->OwnerThread = KeGetCurrentThread();
  return STATUS_SUCCESS;
}

BOOLEAN slotHeldByCurrentThread(ULONG slot) {
  return slot < hvx::rdr::kSlotCount &&
         __atomic_load_n(&RdrExtension->SlotOwnerThreads[slot], __ATOMIC_ACQUIRE) == KeGetCurrentThread();
}

NTSTATUS acquireSlotReentrant(ULONG slot, PVOID cookie, SLOT_REENTRY_CASE* reentry) {
  TraceScope trace(rdrTraceId(RDR_UNIT_SLOT, 2));
  if (slotHeldByCurrentThread(slot)) {
    ServiceSlot* s = RdrExtension->HeldSlots[slot];
    if (!s || __atomic_load_n(&s->SlotStatus, __ATOMIC_ACQUIRE) != 0) return STATUS_UNSUCCESSFUL;
    *reentry = RdrExtension->SlotOwnerCookies[slot] == cookie ? SLOT_HELD_SAME_COOKIE : SLOT_HELD_OTHER_COOKIE;
    return STATUS_SUCCESS;
  }
  NTSTATUS status = acquireSlot(slot, cookie);
  if (NT_SUCCESS(status)) *reentry = SLOT_ACQUIRED;
  return status;
}

VOID releaseSlot(ULONG slot) {
  TraceScope trace(rdrTraceId(RDR_UNIT_SLOT, 3));
  if (slot >= hvx::rdr::kSlotCount) return;
  ServiceSlot* s = RdrExtension->HeldSlots[slot];
  RdrExtension->HeldSlots[slot] = nullptr;
  RdrExtension->SlotOwnerCookies[slot] = nullptr;
  __atomic_store_n(&RdrExtension->SlotOwnerThreads[slot], nullptr, __ATOMIC_RELEASE);
  if (s) {
    s->OwnerCookie = nullptr;
    s->OwnerThread = nullptr;
  }
  ExReleaseFastMutex(&RdrExtension->SlotMutexes[slot]);
  KeLeaveCriticalRegion();
  dereferenceSlot(s);
}

ServiceSlot* heldSlot(ULONG slot) { return slotHeldByCurrentThread(slot) ? RdrExtension->HeldSlots[slot] : nullptr; }

VOID saveSlotState(ServiceSlot* slot, SlotSavedState* state) {
  std::memcpy(state->Header, slot->CurrentHeaderSystem, sizeof state->Header);
  KIRQL irql;
  KeAcquireSpinLock(&slot->HookLock, &irql);
  state->HandOutHook = slot->HandOutHook;
  state->PreAnswerHook = slot->PreAnswerHook;
  state->CallerMdl = slot->CallerMdl;
  state->CallerDataService = slot->CallerDataService;
  state->ServedIrp = slot->ServedIrp;
  KeReleaseSpinLock(&slot->HookLock, irql);
}

VOID restoreSlotState(ServiceSlot* slot, const SlotSavedState* state) {
  KIRQL irql;
  KeAcquireSpinLock(&slot->HookLock, &irql);
  if (__atomic_load_n(&slot->SlotStatus, __ATOMIC_ACQUIRE) == 0) {
    std::memcpy(slot->CurrentHeaderSystem, state->Header, sizeof state->Header);
    slot->HandOutHook = state->HandOutHook;
    slot->PreAnswerHook = state->PreAnswerHook;
    slot->CallerMdl = state->CallerMdl;
    slot->CallerDataService = state->CallerDataService;
    slot->ServedIrp = state->ServedIrp;
  }
  KeReleaseSpinLock(&slot->HookLock, irql);
}
