// The fast-I/O table: the check routine always declines (the file records mark fast I/O as
// questionable, so the generic copy routines always fall back to an IRP), attribute-only
// handles get their records from the file record's cached copies, and the section-creation
// callbacks take the file's main resource.
#include <cstring>

#include <hvxbyteorder.h>
#include <hvxntos.h>

#include "dispatch.h"
#include "filereq.h"
#include "rdrdata.h"

namespace {

namespace bo = hvx::byteorder;

constexpr ULONG kNetworkOpenLength = 56;

// The records of an attribute-only handle, or null.
RdrFcb* attributeOnlyFile(PFILE_OBJECT file) {
  RdrFcb* fcb;
  RdrCcb* ccb;
  if (!NT_SUCCESS(rdrFileRecords(file, &fcb, &ccb)) || !hvx::rdr::isAttributeOnlyOpen(ccb->DesiredAccess))
    return nullptr;
  return fcb;
}

BOOLEAN answered(PIO_STATUS_BLOCK status, ULONG length) {
  status->Status = STATUS_SUCCESS;
  status->Information = length;
  return TRUE;
}

BOOLEAN checkIfPossible(PFILE_OBJECT, PLARGE_INTEGER, ULONG, BOOLEAN, ULONG, BOOLEAN, PIO_STATUS_BLOCK,
                        PDEVICE_OBJECT) {
  return FALSE;
}

// An attribute-only handle's basic or standard record, copied from the file record.
template <std::size_t N>
BOOLEAN answerCached(PFILE_OBJECT file, void* buffer, PIO_STATUS_BLOCK status, UCHAR (RdrFcb::*record)[N]) {
  RdrFcb* fcb = attributeOnlyFile(file);
  if (!fcb) return FALSE;
  std::memcpy(buffer, fcb->*record, N);
  return answered(status, N);
}

BOOLEAN queryBasic(PFILE_OBJECT file, BOOLEAN, PFILE_BASIC_INFORMATION buffer, PIO_STATUS_BLOCK status,
                   PDEVICE_OBJECT) {
  return answerCached(file, buffer, status, &RdrFcb::BasicInformation);
}

BOOLEAN queryStandard(PFILE_OBJECT file, BOOLEAN, PFILE_STANDARD_INFORMATION buffer, PIO_STATUS_BLOCK status,
                      PDEVICE_OBJECT) {
  return answerCached(file, buffer, status, &RdrFcb::StandardInformation);
}

BOOLEAN queryNetworkOpen(PFILE_OBJECT file, BOOLEAN, PFILE_NETWORK_OPEN_INFORMATION buffer, PIO_STATUS_BLOCK status,
                         PDEVICE_OBJECT) {
  RdrFcb* fcb = attributeOnlyFile(file);
  if (!fcb) return FALSE;
  UCHAR record[kNetworkOpenLength] = {};
  std::memcpy(record, fcb->BasicInformation, 32);  // the four times
  if (fcb->CacheWrite) {
    bo::putLe64(record, 32, static_cast<std::uint64_t>(fcb->Header.AllocationSize.QuadPart));
    bo::putLe64(record, 40, static_cast<std::uint64_t>(fcb->Header.ValidDataLength.QuadPart));
  } else {
    std::memcpy(record + 32, fcb->StandardInformation, 16);  // allocation size and end of file
  }
  std::memcpy(record + 48, fcb->BasicInformation + 32, 4);  // the attributes
  std::memcpy(buffer, record, kNetworkOpenLength);
  return answered(status, kNetworkOpenLength);
}

VOID acquireForSection(PFILE_OBJECT file) {
  RdrFcb* fcb;
  RdrCcb* ccb;
  if (!NT_SUCCESS(rdrFileRecords(file, &fcb, &ccb))) return;
  ExAcquireResourceExclusiveLite(&fcb->MainResource, TRUE);
  IoSetTopLevelIrp(reinterpret_cast<PIRP>(FSRTL_FAST_IO_TOP_LEVEL_IRP));
}

VOID releaseForSection(PFILE_OBJECT file) {
  RdrFcb* fcb;
  RdrCcb* ccb;
  if (!NT_SUCCESS(rdrFileRecords(file, &fcb, &ccb))) return;
  ExReleaseResourceLite(&fcb->MainResource);
  IoSetTopLevelIrp(nullptr);
}

}  // namespace

FAST_IO_DISPATCH RdrFastIoDispatch = [] {
  FAST_IO_DISPATCH d{};
  d.SizeOfFastIoDispatch = sizeof d;
  d.FastIoCheckIfPossible = checkIfPossible;
  d.FastIoRead = FsRtlCopyRead;
  d.FastIoWrite = FsRtlCopyWrite;
  d.FastIoQueryBasicInfo = queryBasic;
  d.FastIoQueryStandardInfo = queryStandard;
  d.AcquireFileForNtCreateSection = acquireForSection;
  d.ReleaseFileForNtCreateSection = releaseForSection;
  d.FastIoQueryNetworkOpenInfo = queryNetworkOpen;
  return d;
}();
