// QUERY_VOLUME_INFORMATION dispatch: on slot 11 the attribute class is answered with the
// redirector's own record and every other class goes to the service; the printer-port
// slots take only the device class.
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

// FILE_FS_ATTRIBUTE_INFORMATION of the host's file system: case-preserved names and Unicode
// on disk, components of up to 260 characters, the name "MX770".
constexpr ULONG kFsAttributes = 0x2 | 0x4;
constexpr ULONG kMaxComponentLength = 260;
constexpr char16_t kFsName[] = u"MX770";
constexpr ULONG kFsNameLength = sizeof kFsName - sizeof(char16_t);
constexpr ULONG kFsFixedLength = 12;

// Copies what fits of the record; a shorter buffer gets the bytes copied and
// STATUS_BUFFER_OVERFLOW.
NTSTATUS answerAttributes(PUCHAR buffer, ULONG room, ULONG_PTR* information) {
  UCHAR record[kFsFixedLength + kFsNameLength];
  bo::putLe32(record, 0, kFsAttributes);
  bo::putLe32(record, 4, kMaxComponentLength);
  bo::putLe32(record, 8, kFsNameLength);
  for (ULONG i = 0; i < kFsNameLength / 2; ++i) bo::putLe16(record, kFsFixedLength + 2 * i, kFsName[i]);
  ULONG n = room < sizeof record ? room : static_cast<ULONG>(sizeof record);
  if (n && !buffer) return STATUS_UNSUCCESSFUL;
  for (ULONG i = 0; i < n; ++i) buffer[i] = record[i];
  *information = n;
  return n < sizeof record ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

NTSTATUS forwardVolume(RdrFcb* fcb, RdrCcb* ccb, PIRP irp, ULONG_PTR* information) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  ServiceSlot* slot = heldSlot(fcb->Slot);
  prepareHeader(slot, irp, ccb->HostHandle);
  slot->CurrentHeaderSystem[hdr::MajorFunction] = hvx::rdr::kMajorQueryVolume;
  return rdrPostQuery(slot, static_cast<ULONG>(stack->Parameters.QueryVolume.FsInformationClass),
                      irp->AssociatedIrp.SystemBuffer, stack->Parameters.QueryVolume.Length, information);
}

NTSTATUS commonQueryVolume(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  PFILE_OBJECT file = stack->FileObject;
  RdrFcb* fcb;
  RdrCcb* ccb;
  if (NTSTATUS bad = rdrFileRecords(file, &fcb, &ccb); !NT_SUCCESS(bad)) return rdrCompleteRequest(irp, bad, 0);
  FS_INFORMATION_CLASS infoClass = stack->Parameters.QueryVolume.FsInformationClass;
  ULONG n = fcb->Slot;
  if (n < hvx::rdr::kPortSlotCount)
    KeWaitForSingleObject(&RdrExtension->SlotAvailableEvents[n], Executive, KernelMode, FALSE, nullptr);
  bool main = n == hvx::rdr::SERVICE_SLOT_MAIN;
  if (!main && infoClass != FileFsDeviceInformation) return rdrCompleteRequest(irp, STATUS_UNSUCCESSFUL, 0);
  NTSTATUS status = acquireSlot(n, file);
  if (!NT_SUCCESS(status)) return rdrCompleteRequest(irp, status, 0);
  ULONG_PTR information = 0;
  if (main && infoClass == FileFsAttributeInformation)
    status = answerAttributes(static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer),
                              stack->Parameters.QueryVolume.Length, &information);
  else
    status = forwardVolume(fcb, ccb, irp, &information);
  releaseSlot(n);
  return rdrCompleteRequest(irp, status, NT_ERROR(status) ? 0 : information);
}

}  // namespace

NTSTATUS RdrQueryVolume(PDEVICE_OBJECT device, PIRP irp) {
  return rdrGuardedDispatch(device, irp, commonQueryVolume, "query volume", 22);
}
