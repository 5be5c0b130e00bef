// CREATE dispatch: an open of the device itself succeeds without a record; opens of names
// on a drive, a printer port or a UNC path need the service's slot.
#include <hvxntos.h>

#include "dispatch.h"
#include "rdrdata.h"
#include "slot.h"

namespace {

NTSTATUS commonCreate(PDEVICE_OBJECT device, PIRP irp) {
  PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
  if (rdrIsDeviceOpen(file))
    return device == RdrDeviceObject ? rdrCompleteRequest(irp, STATUS_SUCCESS, FILE_OPENED)
                                     : rdrCompleteRequest(irp, STATUS_UNSUCCESSFUL, 0);
  // Named opens are served through slot 11; until a service registers it they fail.
  NTSTATUS status = acquireSlot(hvx::rdr::SERVICE_SLOT_MAIN, file);
  if (!NT_SUCCESS(status)) return rdrCompleteRequest(irp, status, 0);
  releaseSlot(hvx::rdr::SERVICE_SLOT_MAIN);
  return rdrCompleteRequest(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
}

}  // namespace

NTSTATUS RdrCreate(PDEVICE_OBJECT device, PIRP irp) {
  return rdrGuardedDispatch(device, irp, commonCreate, "create", 3);
}
