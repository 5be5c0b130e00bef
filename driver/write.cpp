// WRITE dispatch: cached writes are copied into the cache manager (its write-backs come
// back here as paging writes, nested under the held slot); non-cached writes go to the
// file's service slot in pieces, through the data buffer or the caller's pages mapped into
// the service, and a user's write past the valid data extends the file.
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

NTSTATUS commonWrite(PDEVICE_OBJECT device, PIRP irp, BOOLEAN wait, BOOLEAN topLevel);

VOID asyncWrite(RdrAsyncContext* context) { runTransfer(context->Argument, context->Irp, commonWrite, TRUE); }

// Judges one answered piece: an error ends the transfer with the bytes the service took.
BOOLEAN pieceWritten(ServiceSlot* slot, ULONG piece, TransferResult* result, ULONG*) {
  PUCHAR h = slot->CurrentHeaderSystem;
  auto answer = static_cast<NTSTATUS>(bo::getLe32(h, hdr::Status));
  if (answer >= 0) {
    result->Bytes += piece;
    return TRUE;
  }
  ULONG information = bo::getLe32(h, hdr::Information);
  result->Bytes += information < piece ? information : piece;
  result->Status = answer;
  return FALSE;
}

// FALSE when the copy would have to wait and the request may not.
BOOLEAN cachedWrite(PIRP irp, PFILE_OBJECT file, RdrFcb* fcb, LONGLONG offset, ULONG length, BOOLEAN wait,
                    NTSTATUS* status) {
  if (!file->PrivateCacheMap) initializeFileCaching(file, fcb, FALSE);
  if (offset + length > fcb->Header.ValidDataLength.QuadPart) raiseFileSizes(file, fcb, offset + length);
  try {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    if (!CcCopyWrite(file, &at, length, wait, callerBufferAddress(irp))) return FALSE;
  } catch (const hvx::ntos::NtStatusError& e) {
    *status = cacheCopyFailure(e);
    return TRUE;
  }
  *status = STATUS_SUCCESS;
  return TRUE;
}

NTSTATUS commonWrite(PDEVICE_OBJECT device, PIRP irp, BOOLEAN wait, BOOLEAN topLevel) {
  TraceScope trace(rdrTraceId(RDR_UNIT_WRITE, 1));
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  PFILE_OBJECT file = stack->FileObject;
  RdrFcb* fcb = nullptr;
  RdrCcb* ccb = nullptr;
  if (!recordsOfFile(file, &fcb, &ccb)) return rdrCompleteRequest(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  ULONG length = stack->Parameters.Write.Length;
  if (length == 0) return rdrCompleteRequest(irp, STATUS_SUCCESS, 0);
  bool paging = irp->Flags & IRP_PAGING_IO;
  TransferSlot held;
  NTSTATUS status = held.acquire(fcb->Slot, file, topLevel);
  if (!NT_SUCCESS(status)) return rdrCompleteRequest(irp, status, 0);
  // The offset of an append is the end of the file as it stands under the held slot.
  LONGLONG offset = 0;
  status = transferOffset(stack, file, fcb, TRUE, length, &offset);
  if (!NT_SUCCESS(status)) return rdrCompleteRequest(irp, status, 0);
  ULONG_PTR bytes = 0;
  if (!(irp->Flags & IRP_NOCACHE) && fcb->CacheWrite) {
    if (!cachedWrite(irp, file, fcb, offset, length, wait, &status)) {
      held.release();
      status = queueAsync(device, irp, asyncWrite);
      return status == STATUS_PENDING ? status : rdrCompleteRequest(irp, status, 0);
    }
    if (NT_SUCCESS(status)) bytes = length;
  } else if (!wait) {
    held.release();
    status = queueAsync(device, irp, asyncWrite);
    return status == STATUS_PENDING ? status : rdrCompleteRequest(irp, status, 0);
  } else if (ccb->NoHostHandle || ccb->HostHandle == 0) {
    status = STATUS_INVALID_DEVICE_REQUEST;
  } else {
    LONGLONG valid = fcb->Header.ValidDataLength.QuadPart;
    bool extending = false;
    if (offset + length > valid) {
      if (irp->RequestorMode == KernelMode)  // system writes never extend the file
        length = offset >= valid ? 0 : static_cast<ULONG>(valid - offset);
      else
        extending = true;
    }
    // Dirty cached pages of the range would later overwrite what this write puts there.
    LARGE_INTEGER at;
    at.QuadPart = offset;
    if (length && !paging) status = writeBackCache(fcb, irp, &at, length, TRUE);
    PUCHAR buffer = callerBufferAddress(irp);
    TransferResult r{status, 0};
    if (NT_SUCCESS(status) && length && !buffer) r.Status = STATUS_INVALID_USER_BUFFER;
    if (NT_SUCCESS(r.Status) && length)
      r = transferInPieces(held.slot(), irp, ccb->HostHandle, hvx::rdr::kMajorWrite, stack->Parameters.Write.Key,
                           offset, length, buffer, length < kRdrSmallTransfer, pieceWritten);
    status = r.Status;
    bytes = r.Bytes;
    // A write that failed part-way extends the file only by what reached the service.
    if (extending && offset + static_cast<LONGLONG>(bytes) > valid) raiseFileSizes(file, fcb, offset + bytes);
  }
  held.release();
  if ((file->Flags & FO_SYNCHRONOUS_IO) && !paging) file->CurrentByteOffset.QuadPart = offset + bytes;
  return rdrCompleteRequest(irp, status, bytes);
}

}  // namespace

NTSTATUS RdrWrite(PDEVICE_OBJECT device, PIRP irp) {
  return runTransfer(device, irp, commonWrite, IoIsOperationSynchronous(irp));
}
