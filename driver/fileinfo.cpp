// QUERY_INFORMATION and SET_INFORMATION dispatch: most classes go to the file's service slot;
// the position and the unsupported classes are answered here, and the end-of-file and
// allocation changes keep the cache manager's sizes of the file in step.
#include <cstring>

#include <hvxbyteorder.h>
#include <hvxntos.h>

#include "access.h"
#include "channel.h"
#include "dispatch.h"
#include "filereq.h"
#include "filesize.h"
#include "rdrdata.h"
#include "slot.h"

namespace {

namespace bo = hvx::byteorder;
namespace hdr = hvx::rdr::header;

constexpr ULONG kPositionLength = 8;
constexpr std::uint32_t kSetTraceId = rdrTraceId(RDR_UNIT_DISPATCH, 21);

// A data record of the size changes (text, or text and a value).
void setTrace(std::uint32_t point, const char* text) {
  if (traceOn(TRACE_MASK_DATA))
    traceBuffers(kSetTraceId, TRACE_KIND_DATA, point, static_cast<std::int32_t>(std::strlen(text)), text);
}

// Query classes the redirector does not serve.
bool unsupportedQuery(FILE_INFORMATION_CLASS c) {
  return c == FileEaInformation || c == FileFullEaInformation || c == FileAlternateNameInformation ||
         c == FileStreamInformation || c == FileNetworkOpenInformation;
}

NTSTATUS forwardQuery(RdrFcb* fcb, RdrCcb* ccb, PFILE_OBJECT file, PIRP irp, ULONG_PTR* information) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  FILE_INFORMATION_CLASS infoClass = stack->Parameters.QueryFile.FileInformationClass;
  NTSTATUS status = acquireSlot(fcb->Slot, file);
  if (!NT_SUCCESS(status)) return status;
  ServiceSlot* slot = heldSlot(fcb->Slot);
  prepareHeader(slot, irp, ccb->HostHandle);
  slot->CurrentHeaderSystem[hdr::MajorFunction] = hvx::rdr::kMajorQueryInformation;
  auto* buffer = static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer);
  status = rdrPostQuery(slot, static_cast<ULONG>(infoClass), buffer, stack->Parameters.QueryFile.Length, information);
  // A write-cached file's sizes are the driver's own until its data is written back.
  if (!NT_ERROR(status) && infoClass == FileStandardInformation && fcb->CacheWrite && *information >= 16) {
    bo::putLe64(buffer, 0, static_cast<std::uint64_t>(fcb->Header.AllocationSize.QuadPart));
    bo::putLe64(buffer, 8, static_cast<std::uint64_t>(fcb->Header.ValidDataLength.QuadPart));
  }
  releaseSlot(fcb->Slot);
  return status;
}

NTSTATUS commonQueryInformation(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  PFILE_OBJECT file = stack->FileObject;
  RdrFcb* fcb;
  RdrCcb* ccb;
  if (NTSTATUS bad = rdrFileRecords(file, &fcb, &ccb); !NT_SUCCESS(bad)) return rdrCompleteRequest(irp, bad, 0);
  FILE_INFORMATION_CLASS infoClass = stack->Parameters.QueryFile.FileInformationClass;
  if (unsupportedQuery(infoClass)) return rdrCompleteRequest(irp, STATUS_NOT_SUPPORTED, 0);
  if (infoClass == FilePositionInformation) {
    NTSTATUS status = copyBounded(&file->CurrentByteOffset, kPositionLength, irp->AssociatedIrp.SystemBuffer,
                                  stack->Parameters.QueryFile.Length);
    return rdrCompleteRequest(irp, status, NT_SUCCESS(status) ? kPositionLength : 0);
  }
  ULONG_PTR information = 0;
  NTSTATUS status = forwardQuery(fcb, ccb, file, irp, &information);
  return rdrCompleteRequest(irp, status, NT_ERROR(status) ? 0 : information);
}

// What one SET_INFORMATION carries.
struct SetRequest {
  PIRP Irp;
  PIO_STACK_LOCATION Stack;
  PFILE_OBJECT File;
  RdrFcb* Fcb;
  RdrCcb* Ccb;
  FILE_INFORMATION_CLASS Class;
  ULONG Length;
  PUCHAR Record;
};

// Forwards the record on the held slot; rename and disposition carry the full name and the
// caller's SID.
NTSTATUS postSet(SetRequest* r, NTSTATUS* answer, ULONG* information) {
  ServiceSlot* slot = heldSlot(r->Fcb->Slot);
  prepareHeader(slot, r->Irp, r->Ccb->HostHandle);
  PUCHAR h = slot->CurrentHeaderSystem;
  NTSTATUS status = copyBounded(r->Record, r->Length, slot->DataSystem, slot->DataLength);
  if (!NT_SUCCESS(status)) return status;
  h[hdr::MajorFunction] = hvx::rdr::kMajorSetInformation;
  bo::putLe32(h, 32, r->Ccb->CreateOptions);
  bo::putLe32(h, 36, r->Length);
  bo::putLe32(h, 40, static_cast<std::uint32_t>(r->Class));
  bool named = r->Class == FileRenameInformation || r->Class == FileDispositionInformation;
  if (r->Class == FileRenameInformation) bo::putLe32(h, 44, r->Ccb->HostHandle);
  if (named) {
    h[48] = r->Stack->Parameters.SetFile.ReplaceIfExists;
    PSID sid = nullptr;
    ULONG sidLength = 0;
    status = captureCallerSid(&sid, &sidLength);
    ULONG sidService = 0;
    if (NT_SUCCESS(status)) status = putNameAndSid(slot, &r->Fcb->FullName, sid, sidLength, &sidService);
    rdrFree(sid);
    if (!NT_SUCCESS(status)) return status;
    bo::putLe32(h, 52, sidLength);
    bo::putLe32(h, 56, sidService);
    bo::putLe32(h, hdr::Information, hdr::Length + r->Fcb->FullName.Length);
  }
  return rdrPostAndRead(slot, answer, information);
}

// Takes the file's slot, forwards and releases; `after` runs on the answer with the slot held.
template <class After>
NTSTATUS forwardSet(SetRequest* r, ULONG_PTR* information, After after) {
  NTSTATUS status = acquireSlot(r->Fcb->Slot, r->File);
  if (!NT_SUCCESS(status)) return status;
  NTSTATUS answer = STATUS_UNSUCCESSFUL;
  ULONG answered = 0;
  status = postSet(r, &answer, &answered);
  if (NT_SUCCESS(status)) {
    status = answer;
    *information = answered;
    after(answer);
  }
  releaseSlot(r->Fcb->Slot);
  return status;
}

// Before a size change: cached data written back, and paging I/O in progress ended.
VOID settlePagingIo(SetRequest* r) {
  if (!r->Fcb->SectionObjectPointers.DataSectionObject) return;
  rdrFlushCachedFile(r->Fcb, r->Irp);
  KeEnterCriticalRegion();
  ExAcquireResourceExclusiveLite(&r->Fcb->PagingIoResource, TRUE);
  ExReleaseResourceLite(&r->Fcb->PagingIoResource);
  KeLeaveCriticalRegion();
}

BOOLEAN mayTruncate(RdrFcb* fcb, LONGLONG size) {
  LARGE_INTEGER at;
  at.QuadPart = size;
  if (MmCanFileBeTruncated(&fcb->SectionObjectPointers, &at)) return TRUE;
  setTrace(1, "Mapped file.  No Truncation allowed");
  return FALSE;
}

NTSTATUS setEndOfFile(SetRequest* r, ULONG_PTR* information) {
  LONGLONG end = 0;
  if (r->Length < 8 || !r->Record) return STATUS_INFO_LENGTH_MISMATCH;
  end = static_cast<LONGLONG>(bo::getLe64(r->Record, 0));
  if (end < 0) return STATUS_INVALID_PARAMETER;
  settlePagingIo(r);
  if (r->Stack->Parameters.SetFile.AdvanceOnly) return STATUS_SUCCESS;
  if (!mayTruncate(r->Fcb, end)) return STATUS_USER_MAPPED_FILE;
  return forwardSet(r, information, [&](NTSTATUS answer) {
    setTrace(2, "Set EOF");
    if (NT_ERROR(answer)) return;
    RdrFcb* fcb = r->Fcb;
    BOOLEAN cached = r->File->PrivateCacheMap != nullptr ||
                     (fcb->SectionObjectPointers.DataSectionObject && r->Irp->RequestorMode == UserMode);
    LONGLONG valid = fcb->Header.ValidDataLength.QuadPart;
    if (cached && end < valid) setTrace(3, "EOF Truncate");
    if (cached && end > valid) {
      setTrace(4, "EOF Extended");
      if (traceOn(TRACE_MASK_DATA)) traceBuffers(kSetTraceId, TRACE_KIND_DATA, 4, 8, &end);
    }
    if (!cached || end != valid) rdrSetFileSizes(fcb, r->File, r->Irp, end, end, end, cached);
  });
}

NTSTATUS setAllocation(SetRequest* r, ULONG_PTR* information) {
  if (r->Length < 8 || !r->Record) return STATUS_INFO_LENGTH_MISMATCH;
  LONGLONG allocation = static_cast<LONGLONG>(bo::getLe64(r->Record, 0));
  if (allocation < 0) return STATUS_INVALID_PARAMETER;
  settlePagingIo(r);
  // Growing the allocation is the host's business when data arrives.
  if (allocation >= r->Fcb->Header.AllocationSize.QuadPart) {
    *information = 8;
    return STATUS_SUCCESS;
  }
  if (!mayTruncate(r->Fcb, allocation)) return STATUS_USER_MAPPED_FILE;
  return forwardSet(r, information, [&](NTSTATUS answer) {
    if (NT_ERROR(answer)) return;
    RdrFcb* fcb = r->Fcb;
    // A smaller allocation cuts the file there; it never makes the file longer.
    LONGLONG size = fcb->Header.FileSize.QuadPart < allocation ? fcb->Header.FileSize.QuadPart : allocation;
    LONGLONG valid =
        fcb->Header.ValidDataLength.QuadPart < allocation ? fcb->Header.ValidDataLength.QuadPart : allocation;
    rdrSetFileSizes(fcb, r->File, r->Irp, allocation, size, valid, r->File->PrivateCacheMap != nullptr);
  });
}

NTSTATUS commonSetInformation(PDEVICE_OBJECT, PIRP irp) {
  SetRequest r{};
  r.Irp = irp;
  r.Stack = IoGetCurrentIrpStackLocation(irp);
  r.File = r.Stack->FileObject;
  if (NTSTATUS bad = rdrFileRecords(r.File, &r.Fcb, &r.Ccb); !NT_SUCCESS(bad)) return rdrCompleteRequest(irp, bad, 0);
  r.Class = r.Stack->Parameters.SetFile.FileInformationClass;
  r.Length = r.Stack->Parameters.SetFile.Length;
  r.Record = static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer);
  ULONG_PTR information = 0;
  NTSTATUS status;
  auto nothingAfter = [](NTSTATUS) {};
  switch (r.Class) {
    case FilePositionInformation:
      status = r.Length >= kPositionLength && r.Record ? STATUS_SUCCESS : STATUS_INFO_LENGTH_MISMATCH;
      if (NT_SUCCESS(status)) std::memcpy(&r.File->CurrentByteOffset, r.Record, kPositionLength);
      break;
    case FileBasicInformation:
      status = STATUS_SUCCESS;
      if (r.File->PrivateCacheMap && (r.Ccb->DesiredAccess & FILE_WRITE_DATA)) status = rdrFlushCachedFile(r.Fcb, irp);
      if (NT_SUCCESS(status)) status = forwardSet(&r, &information, nothingAfter);
      break;
    case FileRenameInformation: status = forwardSet(&r, &information, nothingAfter); break;
    case FileDispositionInformation: {
      PIRP top = IoGetTopLevelIrp();
      IoSetTopLevelIrp(irp);
      BOOLEAN flushed = MmFlushImageSection(&r.Fcb->SectionObjectPointers, MmFlushForDelete);
      IoSetTopLevelIrp(top);
      status = flushed ? forwardSet(&r, &information, nothingAfter) : STATUS_CANNOT_DELETE;
      break;
    }
    case FileAllocationInformation: status = setAllocation(&r, &information); break;
    case FileEndOfFileInformation: status = setEndOfFile(&r, &information); break;
    default: status = STATUS_NOT_SUPPORTED; break;
  }
  return rdrCompleteRequest(irp, status, NT_ERROR(status) ? 0 : information);
}

}  // namespace

NTSTATUS RdrQueryInformation(PDEVICE_OBJECT device, PIRP irp) {
  return rdrGuardedDispatch(device, irp, commonQueryInformation, "query information", 20);
}

NTSTATUS RdrSetInformation(PDEVICE_OBJECT device, PIRP irp) {
  return rdrGuardedDispatch(device, irp, commonSetInformation, "set information", 21);
}
