// The size arithmetic of end-of-file and allocation changes on a cached file.
#include "filesize.h"

#include "rdrdata.h"

namespace {

constexpr LONGLONG kPage = 4096;

LONGLONG roundUp(LONGLONG v) { return (v + kPage - 1) & ~(kPage - 1); }

}  // namespace

RdrTruncation rdrTruncationRange(LONGLONG newEnd, LONGLONG validDataLength, LONGLONG fileSize) {
  RdrTruncation t{};
  if (newEnd < 0) newEnd = 0;
  t.Offset = roundUp(newEnd);
  LONGLONG end = roundUp(validDataLength > fileSize ? validDataLength : fileSize);
  t.Purge = end > t.Offset;
  t.Length = t.Purge ? end - t.Offset : 0;
  return t;
}

VOID rdrSetFileSizes(RdrFcb* fcb, PFILE_OBJECT file, PIRP irp, LONGLONG allocation, LONGLONG fileSize,
                     LONGLONG validDataLength, BOOLEAN cached) {
  RdrTruncation t{};
  if (cached && validDataLength < fcb->Header.ValidDataLength.QuadPart)
    t = rdrTruncationRange(validDataLength, fcb->Header.ValidDataLength.QuadPart, fcb->Header.FileSize.QuadPart);
  if (t.Purge) {
    KeEnterCriticalRegion();
    ExAcquireResourceExclusiveLite(&fcb->PagingIoResource, TRUE);
  }
  fcb->Header.AllocationSize.QuadPart = allocation;
  fcb->Header.FileSize.QuadPart = fileSize;
  fcb->Header.ValidDataLength.QuadPart = validDataLength;
  if (cached) {
    CC_FILE_SIZES sizes{fcb->Header.AllocationSize, fcb->Header.FileSize, fcb->Header.ValidDataLength};
    CcSetFileSizes(file, &sizes);
  }
  if (!t.Purge) return;
  ExReleaseResourceLite(&fcb->PagingIoResource);
  KeLeaveCriticalRegion();
  PIRP top = IoGetTopLevelIrp();
  IoSetTopLevelIrp(irp);
  LARGE_INTEGER offset;
  offset.QuadPart = t.Offset;
  // A range past 4 GB is given as "to the end".
  ULONG length = t.Length <= 0xFFFFFFFFll ? static_cast<ULONG>(t.Length) : 0;
  if (!CcPurgeCacheSection(&fcb->SectionObjectPointers, &offset, length, FALSE))
    DbgPrint("hvxsfrdr: the cached pages past a truncation could not be dropped (mapped view)\n");
  IoSetTopLevelIrp(top);
}
