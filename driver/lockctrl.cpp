// LOCK_CONTROL dispatch: every lock, unlock, unlock-all and unlock-by-key is forwarded to
// the file's service slot, which keeps the locks; a request that may not wait goes to the
// serialized worker.
#include <hvxbyteorder.h>
#include <hvxntos.h>

#include "cachesup.h"
#include "channel.h"
#include "dispatch.h"
#include "rdrdata.h"
#include "slot.h"
#include "worker.h"

namespace {

namespace bo = hvx::byteorder;
namespace hdr = hvx::rdr::header;
namespace lk = hvx::rdr::lock;

NTSTATUS lockNow(PIRP irp) {
  TraceScope trace(rdrTraceId(RDR_UNIT_LOCK, 1));
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  PFILE_OBJECT file = stack->FileObject;
  RdrFcb* fcb = nullptr;
  RdrCcb* ccb = nullptr;
  if (!recordsOfFile(file, &fcb, &ccb)) return STATUS_INVALID_DEVICE_REQUEST;
  NTSTATUS status = acquireSlot(fcb->Slot, file);
  if (!NT_SUCCESS(status)) return status;
  ServiceSlot* slot = heldSlot(fcb->Slot);
  prepareHeader(slot, irp, ccb->HostHandle);
  PUCHAR h = slot->CurrentHeaderSystem;
  h[hdr::MajorFunction] = hvx::rdr::kMajorLockControl;
  h[hdr::MinorFunction] = stack->MinorFunction;
  h[hdr::Flags] = stack->Flags;
  h[hdr::Control] = stack->Control;
  PLARGE_INTEGER length = stack->Parameters.LockControl.Length;
  bo::putLe64(h, lk::Length, length ? static_cast<std::uint64_t>(length->QuadPart) : 0);
  bo::putLe32(h, lk::Key, stack->Parameters.LockControl.Key);
  bo::putLe64(h, lk::ByteOffset, static_cast<std::uint64_t>(stack->Parameters.LockControl.ByteOffset.QuadPart));
  status = postRequest(slot);
  ULONG information = 0;
  if (NT_SUCCESS(status)) {
    status = static_cast<NTSTATUS>(bo::getLe32(h, hdr::Status));
    information = bo::getLe32(h, hdr::Information);
  }
  releaseSlot(fcb->Slot);
  irp->IoStatus.Information = information;
  return status;
}

VOID complete(PIRP irp, NTSTATUS status) { rdrCompleteRequest(irp, status, irp->IoStatus.Information); }

VOID asyncLock(RdrAsyncContext* context) {
  PIRP irp = context->Irp;
  irp->IoStatus.Information = 0;
  PIRP top = IoGetTopLevelIrp();
  if (!top) IoSetTopLevelIrp(irp);
  NTSTATUS status;
  try {
    status = lockNow(irp);
  } catch (const hvx::ntos::NtStatusError& e) {
    status = e.status();
    irp->IoStatus.Information = 0;
  }
  if (!top) IoSetTopLevelIrp(nullptr);
  complete(irp, status);
}

NTSTATUS commonLockControl(PDEVICE_OBJECT device, PIRP irp) {
  irp->IoStatus.Information = 0;
  if (!IoIsOperationSynchronous(irp)) {
    NTSTATUS status = queueAsync(device, irp, asyncLock);
    return status == STATUS_PENDING ? status : rdrCompleteRequest(irp, status, 0);
  }
  NTSTATUS status = lockNow(irp);
  complete(irp, status);
  return status;
}

}  // namespace

NTSTATUS RdrLockControl(PDEVICE_OBJECT device, PIRP irp) {
  return rdrGuardedDispatch(device, irp, commonLockControl, "lock control", IRP_MJ_LOCK_CONTROL);
}
