// Taking and releasing a service slot for one request, and the slot's reference count.
#pragma once

#include "rdrstruc.h"

// The slot's record with one reference more, or null when the slot is not registered.
ServiceSlot* referenceSlot(ULONG slot);
// Drops a reference; the last one unlocks the service's buffers and frees the record.
VOID dereferenceSlot(ServiceSlot* slot);

NTSTATUS acquireSlot(ULONG slot, PVOID cookie);

// What acquireSlotReentrant took.
enum SLOT_REENTRY_CASE : int {
  SLOT_HELD_SAME_COOKIE = 0,   // nothing taken
  SLOT_HELD_OTHER_COOKIE = 1,  // nothing taken; the caller saves and restores the slot's state
  SLOT_ACQUIRED = 2            // taken as by acquireSlot
};
NTSTATUS acquireSlotReentrant(ULONG slot, PVOID cookie, SLOT_REENTRY_CASE* reentry);

VOID releaseSlot(ULONG slot);

// The slot this thread holds (after acquireSlot), or null.
ServiceSlot* heldSlot(ULONG slot);
BOOLEAN slotHeldByCurrentThread(ULONG slot);

// The state a nested request saves around its own exchange (case 1) and restores after it.
struct SlotSavedState {
  UCHAR Header[hvx::rdr::header::Length];
  RDR_SLOT_HOOK HandOutHook;
  RDR_SLOT_HOOK PreAnswerHook;
  PMDL CallerMdl;
  ULONG CallerDataService;
  PIRP ServedIrp;
};
VOID saveSlotState(ServiceSlot* slot, SlotSavedState* state);
// Writes nothing into a slot that has been torn down meanwhile.
VOID restoreSlotState(ServiceSlot* slot, const SlotSavedState* state);
