// The generic fast-I/O routines of cached files: FsRtlCopyRead and FsRtlCopyWrite copy
// through the cache under the FCB header's main resource, as the fast-I/O table's read and
// write entries of a file system.
#include "internal.h"

namespace hvx::ntos::detail {
namespace {

// Holds the header's main resource (shared or exclusive) and the fast-I/O top-level marker.
class FastIoScope {
 public:
  FastIoScope(PFSRTL_COMMON_FCB_HEADER header, bool exclusive, BOOLEAN wait) : resource_(header->Resource) {
    KeEnterCriticalRegion();
    if (resource_) {
      held_ =
          exclusive ? ExAcquireResourceExclusiveLite(resource_, wait) : ExAcquireResourceSharedLite(resource_, wait);
    }
    previousTop_ = IoGetTopLevelIrp();
    IoSetTopLevelIrp(reinterpret_cast<PIRP>(FSRTL_FAST_IO_TOP_LEVEL_IRP));
  }
  ~FastIoScope() {
    IoSetTopLevelIrp(previousTop_);
    if (resource_ && held_) ExReleaseResourceLite(resource_);
    KeLeaveCriticalRegion();
  }
  FastIoScope(const FastIoScope&) = delete;
  FastIoScope& operator=(const FastIoScope&) = delete;
  bool held() const { return !resource_ || held_; }

 private:
  PERESOURCE resource_;
  bool held_ = false;
  PIRP previousTop_;
};

// Whether the file system lets this transfer go the fast way.
bool fastIoAllowed(PFSRTL_COMMON_FCB_HEADER header, PFILE_OBJECT file, PLARGE_INTEGER offset, ULONG length,
                   BOOLEAN wait, ULONG key, bool reading, PIO_STATUS_BLOCK ioStatus, PDEVICE_OBJECT device) {
  if (header->IsFastIoPossible == FastIoIsPossible) return true;
  if (header->IsFastIoPossible != FastIoIsQuestionable) return false;
  PFAST_IO_DISPATCH fast = device && device->DriverObject ? device->DriverObject->FastIoDispatch : nullptr;
  return fast && fast->FastIoCheckIfPossible &&
         fast->FastIoCheckIfPossible(file, offset, length, wait, key, reading ? TRUE : FALSE, ioStatus, device);
}

// The FCB header of a cached file for a fast transfer, the status block cleared; null (and
// `done` set for a transfer of nothing) when there is nothing to copy the fast way.
PFSRTL_COMMON_FCB_HEADER cachedHeader(PFILE_OBJECT file, PLARGE_INTEGER offset, ULONG length, PIO_STATUS_BLOCK ioStatus,
                                      BOOLEAN* done) {
  ioStatus->Status = STATUS_SUCCESS;
  ioStatus->Information = 0;
  *done = length == 0 ? TRUE : FALSE;
  if (length == 0 || !file || !__atomic_load_n(&file->PrivateCacheMap, __ATOMIC_ACQUIRE) || !file->FsContext ||
      !offset || offset->QuadPart < 0)
    return nullptr;
  if (static_cast<ULONGLONG>(offset->QuadPart) + length > 0x7FFFFFFFFFFFFFFFull) return nullptr;
  return static_cast<PFSRTL_COMMON_FCB_HEADER>(file->FsContext);
}

}  // namespace
}  // namespace hvx::ntos::detail

using namespace hvx::ntos::detail;

extern "C" {

BOOLEAN FsRtlCopyRead(PFILE_OBJECT file, PLARGE_INTEGER fileOffset, ULONG length, BOOLEAN wait, ULONG lockKey,
                      PVOID buffer, PIO_STATUS_BLOCK ioStatus, PDEVICE_OBJECT device) {
  BOOLEAN done;
  PFSRTL_COMMON_FCB_HEADER header = cachedHeader(file, fileOffset, length, ioStatus, &done);
  if (!header) return done;
  FastIoScope scope(header, false, wait);
  if (!scope.held()) return FALSE;
  LONGLONG offset = fileOffset->QuadPart;
  if (offset >= header->FileSize.QuadPart) {
    ioStatus->Status = STATUS_END_OF_FILE;
    return TRUE;
  }
  if (!fastIoAllowed(header, file, fileOffset, length, wait, lockKey, true, ioStatus, device)) return FALSE;
  if (offset + length > header->FileSize.QuadPart) length = static_cast<ULONG>(header->FileSize.QuadPart - offset);
  try {
    if (!CcCopyRead(file, fileOffset, length, wait, buffer, ioStatus)) return FALSE;
  } catch (const hvx::ntos::NtStatusError&) {
    return FALSE;  // the IRP way reports it through the file system's own guard
  }
  if (NT_SUCCESS(ioStatus->Status) && (file->Flags & FO_SYNCHRONOUS_IO))
    file->CurrentByteOffset.QuadPart = offset + static_cast<LONGLONG>(ioStatus->Information);
  return TRUE;
}

BOOLEAN FsRtlCopyWrite(PFILE_OBJECT file, PLARGE_INTEGER fileOffset, ULONG length, BOOLEAN wait, ULONG lockKey,
                       PVOID buffer, PIO_STATUS_BLOCK ioStatus, PDEVICE_OBJECT device) {
  BOOLEAN done;
  PFSRTL_COMMON_FCB_HEADER header = cachedHeader(file, fileOffset, length, ioStatus, &done);
  if (!header) return done;
  if (file->Flags & FO_WRITE_THROUGH) return FALSE;
  LONGLONG offset = fileOffset->QuadPart, end = offset + length;
  // Peeked without the resource: an extending write takes it exclusively and looks again.
  bool extending = end > header->FileSize.QuadPart;
  FastIoScope scope(header, extending, wait);
  if (!scope.held()) return FALSE;
  if (!extending && end > header->FileSize.QuadPart) return FALSE;
  extending = end > header->FileSize.QuadPart;
  if (!fastIoAllowed(header, file, fileOffset, length, wait, lockKey, false, ioStatus, device)) return FALSE;
  if (end > header->AllocationSize.QuadPart) return FALSE;  // allocation is the file system's own
  LARGE_INTEGER oldSize = header->FileSize, oldValid = header->ValidDataLength;
  if (extending) {
    header->FileSize.QuadPart = end;
    if (end > header->ValidDataLength.QuadPart) header->ValidDataLength.QuadPart = end;
    CcSetFileSizes(file, reinterpret_cast<PCC_FILE_SIZES>(&header->AllocationSize));
  }
  bool copied;
  try {
    copied = CcCopyWrite(file, fileOffset, length, wait, buffer) != FALSE;
  } catch (const hvx::ntos::NtStatusError&) {
    copied = false;
  }
  if (!copied) {
    if (extending) {
      header->FileSize = oldSize;
      header->ValidDataLength = oldValid;
      CcSetFileSizes(file, reinterpret_cast<PCC_FILE_SIZES>(&header->AllocationSize));
    }
    return FALSE;
  }
  ioStatus->Information = length;
  file->Flags |= FO_FILE_MODIFIED | (extending ? FO_FILE_SIZE_CHANGED : 0);
  if (file->Flags & FO_SYNCHRONOUS_IO) file->CurrentByteOffset.QuadPart = end;
  return TRUE;
}

}  // extern "C"
