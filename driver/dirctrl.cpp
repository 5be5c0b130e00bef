// DIRECTORY_CONTROL dispatch: a directory query goes to the file's service slot with its
// search pattern, and the entries the service answers are copied to the caller's buffer.
#include <hvxbyteorder.h>
#include <hvxntos.h>

#include "channel.h"
#include "dispatch.h"
#include "filereq.h"
#include "rdrdata.h"
#include "slot.h"

namespace {

namespace bo = hvx::byteorder;
namespace hdr = hvx::rdr::header;

constexpr UCHAR kDirectoryFlags = SL_RESTART_SCAN | SL_RETURN_SINGLE_ENTRY | SL_INDEX_SPECIFIED;

NTSTATUS queryDirectory(RdrFcb* fcb, RdrCcb* ccb, PFILE_OBJECT file, PIRP irp, ULONG_PTR* information) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  NTSTATUS status = acquireSlot(fcb->Slot, file);
  if (!NT_SUCCESS(status)) return status;
  ServiceSlot* slot = heldSlot(fcb->Slot);
  prepareHeader(slot, irp, ccb->HostHandle);
  PUCHAR h = slot->CurrentHeaderSystem;
  PUNICODE_STRING pattern = stack->Parameters.QueryDirectory.FileName;
  if (pattern && pattern->Length) {
    ULONG unused = 0;
    status = putNameAndSid(slot, pattern, nullptr, 0, &unused);
    bo::putLe32(h, hdr::Information, hdr::Length);
  }
  if (NT_SUCCESS(status)) {
    h[hdr::MajorFunction] = hvx::rdr::kMajorDirectoryControl;
    h[hdr::MinorFunction] = IRP_MN_QUERY_DIRECTORY;
    h[hdr::Flags] = stack->Flags & kDirectoryFlags;
    bo::putLe32(h, 40, stack->Parameters.QueryDirectory.FileIndex);
    status = rdrPostQuery(slot, static_cast<ULONG>(stack->Parameters.QueryDirectory.FileInformationClass),
                          rdrAnswerBuffer(irp), stack->Parameters.QueryDirectory.Length, information);
  }
  releaseSlot(fcb->Slot);
  return status;
}

NTSTATUS commonDirectoryControl(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  RdrFcb* fcb;
  RdrCcb* ccb;
  if (NTSTATUS bad = rdrFileRecords(stack->FileObject, &fcb, &ccb); !NT_SUCCESS(bad))
    return rdrCompleteRequest(irp, bad, 0);
  if (stack->MinorFunction != IRP_MN_QUERY_DIRECTORY) return rdrCompleteRequest(irp, STATUS_NOT_SUPPORTED, 0);
  ULONG_PTR information = 0;
  NTSTATUS status = queryDirectory(fcb, ccb, stack->FileObject, irp, &information);
  return rdrCompleteRequest(irp, status, NT_ERROR(status) ? 0 : information);
}

}  // namespace

NTSTATUS RdrDirectoryControl(PDEVICE_OBJECT device, PIRP irp) {
  return rdrGuardedDispatch(device, irp, commonDirectoryControl, "directory control", 23);
}
