// CLEANUP dispatch: the last handle of a file object is closed; its cached data is flushed
// and caching torn down, and an exclusive handle makes new opens of the name wait for its close.
#include "dispatch.h"
#include "fcb.h"
#include "rdrdata.h"
#include "slot.h"

namespace {

NTSTATUS fileCleanup(PFILE_OBJECT file, PIRP irp) {
  auto* ccb = static_cast<RdrCcb*>(file->FsContext2);
  if (!ccb || ccb->NodeTypeCode != RDR_NTC_CCB) return STATUS_INVALID_PARAMETER;
  auto* fcb = CONTAINING_RECORD(static_cast<PFSRTL_COMMON_FCB_HEADER>(file->FsContext), RdrFcb, Header);
  NTSTATUS status = acquireSlot(fcb->Slot, file);
  // Every dirty page goes to the service before the purge below drops the cache: whatever
  // access this handle has (it may hold generic rights only), another handle's writes may
  // be among them.
  bool written = true;
  if (NT_SUCCESS(status)) {
    if (file->PrivateCacheMap) {
      PIRP top = IoGetTopLevelIrp();
      IoSetTopLevelIrp(irp);
      ExAcquireResourceSharedLite(&fcb->PagingIoResource, TRUE);
      IO_STATUS_BLOCK iosb{};
      CcFlushCache(&fcb->SectionObjectPointers, nullptr, 0, &iosb);
      ExReleaseResourceLite(&fcb->PagingIoResource);
      IoSetTopLevelIrp(top);
      written = NT_SUCCESS(iosb.Status);
      if (!written)
        DbgPrint("hvxsfrdr: cached data could not be written back at cleanup (0x%08X); the lazy writer retries\n",
                 static_cast<unsigned>(iosb.Status));
    }
    releaseSlot(fcb->Slot);
  }
  if (ccb->CreateOptions & 0x80) {
    bool connection = false;
    ExAcquireResourceSharedLite(&RdrExtension->FcbListResource, TRUE);
    for (auto* drive : RdrExtension->DriveConnections) connection = connection || drive == fcb;
    for (auto* port : RdrExtension->PortConnections) connection = connection || port == fcb;
    ExReleaseResourceLite(&RdrExtension->FcbListResource);
    if (connection) ObDereferenceObject(file);
  }
  // The cache flags and maps go only after the flush above and the purge here.
  PSECTION_OBJECT_POINTERS section = &fcb->SectionObjectPointers;
  bool orphanSection = section->DataSectionObject && !section->SharedCacheMap;
  if ((file->PrivateCacheMap || orphanSection) && written) CcPurgeCacheSection(section, nullptr, 0, TRUE);
  CcUninitializeCacheMap(file, nullptr, nullptr);
  if (orphanSection) MmForceSectionClosed(section, TRUE);
  if (isExclusiveHandle(ccb)) {
    __atomic_store_n(&fcb->Closing, 1u, __ATOMIC_RELEASE);
    KeClearEvent(&fcb->ClosingEvent);
  }
  return status;
}

}  // namespace

NTSTATUS RdrCleanup(PDEVICE_OBJECT device, PIRP irp) {
  PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
  if (rdrIsDeviceOpen(file))
    return rdrCompleteRequest(irp, device == RdrDeviceObject ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL, 0);
  return rdrCompleteRequest(irp, fileCleanup(file, irp), 0);
}
