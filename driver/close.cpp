// CLOSE dispatch: closing the driver's own device handle tears down the slots that handle
// registered, and with the last slot the user-SID list and the logon queue go too.
#include "access.h"
#include "channel.h"
#include "dispatch.h"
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

}  // namespace

NTSTATUS RdrClose(PDEVICE_OBJECT device, PIRP irp) {
  PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
  if (!rdrIsDeviceOpen(file)) return rdrCompleteRequest(irp, STATUS_SUCCESS, 0);
  if (device != RdrDeviceObject) return rdrCompleteRequest(irp, STATUS_UNSUCCESSFUL, 0);
  if (forgetRegistrar(file)) {
    ExAcquireFastMutex(&RdrExtension->SlotTableMutex);
    BOOLEAN none = !anySlotRegistered();
    ExReleaseFastMutex(&RdrExtension->SlotTableMutex);
    if (none) freeUserLists();
  }
  return rdrCompleteRequest(irp, STATUS_SUCCESS, 0);
}
