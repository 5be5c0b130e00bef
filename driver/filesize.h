// The size arithmetic of end-of-file and allocation changes on a cached file: which part of
// the cache a truncation drops, and the sizes the file record takes.
#pragma once

#include "rdrstruc.h"

// The cached range a truncation to `newEnd` drops: from the new end rounded up to a page to
// the end of the section (the larger of ValidDataLength and FileSize, rounded up). The page
// that holds the new end stays; the cache manager zeroes its tail when it learns the size.
struct RdrTruncation {
  BOOLEAN Purge;
  LONGLONG Offset;
  LONGLONG Length;
};
RdrTruncation rdrTruncationRange(LONGLONG newEnd, LONGLONG validDataLength, LONGLONG fileSize);

// Sets the file record's sizes and tells the cache manager (through this file object's
// section) when the file is cached. A truncation below ValidDataLength is made under the
// paging-I/O resource held exclusively and drops the cached pages past the new end, with
// the request as the thread's top-level request.
VOID rdrSetFileSizes(RdrFcb* fcb, PFILE_OBJECT file, PIRP irp, LONGLONG allocation, LONGLONG fileSize,
                     LONGLONG validDataLength, BOOLEAN cached);
