// The helpers the information, volume, directory and flush requests share.
#include "filereq.h"

#include <hvxbyteorder.h>

#include "channel.h"
#include "rdrdata.h"

NTSTATUS rdrFileRecords(PFILE_OBJECT file, RdrFcb** fcb, RdrCcb** ccb) {
  *fcb = nullptr;
  *ccb = nullptr;
  if (rdrIsDeviceOpen(file)) return STATUS_INVALID_DEVICE_REQUEST;
  if (!file || !file->FsContext || !file->FsContext2) return STATUS_INVALID_PARAMETER;
  auto* c = static_cast<RdrCcb*>(file->FsContext2);
  auto* header = static_cast<PFSRTL_COMMON_FCB_HEADER>(file->FsContext);
  if (c->NodeTypeCode != RDR_NTC_CCB || header->NodeTypeCode != RDR_NTC_FCB) return STATUS_INVALID_PARAMETER;
  *fcb = CONTAINING_RECORD(header, RdrFcb, Header);
  *ccb = c;
  return STATUS_SUCCESS;
}

NTSTATUS rdrFlushCachedFile(RdrFcb* fcb, PIRP irp) {
  PIRP top = IoGetTopLevelIrp();
  IoSetTopLevelIrp(irp);
  KeEnterCriticalRegion();
  ExAcquireResourceSharedLite(&fcb->PagingIoResource, TRUE);
  IO_STATUS_BLOCK iosb{};
  CcFlushCache(&fcb->SectionObjectPointers, nullptr, 0, &iosb);
  ExReleaseResourceLite(&fcb->PagingIoResource);
  KeLeaveCriticalRegion();
  IoSetTopLevelIrp(top);
  if (!NT_SUCCESS(iosb.Status))
    DbgPrint("hvxsfrdr: writing back cached data failed with 0x%08X\n", static_cast<unsigned>(iosb.Status));
  return iosb.Status;
}

NTSTATUS rdrPostAndRead(ServiceSlot* slot, NTSTATUS* answer, ULONG* information) {
  namespace bo = hvx::byteorder;
  namespace hdr = hvx::rdr::header;
  NTSTATUS status = postRequest(slot);
  if (!NT_SUCCESS(status)) return status;
  *answer = static_cast<NTSTATUS>(bo::getLe32(slot->CurrentHeaderSystem, hdr::Status));
  *information = bo::getLe32(slot->CurrentHeaderSystem, hdr::Information);
  return STATUS_SUCCESS;
}

NTSTATUS rdrCopyAnswer(ServiceSlot* slot, ULONG length, PVOID destination, ULONG room) {
  if (length > slot->DataLength || (length && !destination)) {
    DbgPrint("hvxsfrdr: an answer of %u bytes does not fit the data buffer\n", static_cast<unsigned>(length));
    return STATUS_UNSUCCESSFUL;
  }
  NTSTATUS status = copyBounded(slot->DataSystem, length, destination, room);
  if (!NT_SUCCESS(status))
    DbgPrint("hvxsfrdr: an answer of %u bytes does not fit the caller's %u\n", static_cast<unsigned>(length),
             static_cast<unsigned>(room));
  return status;
}

NTSTATUS rdrPostQuery(ServiceSlot* slot, ULONG infoClass, PVOID buffer, ULONG length, ULONG_PTR* information) {
  namespace bo = hvx::byteorder;
  bo::putLe32(slot->CurrentHeaderSystem, 32, length < slot->DataLength ? length : slot->DataLength);
  bo::putLe32(slot->CurrentHeaderSystem, 36, infoClass);
  NTSTATUS answer = STATUS_UNSUCCESSFUL;
  ULONG answered = 0;
  NTSTATUS status = rdrPostAndRead(slot, &answer, &answered);
  if (!NT_SUCCESS(status)) return status;
  if (NT_ERROR(answer)) return answer;
  status = rdrCopyAnswer(slot, answered, buffer, length);
  if (!NT_SUCCESS(status)) return status;
  *information = answered;
  return answer;
}

PVOID rdrAnswerBuffer(PIRP irp) {
  if (irp->MdlAddress) return MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority);
  if (irp->Flags & IRP_BUFFERED_IO) return irp->AssociatedIrp.SystemBuffer;
  return irp->UserBuffer;
}
