// FLUSH_BUFFERS dispatch: the file's cached data is written back, then the service is told
// to flush its own copy.
#include <hvxntos.h>

#include "channel.h"
#include "dispatch.h"
#include "filereq.h"
#include "rdrdata.h"
#include "slot.h"

namespace {

NTSTATUS commonFlush(PDEVICE_OBJECT, PIRP irp) {
  PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
  RdrFcb* fcb;
  RdrCcb* ccb;
  if (NTSTATUS bad = rdrFileRecords(file, &fcb, &ccb); !NT_SUCCESS(bad)) return rdrCompleteRequest(irp, bad, 0);
  NTSTATUS status = acquireSlot(fcb->Slot, file);
  if (!NT_SUCCESS(status)) return rdrCompleteRequest(irp, status, 0);
  if (file->PrivateCacheMap) status = rdrFlushCachedFile(fcb, irp);
  NTSTATUS answer = status;
  ULONG information = 0;
  if (NT_SUCCESS(status)) {
    ServiceSlot* slot = heldSlot(fcb->Slot);
    prepareHeader(slot, irp, ccb->HostHandle);
    slot->CurrentHeaderSystem[hvx::rdr::header::MajorFunction] = hvx::rdr::kMajorFlush;
    status = rdrPostAndRead(slot, &answer, &information);
    if (NT_SUCCESS(status)) status = answer;
  }
  releaseSlot(fcb->Slot);
  return rdrCompleteRequest(irp, status, NT_ERROR(status) ? 0 : information);
}

}  // namespace

NTSTATUS RdrFlush(PDEVICE_OBJECT device, PIRP irp) { return rdrGuardedDispatch(device, irp, commonFlush, "flush", 24); }
