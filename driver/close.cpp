// CLOSE dispatch: a file's close tells the service to close its handle and frees the
// records (the last close of a delete-pending name deletes it); closing the driver's own
// device handle tears down the slots that handle registered, and with the last slot the
// user-SID list and the logon queue go too.
#include <hvxbyteorder.h>

#include "access.h"
#include "channel.h"
#include "dispatch.h"
#include "fcb.h"
#include "rdrdata.h"
#include "slot.h"

namespace {

// Tears down the slots this file object registered and forgets it as their registrar.
BOOLEAN forgetRegistrar(PFILE_OBJECT file) {
  BOOLEAN registrar = FALSE;
  for (ULONG n = 0; n < hvx::rdr::kSlotCount; ++n) {
    KIRQL irql;
    KeAcquireSpinLock(&RdrExtension->SlotReferenceLock, &irql);
    bool ours = RdrExtension->Registrars[n] == file;
    KeReleaseSpinLock(&RdrExtension->SlotReferenceLock, irql);
    if (!ours) continue;
    registrar = TRUE;
    teardownSlot(n);
    KeAcquireSpinLock(&RdrExtension->SlotReferenceLock, &irql);
    if (RdrExtension->Registrars[n] == file) RdrExtension->Registrars[n] = nullptr;
    KeReleaseSpinLock(&RdrExtension->SlotReferenceLock, irql);
  }
  return registrar;
}

BOOLEAN anySlotRegistered() {
  for (ULONG n = 0; n < hvx::rdr::kSlotCount; ++n) {
    ServiceSlot* s = referenceSlot(n);
    dereferenceSlot(s);
    if (s) return TRUE;
  }
  return FALSE;
}

// Posts CLOSE of the service's handle (when the open has one) and frees the records.
NTSTATUS fileClose(PFILE_OBJECT file, PIRP irp, ULONG_PTR* information) {
  namespace bo = hvx::byteorder;
  namespace hdr = hvx::rdr::header;
  auto* ccb = static_cast<RdrCcb*>(file->FsContext2);
  if (!ccb || ccb->NodeTypeCode != RDR_NTC_CCB) return STATUS_INVALID_PARAMETER;
  auto* fcb = CONTAINING_RECORD(static_cast<PFSRTL_COMMON_FCB_HEADER>(file->FsContext), RdrFcb, Header);
  NTSTATUS status = STATUS_SUCCESS;
  bool nested = slotHeldByCurrentThread(fcb->Slot);
  if (!nested) status = acquireSlot(fcb->Slot, file);
  if (NT_SUCCESS(status)) {
    if (!ccb->NoHostHandle && ccb->HostHandle != 0) {
      ServiceSlot* slot = heldSlot(fcb->Slot);
      SlotSavedState saved;
      if (nested) saveSlotState(slot, &saved);
      prepareHeader(slot, irp, ccb->HostHandle);
      slot->CurrentHeaderSystem[hdr::MajorFunction] = hvx::rdr::kMajorClose;
      status = postRequest(slot);
      if (NT_SUCCESS(status)) {
        status = static_cast<NTSTATUS>(bo::getLe32(slot->CurrentHeaderSystem, hdr::Status));
        *information = bo::getLe32(slot->CurrentHeaderSystem, hdr::Information);
      }
      if (nested) restoreSlotState(slot, &saved);
    }
    if (!nested) releaseSlot(fcb->Slot);
  }
  if (isExclusiveHandle(ccb)) {
    __atomic_store_n(&fcb->Closing, 0u, __ATOMIC_RELEASE);
    KeSetEvent(&fcb->ClosingEvent, 0, FALSE);
  }
  ExAcquireFastMutex(&fcb->CcbListMutex);
  RemoveEntryList(&ccb->Links);
  ExReleaseFastMutex(&fcb->CcbListMutex);
  rdrFree(ccb);
  file->FsContext = nullptr;
  file->FsContext2 = nullptr;
  file->SectionObjectPointer = nullptr;
  NTSTATUS released = releaseFcb(fcb, irp);
  if (NT_SUCCESS(status) && !NT_SUCCESS(released)) {
    status = released;
    *information = 0;
  }
  return status;
}

}  // namespace

NTSTATUS RdrClose(PDEVICE_OBJECT device, PIRP irp) {
  PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
  if (!rdrIsDeviceOpen(file)) {
    ULONG_PTR information = 0;
    NTSTATUS status = fileClose(file, irp, &information);
    return rdrCompleteRequest(irp, status, information);
  }
  if (device != RdrDeviceObject) return rdrCompleteRequest(irp, STATUS_UNSUCCESSFUL, 0);
  if (forgetRegistrar(file)) {
    ExAcquireFastMutex(&RdrExtension->SlotTableMutex);
    BOOLEAN none = !anySlotRegistered();
    ExReleaseFastMutex(&RdrExtension->SlotTableMutex);
    if (none) freeUserLists();
  }
  return rdrCompleteRequest(irp, STATUS_SUCCESS, 0);
}
