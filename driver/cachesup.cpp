// The cache manager's callbacks of the redirector, caching set-up on a file object, and the
// flush-then-purge of a cached range.
#include "cachesup.h"

#include <hvxntos.h>

#include "rdrdata.h"
#include "slot.h"

namespace {

constexpr ULONG kReadAheadGranularity = 0x10000;

BOOLEAN acquireForLazyWrite(PVOID context, BOOLEAN) {
  TraceScope trace(rdrTraceId(RDR_UNIT_CACHE, 1));
  auto* file = static_cast<PFILE_OBJECT>(context);
  RdrFcb* fcb = fcbOfFile(file);
  if (!fcb || !NT_SUCCESS(acquireSlot(fcb->Slot, file))) return FALSE;
  IoSetTopLevelIrp(reinterpret_cast<PIRP>(FSRTL_CACHE_TOP_LEVEL_IRP));
  return TRUE;
}

VOID releaseFromLazyWrite(PVOID context) {
  TraceScope trace(rdrTraceId(RDR_UNIT_CACHE, 2));
  RdrFcb* fcb = fcbOfFile(static_cast<PFILE_OBJECT>(context));
  if (fcb) releaseSlot(fcb->Slot);
  IoSetTopLevelIrp(nullptr);
}

BOOLEAN acquireForReadAhead(PVOID, BOOLEAN) { return TRUE; }

VOID releaseFromReadAhead(PVOID) {}

}  // namespace

CACHE_MANAGER_CALLBACKS RdrCacheCallbacks = {acquireForLazyWrite, releaseFromLazyWrite, acquireForReadAhead,
                                             releaseFromReadAhead};

RdrFcb* fcbOfFile(PFILE_OBJECT file) {
  if (!file || !file->FsContext) return nullptr;
  auto* fcb = CONTAINING_RECORD(static_cast<PFSRTL_COMMON_FCB_HEADER>(file->FsContext), RdrFcb, Header);
  return fcb->NodeTypeCode == RDR_NTC_FCB ? fcb : nullptr;
}

BOOLEAN recordsOfFile(PFILE_OBJECT file, RdrFcb** fcb, RdrCcb** ccb) {
  *fcb = fcbOfFile(file);
  *ccb = static_cast<RdrCcb*>(file ? file->FsContext2 : nullptr);
  return *fcb && *ccb && (*ccb)->NodeTypeCode == RDR_NTC_CCB;
}

VOID initializeFileCaching(PFILE_OBJECT file, RdrFcb* fcb, BOOLEAN disableReadAhead) {
  TraceScope trace(rdrTraceId(RDR_UNIT_CACHE, 3));
  CC_FILE_SIZES sizes;
  sizes.AllocationSize = fcb->Header.AllocationSize;
  sizes.FileSize = fcb->Header.FileSize;
  sizes.ValidDataLength = fcb->Header.ValidDataLength;
  CcInitializeCacheMap(file, &sizes, FALSE, &RdrCacheCallbacks, file);
  if (!fcb->Image) CcPurgeCacheSection(&fcb->SectionObjectPointers, &sizes.FileSize, 0, FALSE);
  if (disableReadAhead) CcSetAdditionalCacheAttributes(file, TRUE, FALSE);
  CcSetReadAheadGranularity(file, kReadAheadGranularity);
}

NTSTATUS writeBackCache(RdrFcb* fcb, PIRP irp, PLARGE_INTEGER offset, ULONG length, BOOLEAN purge) {
  TraceScope trace(rdrTraceId(RDR_UNIT_CACHE, 4));
  PSECTION_OBJECT_POINTERS section = &fcb->SectionObjectPointers;
  if (!section->SharedCacheMap) return STATUS_SUCCESS;
  PIRP top = IoGetTopLevelIrp();
  IoSetTopLevelIrp(irp);
  IO_STATUS_BLOCK iosb{};
  ExAcquireResourceSharedLite(&fcb->PagingIoResource, TRUE);
  CcFlushCache(section, offset, length, &iosb);
  ExReleaseResourceLite(&fcb->PagingIoResource);
  IoSetTopLevelIrp(top);
  if (!NT_SUCCESS(iosb.Status)) {
    DbgPrint("hvxsfrdr: cached data could not be written back (0x%08X); the cache keeps it\n",
             static_cast<unsigned>(iosb.Status));
    return iosb.Status;
  }
  if (purge) CcPurgeCacheSection(section, offset, length, FALSE);
  return STATUS_SUCCESS;
}
