// CLEANUP dispatch: the last handle of a file object is closed.
#include "dispatch.h"
#include "rdrdata.h"

NTSTATUS RdrCleanup(PDEVICE_OBJECT device, PIRP irp) {
  PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
  if (rdrIsDeviceOpen(file))
    return rdrCompleteRequest(irp, device == RdrDeviceObject ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL, 0);
  return rdrCompleteRequest(irp, STATUS_SUCCESS, 0);
}
