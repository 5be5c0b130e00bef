// READ dispatch: cached reads are copied from the cache manager (its misses come back here
// as paging reads nested under the held slot); non-cached reads go to the file's service
// slot in pieces, through the data buffer or the caller's pages mapped into the service.
#include <hvxbyteorder.h>

#include "cachesup.h"
#include "channel.h"
#include "dispatch.h"
#include "rdrdata.h"
#include "rwcommon.h"
#include "worker.h"

namespace {

namespace bo = hvx::byteorder;
namespace hdr = hvx::rdr::header;

NTSTATUS commonRead(PDEVICE_OBJECT device, PIRP irp, BOOLEAN wait, BOOLEAN topLevel);

VOID asyncRead(RdrAsyncContext* context) { runTransfer(context->Argument, context->Irp, commonRead, TRUE); }

// Judges one answered piece; FALSE ends the transfer. An answer that claims more bytes than
// the piece asked for is refused: nothing of it is taken.
BOOLEAN pieceRead(ServiceSlot* slot, ULONG piece, TransferResult* result, ULONG* delivered) {
  PUCHAR h = slot->CurrentHeaderSystem;
  auto answer = static_cast<NTSTATUS>(bo::getLe32(h, hdr::Status));
  ULONG information = bo::getLe32(h, hdr::Information);
  *delivered = 0;
  if (information > piece) {
    DbgPrint("hvxsfrdr: the service answered %u bytes to a read piece of %u; refused\n",
             static_cast<unsigned>(information), static_cast<unsigned>(piece));
    *result = {STATUS_UNEXPECTED_NETWORK_ERROR, 0};
    return FALSE;
  }
  *delivered = information;
  result->Bytes += information;
  if (answer < 0) {
    result->Status = answer == STATUS_END_OF_FILE && result->Bytes ? STATUS_SUCCESS : answer;
    return FALSE;
  }
  return information == piece;
}

NTSTATUS cachedRead(PIRP irp, PFILE_OBJECT file, RdrFcb* fcb, LONGLONG offset, ULONG length, ULONG_PTR* bytes) {
  LONGLONG fileSize = fcb->Header.FileSize.QuadPart;
  if (offset >= fileSize) return STATUS_END_OF_FILE;
  if (!file->PrivateCacheMap) initializeFileCaching(file, fcb, TRUE);
  ULONG n = fileSize - offset < length ? static_cast<ULONG>(fileSize - offset) : length;
  IO_STATUS_BLOCK iosb{};
  try {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    if (!CcCopyRead(file, &at, n, TRUE, callerBufferAddress(irp), &iosb))
      iosb.Status = NT_SUCCESS(iosb.Status) ? STATUS_UNEXPECTED_IO_ERROR : iosb.Status;
  } catch (const hvx::ntos::NtStatusError& e) {
    return cacheCopyFailure(e);
  }
  *bytes = iosb.Information;
  return iosb.Status;
}

NTSTATUS commonRead(PDEVICE_OBJECT device, PIRP irp, BOOLEAN wait, BOOLEAN topLevel) {
  TraceScope trace(rdrTraceId(RDR_UNIT_READ, 1));
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  PFILE_OBJECT file = stack->FileObject;
  RdrFcb* fcb = nullptr;
  RdrCcb* ccb = nullptr;
  if (!recordsOfFile(file, &fcb, &ccb)) return rdrCompleteRequest(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  ULONG length = stack->Parameters.Read.Length;
  if (length == 0) return rdrCompleteRequest(irp, STATUS_SUCCESS, 0);
  LONGLONG offset = 0;
  NTSTATUS status = transferOffset(stack, file, fcb, FALSE, length, &offset);
  if (!NT_SUCCESS(status)) return rdrCompleteRequest(irp, status, 0);
  if (!wait) {
    status = queueAsync(device, irp, asyncRead);
    return status == STATUS_PENDING ? status : rdrCompleteRequest(irp, status, 0);
  }
  bool paging = irp->Flags & IRP_PAGING_IO;
  TransferSlot held;
  status = held.acquire(fcb->Slot, file, topLevel);
  if (!NT_SUCCESS(status)) return rdrCompleteRequest(irp, status, 0);
  ULONG_PTR bytes = 0;
  // Paging reads never look at the flags, which a concurrent open may be changing.
  if (!(irp->Flags & IRP_NOCACHE) && (fcb->CacheRead || fcb->Image)) {
    status = cachedRead(irp, file, fcb, offset, length, &bytes);
  } else if (ccb->NoHostHandle || ccb->HostHandle == 0) {
    // A handle the service never gave has no data to read.
    status = STATUS_INVALID_DEVICE_REQUEST;
  } else {
    ServiceSlot* slot = held.slot();
    PUCHAR buffer = callerBufferAddress(irp);
    SLOT_REENTRY_CASE reentry = held.reentry();
    bool throughData =
        held.topLevel() || reentry == SLOT_HELD_SAME_COOKIE || (reentry == SLOT_ACQUIRED && length < kRdrSmallTransfer);
    SlotSavedState saved;
    bool restore = !held.topLevel() && reentry == SLOT_HELD_OTHER_COOKIE;
    if (restore) saveSlotState(slot, &saved);
    ULONG key = stack->Parameters.Read.Key;
    TransferResult r = buffer ? transferInPieces(slot, irp, ccb->HostHandle, hvx::rdr::kMajorRead, key, offset, length,
                                                 buffer, throughData, pieceRead)
                              : TransferResult{STATUS_INVALID_USER_BUFFER, 0};
    if (restore) restoreSlotState(slot, &saved);
    status = r.Status;
    bytes = r.Bytes;
  }
  held.release();
  if ((file->Flags & FO_SYNCHRONOUS_IO) && !paging) file->CurrentByteOffset.QuadPart = offset + bytes;
  return rdrCompleteRequest(irp, status, bytes);
}

}  // namespace

NTSTATUS RdrRead(PDEVICE_OBJECT device, PIRP irp) {
  return runTransfer(device, irp, commonRead, IoIsOperationSynchronous(irp));
}
