// CREATE dispatch: an open of the device itself succeeds without a record; an open of a
// name on a drive, a printer port or a UNC path gets a file and a handle record and goes
// to the service slot its form routes it to (some opens are answered here).
#include <cstring>

#include <hvxbyteorder.h>
#include <hvxntos.h>

#include "access.h"
#include "cachesup.h"
#include "channel.h"
#include "dispatch.h"
#include "fcb.h"
#include "namecls.h"
#include "rdrdata.h"
#include "slot.h"

namespace {

namespace bo = hvx::byteorder;
namespace hdr = hvx::rdr::header;
using hvx::rdr::isAttributeOnlyOpen;

constexpr ULONG kTreeConnection = 0x80;
constexpr ULONG kDirectoryFile = 0x1;
constexpr ULONG kCreatedDirectorySync = 0x2000021;

// What one open asks for and what the service answered.
struct OpenRequest {
  PIRP Irp;
  PIO_STACK_LOCATION Stack;
  PFILE_OBJECT File;
  UNICODE_STRING Name;
  ACCESS_MASK Access;
  ULONG Options;
  USHORT Share;
  ULONG Disposition;
  // The answer.
  ULONG HostHandle;
  BOOLEAN NoHostHandle;
  BOOLEAN Local;
  LONGLONG Sizes[3];  // allocation, file size, valid data length
  UCHAR Basic[40];
  UCHAR Standard[24];
  BOOLEAN HaveInformation;
  ULONG_PTR Action;
  ULONG ServedSlot;  // the slot that answered
};

// The full name: the file object's, or the related file's name, a '\' and the file object's.
NTSTATUS buildFullName(PFILE_OBJECT file, UNICODE_STRING* name, PVOID* allocation) {
  *allocation = nullptr;
  if (!file->RelatedFileObject) {
    *name = file->FileName;
    return STATUS_SUCCESS;
  }
  auto* rccb = static_cast<RdrCcb*>(file->RelatedFileObject->FsContext2);
  if (!rccb || rccb->NodeTypeCode != RDR_NTC_CCB) return STATUS_INVALID_PARAMETER;
  auto* rfcb =
      CONTAINING_RECORD(static_cast<PFSRTL_COMMON_FCB_HEADER>(file->RelatedFileObject->FsContext), RdrFcb, Header);
  const UNICODE_STRING& base = rfcb->FullName;
  bool slash = base.Length >= 2 && base.Buffer[base.Length / 2 - 1] == u'\\';
  ULONG length = base.Length + (slash ? 0 : 2) + file->FileName.Length;
  if (length > 0xFFFC) return STATUS_OBJECT_NAME_INVALID;
  auto* buffer = static_cast<PWCHAR>(rdrAllocate(length + 2));
  if (!buffer) return STATUS_INSUFFICIENT_RESOURCES;
  std::memcpy(buffer, base.Buffer, base.Length);
  ULONG at = base.Length / 2;
  if (!slash) buffer[at++] = u'\\';
  std::memcpy(buffer + at, file->FileName.Buffer, file->FileName.Length);
  name->Buffer = buffer;
  name->Length = static_cast<USHORT>(length);
  name->MaximumLength = static_cast<USHORT>(length + 2);
  *allocation = buffer;
  return STATUS_SUCCESS;
}

// Posts the CREATE on the held slot and reads the answer.
NTSTATUS postCreate(ServiceSlot* slot, OpenRequest* open, ULONG attempt, PSID sid, ULONG sidLength) {
  prepareHeader(slot, open->Irp, 0);
  PUCHAR h = slot->CurrentHeaderSystem;
  ULONG sidService = 0;
  NTSTATUS status = putNameAndSid(slot, &open->Name, sid, sidLength, &sidService);
  if (!NT_SUCCESS(status)) return status;
  h[hdr::MajorFunction] = hvx::rdr::kMajorCreate;
  h[hdr::Flags] = static_cast<UCHAR>(open->Stack->Flags & 0x84);
  bo::putLe32(h, 32, sidLength);
  bo::putLe32(h, 36, sidService);
  bo::putLe32(h, 40, open->Access);
  bo::putLe32(h, 44, open->Options);
  bo::putLe16(h, 48, open->Stack->Parameters.Create.FileAttributes);
  bo::putLe16(h, 50, open->Share);
  bo::putLe32(h, 52, attempt);
  bo::putLe64(h, 56, static_cast<std::uint64_t>(open->Irp->Overlay.AllocationSize.QuadPart));
  status = postRequest(slot);
  if (!NT_SUCCESS(status)) return status;
  status = static_cast<NTSTATUS>(bo::getLe32(h, hdr::Status));
  open->Action = bo::getLe32(h, hdr::Information);
  if (status < 0) return status;
  open->HostHandle = bo::getLe32(h, hdr::HostHandle);
  for (int i = 0; i < 3; ++i) open->Sizes[i] = static_cast<LONGLONG>(bo::getLe64(h, 56 + 8 * i));
  if (isAttributeOnlyOpen(open->Access) && slot->DataLength >= 64) {
    std::memcpy(open->Basic, slot->DataSystem, 40);
    std::memcpy(open->Standard, slot->DataSystem + 40, 24);
    open->HaveInformation = TRUE;
    open->NoHostHandle = TRUE;
  }
  if (open->Options == kCreatedDirectorySync) open->NoHostHandle = TRUE;
  if (open->NoHostHandle) open->HostHandle = 0;
  return status;
}

// The create on one slot; slot 11 answers some opens itself.
NTSTATUS createOnSlot(ULONG n, OpenRequest* open, ULONG attempt) {
  NTSTATUS status = acquireSlot(n, open->File);
  if (!NT_SUCCESS(status)) return status;
  PSID sid = nullptr;
  ULONG sidLength = 0;
  status = captureCallerSid(&sid, &sidLength);
  if (NT_SUCCESS(status)) status = checkCallerAccess(sid);
  bool local = n == hvx::rdr::SERVICE_SLOT_MAIN && open->Disposition == FILE_OPEN &&
               ((open->Access & DELETE) || (open->Stack->Flags & SL_OPEN_TARGET_DIRECTORY)) &&
               hvx::rdr::isLocalOpenAccess(open->Access);
  if (NT_SUCCESS(status) && local) {
    open->Local = TRUE;
    open->NoHostHandle = TRUE;
    open->HostHandle = 0;
    open->Action = FILE_OPENED;
  } else if (NT_SUCCESS(status)) {
    status = postCreate(heldSlot(n), open, attempt, sid, sidLength);
  }
  rdrFree(sid);
  releaseSlot(n);
  if (NT_SUCCESS(status)) open->ServedSlot = n == hvx::rdr::SERVICE_SLOT_MAIN ? n : hvx::rdr::SERVICE_SLOT_FALLBACK;
  return status;
}

// The UNC ladder after slot 11 refused the open.
NTSTATUS createUnc(OpenRequest* open) {
  NTSTATUS first = createOnSlot(hvx::rdr::SERVICE_SLOT_MAIN, open, 1);
  if (NT_SUCCESS(first)) return first;
  switch (open->Disposition) {
    case FILE_OPEN_IF:
    case FILE_OVERWRITE_IF: {
      NTSTATUS second = createOnSlot(hvx::rdr::SERVICE_SLOT_FALLBACK, open, 0);
      if (NT_SUCCESS(second)) return second;
      return createOnSlot(hvx::rdr::SERVICE_SLOT_MAIN, open, 2);
    }
    case FILE_OPEN:
    case FILE_OVERWRITE: {
      NTSTATUS second = createOnSlot(hvx::rdr::SERVICE_SLOT_FALLBACK, open, 0);
      return NT_SUCCESS(second) ? second : first;
    }
    default: return first;
  }
}

// A tree connection's entry in the drive or port table (changed under the FCB-list resource).
VOID setConnection(RdrFcb** entry, RdrFcb* fcb) {
  ExAcquireResourceExclusiveLite(&RdrExtension->FcbListResource, TRUE);
  *entry = fcb;
  ExReleaseResourceLite(&RdrExtension->FcbListResource);
}

// A port create that succeeded while its slot was unregistered leaves later creates of the
// port waiting for the slot's next registration.
VOID clearSlotAvailableIfGone(ULONG port) {
  KIRQL irql;
  KeAcquireSpinLock(&RdrExtension->SlotEventLock, &irql);
  ServiceSlot* s = referenceSlot(port);  // a registration sets the event after this look
  if (!s) KeClearEvent(&RdrExtension->SlotAvailableEvents[port]);
  KeReleaseSpinLock(&RdrExtension->SlotEventLock, irql);
  dereferenceSlot(s);
}

// Waits while an exclusive handle of the name is between its cleanup and its close.
VOID waitOutClosing(RdrFcb* fcb) {
  while (__atomic_load_n(&fcb->Closing, __ATOMIC_ACQUIRE)) {
    NTSTATUS w = KeWaitForSingleObject(&fcb->ClosingEvent, Executive, UserMode, FALSE, nullptr);
    if (w != STATUS_USER_APC) break;
  }
}

// Caching, only for files of slot 11 and not for attribute-only opens; the flags belong to
// the file record, so the last such open decides for every handle.
struct CachingDecision {
  UCHAR Cached;
  UCHAR Image;
};

CachingDecision cachingOf(const OpenRequest* open) {
  return {static_cast<UCHAR>((open->Share & 7) == 0 && !(open->Options & FILE_SEQUENTIAL_ONLY)),
          static_cast<UCHAR>((open->Access & FILE_EXECUTE) && !(open->Options & kDirectoryFile))};
}

// The cached data is written back while the record still has the sizes it was cached under:
// the sizes of the answer replace them, and a write-back after that would be cut at them.
// Before a flag that caching depends on goes (or an image open drops the cached file), the
// data is also dropped: a handle that no longer caches must neither read around dirty pages
// nor have them written over its own data later. FALSE, with the flags to stay as they are,
// when the write-back fails.
BOOLEAN writeBackBeforeCachingChange(OpenRequest* open, RdrFcb* fcb) {
  CachingDecision d = cachingOf(open);
  bool dropping = (fcb->CacheRead && !d.Cached) || (fcb->CacheWrite && !d.Cached) || (fcb->Image && !d.Image);
  bool resizing = !(open->Options & (kDirectoryFile | kTreeConnection));
  if (!dropping && !d.Image && !resizing) return TRUE;
  if (NT_SUCCESS(writeBackCache(fcb, open->Irp, nullptr, 0, dropping || d.Image))) return TRUE;
  DbgPrint("hvxsfrdr: the caching of a file stays as it was: its cached data cannot be written back\n");
  return FALSE;
}

VOID applyCaching(OpenRequest* open, RdrFcb* fcb) {
  CachingDecision d = cachingOf(open);
  fcb->CacheRead = fcb->CacheWrite = d.Cached;
  fcb->Image = d.Image;
  LARGE_INTEGER zero{};
  if (d.Image && MmCanFileBeTruncated(&fcb->SectionObjectPointers, &zero)) {
    initializeFileCaching(open->File, fcb, FALSE);
    CcPurgeCacheSection(&fcb->SectionObjectPointers, nullptr, 0, FALSE);
  }
}

// Fills the records from the answer and points the file object at them.
VOID setUpRecords(OpenRequest* open, RdrFcb* fcb, RdrCcb* ccb, BOOLEAN fresh, ULONG slot) {
  ccb->NodeTypeCode = RDR_NTC_CCB;
  ccb->NodeByteSize = static_cast<CSHORT>(sizeof(RdrCcb));
  ccb->FileObject = open->File;
  ccb->HostHandle = open->HostHandle;
  ccb->CreateOptions = open->Options;
  ccb->DesiredAccess = open->Access;
  ccb->ShareAccess = open->Share;
  ccb->NoHostHandle = open->NoHostHandle;
  bool attributeOnly = isAttributeOnlyOpen(open->Access);
  if (fresh) {
    fcb->Slot = slot;
    InitializeListHead(&fcb->CcbList);
    ExInitializeFastMutex(&fcb->CcbListMutex);
  }
  ExAcquireFastMutex(&fcb->CcbListMutex);
  InsertTailList(&fcb->CcbList, &ccb->Links);
  ExReleaseFastMutex(&fcb->CcbListMutex);
  bool wasCached = !fresh && fcb->SectionObjectPointers.SharedCacheMap != nullptr;
  bool decide =
      slot == hvx::rdr::SERVICE_SLOT_MAIN && !attributeOnly && (fresh || writeBackBeforeCachingChange(open, fcb));
  if (fresh || (!attributeOnly && !(open->Options & (kDirectoryFile | kTreeConnection)))) {
    // The answer came before the cached data was written back: the file is at least as long
    // as what the cache held then.
    bool keepLonger = wasCached && decide;
    LONGLONG* sizes[3] = {&fcb->Header.AllocationSize.QuadPart, &fcb->Header.FileSize.QuadPart,
                          &fcb->Header.ValidDataLength.QuadPart};
    for (int i = 0; i < 3; ++i)
      if (!keepLonger || open->Sizes[i] > *sizes[i]) *sizes[i] = open->Sizes[i];
  }
  if (open->HaveInformation) {
    std::memcpy(fcb->BasicInformation, open->Basic, sizeof open->Basic);
    std::memcpy(fcb->StandardInformation, open->Standard, sizeof open->Standard);
  }
  if (open->Options & FILE_DELETE_ON_CLOSE) {
    fcb->DeleteOptions = open->Options;
    InterlockedExchange(&fcb->DeletePending, 1);
  }
  if (fresh) insertFcb(fcb);
  open->File->FsContext = &fcb->Header;
  open->File->FsContext2 = ccb;
  open->File->SectionObjectPointer = &fcb->SectionObjectPointers;
  if (decide) applyCaching(open, fcb);
}

NTSTATUS openName(PDEVICE_OBJECT, PIRP irp, ULONG_PTR* action) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  OpenRequest open{};
  open.Irp = irp;
  open.Stack = stack;
  open.File = stack->FileObject;
  open.Access = stack->Parameters.Create.SecurityContext ? stack->Parameters.Create.SecurityContext->DesiredAccess : 0;
  open.Options = stack->Parameters.Create.Options;
  open.Share = stack->Parameters.Create.ShareAccess;
  open.Disposition = open.Options >> 24;
  if ((stack->Flags & SL_OPEN_PAGING_FILE) || (open.Options & FILE_OPEN_BY_FILE_ID)) return STATUS_ACCESS_DENIED;
  if (open.Access == READ_CONTROL || open.Access == (WRITE_DAC | WRITE_OWNER)) return STATUS_NOT_SUPPORTED;
  PVOID nameAllocation = nullptr;
  NTSTATUS status = buildFullName(open.File, &open.Name, &nameAllocation);
  if (!NT_SUCCESS(status)) return status;
  RDR_NAME_FORM form = RDR_NAME_UNC;
  ULONG index = 0;
  status = classifyName(&open.Name, &form, &index);
  RdrFcb* fcb = nullptr;
  BOOLEAN fresh = FALSE;
  if (NT_SUCCESS(status)) fcb = findFcb(&open.Name);
  if (NT_SUCCESS(status) && fcb) {
    if ((open.Access & FILE_WRITE_DATA) && !MmFlushImageSection(&fcb->SectionObjectPointers, MmFlushForWrite))
      status = STATUS_SHARING_VIOLATION;
    else if ((open.Options & FILE_DELETE_ON_CLOSE) &&
             !MmFlushImageSection(&fcb->SectionObjectPointers, MmFlushForDelete))
      status = STATUS_CANNOT_DELETE;
    else if (!isAttributeOnlyOpen(open.Access))
      waitOutClosing(fcb);
  } else if (NT_SUCCESS(status)) {
    fcb = allocateFcb(&open.Name);
    fresh = TRUE;
    if (!fcb) status = STATUS_INSUFFICIENT_RESOURCES;
  }
  RdrCcb* ccb = nullptr;
  if (NT_SUCCESS(status)) {
    ccb = static_cast<RdrCcb*>(rdrAllocate(sizeof(RdrCcb)));
    if (!ccb) status = STATUS_INSUFFICIENT_RESOURCES;
  }
  if (NT_SUCCESS(status)) {
    bool tree = open.Options & kTreeConnection;
    if (form == RDR_NAME_DRIVE) {
      status = createOnSlot(hvx::rdr::SERVICE_SLOT_MAIN, &open, 1);
      if (NT_SUCCESS(status) && tree) {
        setConnection(&RdrExtension->DriveConnections[index], fcb);
        ObReferenceObject(open.File);
      }
    } else if (form == RDR_NAME_DEVICE) {
      ULONG slot = tree ? hvx::rdr::SERVICE_SLOT_DEVICE_CONNECT : index;
      if (!tree)
        KeWaitForSingleObject(&RdrExtension->SlotAvailableEvents[index], Executive, KernelMode, FALSE, nullptr);
      status = createOnSlot(slot, &open, 0);
      if (NT_SUCCESS(status) && !tree) clearSlotAvailableIfGone(index);
      if (NT_SUCCESS(status) && tree) {
        setConnection(&RdrExtension->PortConnections[index], fcb);
        ObReferenceObject(open.File);
      }
      open.ServedSlot = index;
    } else {
      status = createUnc(&open);
    }
  }
  if (NT_SUCCESS(status)) {
    setUpRecords(&open, fcb, ccb, fresh, fresh ? open.ServedSlot : fcb->Slot);
    *action = open.Action;
  } else {
    *action = open.Action;
    rdrFree(ccb);
    if (fresh)
      freeFcb(fcb);
    else if (fcb)
      dropFcbOpen(fcb);
  }
  rdrFree(nameAllocation);
  return status;
}

NTSTATUS commonCreate(PDEVICE_OBJECT device, PIRP irp) {
  PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
  if (rdrIsDeviceOpen(file))
    return device == RdrDeviceObject ? rdrCompleteRequest(irp, STATUS_SUCCESS, FILE_OPENED)
                                     : rdrCompleteRequest(irp, STATUS_UNSUCCESSFUL, 0);
  ULONG_PTR action = 0;
  NTSTATUS status = openName(device, irp, &action);
  return rdrCompleteRequest(irp, status, action);
}

}  // namespace

NTSTATUS RdrCreate(PDEVICE_OBJECT device, PIRP irp) {
  return rdrGuardedDispatch(device, irp, commonCreate, "create", 3);
}
