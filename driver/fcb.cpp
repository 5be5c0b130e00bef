// File records: the FCB list under the extension's resource, the open count and the
// delete-on-close request posted with the last close.
#include "fcb.h"

#include <cstring>

#include <hvxbyteorder.h>

#include "access.h"
#include "channel.h"
#include "rdrdata.h"
#include "slot.h"

namespace {

namespace bo = hvx::byteorder;
namespace hdr = hvx::rdr::header;

// SET_INFORMATION disposition (delete) of the whole name, on the file's slot.
NTSTATUS postDeleteOnClose(RdrFcb* fcb) {
  PSID sid = nullptr;
  ULONG sidLength = 0;
  NTSTATUS status = captureCallerSid(&sid, &sidLength);
  if (!NT_SUCCESS(status)) return status;
  status = acquireSlot(fcb->Slot, nullptr);
  if (!NT_SUCCESS(status)) {
    rdrFree(sid);
    return status;
  }
  ServiceSlot* slot = heldSlot(fcb->Slot);
  prepareHeader(slot, nullptr, 0);
  PUCHAR h = slot->CurrentHeaderSystem;
  ULONG sidService = 0;
  status = putNameAndSid(slot, &fcb->FullName, sid, sidLength, &sidService);
  if (NT_SUCCESS(status)) status = slot->DataLength >= 1 ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
  if (NT_SUCCESS(status)) {
    h[hdr::MajorFunction] = hvx::rdr::kMajorSetInformation;
    bo::putLe32(h, 32, fcb->DeleteOptions);
    bo::putLe32(h, 36, 1);
    bo::putLe32(h, 40, 13);  // FileDispositionInformation
    h[48] = 0;
    bo::putLe32(h, 52, sidLength);
    bo::putLe32(h, 56, sidService);
    slot->DataSystem[0] = 1;
    status = postRequest(slot);
    if (NT_SUCCESS(status)) status = static_cast<NTSTATUS>(bo::getLe32(h, hdr::Status));
  }
  releaseSlot(fcb->Slot);
  rdrFree(sid);
  if (!NT_SUCCESS(status))
    DbgPrint("hvxsfrdr: the delete at the last close failed with 0x%08X\n", static_cast<unsigned>(status));
  return status;
}

}  // namespace

RdrFcb* findFcb(PCUNICODE_STRING name) {
  RdrFcb* hit = nullptr;
  ExAcquireResourceSharedLite(&RdrExtension->FcbListResource, TRUE);
  for (PLIST_ENTRY e = RdrExtension->FcbList.Flink; e != &RdrExtension->FcbList; e = e->Flink) {
    auto* fcb = CONTAINING_RECORD(e, RdrFcb, Links);
    if (RtlEqualUnicodeString(&fcb->FullName, name, TRUE)) {
      InterlockedIncrement(&fcb->OpenCount);
      hit = fcb;
      break;
    }
  }
  ExReleaseResourceLite(&RdrExtension->FcbListResource);
  return hit;
}

RdrFcb* allocateFcb(PCUNICODE_STRING name) {
  auto* fcb = static_cast<RdrFcb*>(rdrAllocate(sizeof(RdrFcb) + name->Length));
  if (!fcb) return nullptr;
  fcb->NodeTypeCode = RDR_NTC_FCB;
  fcb->NodeByteSize = static_cast<CSHORT>(sizeof(RdrFcb));
  fcb->FullName.Buffer = reinterpret_cast<PWSTR>(fcb + 1);
  fcb->FullName.Length = name->Length;
  fcb->FullName.MaximumLength = name->Length;
  std::memcpy(fcb->FullName.Buffer, name->Buffer, name->Length);
  return fcb;
}

VOID insertFcb(RdrFcb* fcb) {
  fcb->Header.NodeTypeCode = RDR_NTC_FCB;
  fcb->Header.NodeByteSize = static_cast<CSHORT>(sizeof(RdrFcb));
  fcb->Header.IsFastIoPossible = FastIoIsQuestionable;
  ExInitializeResourceLite(&fcb->MainResource);
  ExInitializeResourceLite(&fcb->PagingIoResource);
  fcb->Header.Resource = &fcb->MainResource;
  fcb->Header.PagingIoResource = &fcb->PagingIoResource;
  fcb->OpenCount = 1;
  KeInitializeEvent(&fcb->ClosingEvent, NotificationEvent, TRUE);
  ExAcquireResourceExclusiveLite(&RdrExtension->FcbListResource, TRUE);
  InsertTailList(&RdrExtension->FcbList, &fcb->Links);
  ExReleaseResourceLite(&RdrExtension->FcbListResource);
}

VOID freeFcb(RdrFcb* fcb) { rdrFree(fcb); }

VOID dropFcbOpen(RdrFcb* fcb) {
  ExAcquireResourceSharedLite(&RdrExtension->FcbListResource, TRUE);
  InterlockedDecrement(&fcb->OpenCount);
  ExReleaseResourceLite(&RdrExtension->FcbListResource);
}

NTSTATUS releaseFcb(RdrFcb* fcb, PIRP) {
  NTSTATUS status = STATUS_SUCCESS;
  ExAcquireResourceExclusiveLite(&RdrExtension->FcbListResource, TRUE);
  if (--fcb->OpenCount > 0) {
    ExReleaseResourceLite(&RdrExtension->FcbListResource);
    return status;
  }
  if (fcb->DeletePending) status = postDeleteOnClose(fcb);
  RemoveEntryList(&fcb->Links);
  for (auto& drive : RdrExtension->DriveConnections)
    if (drive == fcb) drive = nullptr;
  for (auto& port : RdrExtension->PortConnections)
    if (port == fcb) port = nullptr;
  ExReleaseResourceLite(&RdrExtension->FcbListResource);
  ExDeleteResourceLite(&fcb->MainResource);
  ExDeleteResourceLite(&fcb->PagingIoResource);
  rdrFree(fcb);
  return status;
}

BOOLEAN isExclusiveHandle(const RdrCcb* ccb) {
  return ccb->ShareAccess == 0 || (ccb->ShareAccess == FILE_SHARE_READ && (ccb->DesiredAccess & FILE_WRITE_DATA));
}
