// A memory-backed file system for the kernel's cache tests (libhvxmemfs.so): files under
// "\Device\HvxMemFs" kept in sparse pages, read and written through the cache manager as a
// file system does (cached reads and writes, paging I/O for misses and write-back, lazy-write
// callbacks on the FCB's main resource, the generic fast-I/O routines), with controls that
// make paging I/O fail or wait at a gate and counters of what reached it.
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <hvxntos.h>

#include "memfsdriver.h"
#include "widenaccess.h"

namespace {

constexpr ULONGLONG kPage = 4096;
constexpr LONGLONG kAllocationUnit = 0x10000;

// The common header comes first: the file object's FsContext points at it.
struct Fcb : FSRTL_COMMON_FCB_HEADER {
  SECTION_OBJECT_POINTERS sections{};
  ERESOURCE resource{}, pagingResource{};
  FAST_MUTEX dataLock{};
  std::u16string name;                                  // upper case
  std::map<ULONGLONG, std::unique_ptr<UCHAR[]>> store;  // the "disk": sparse pages
  Fcb* next = nullptr;
};

struct Device {
  PDEVICE_OBJECT object = nullptr;
  FAST_MUTEX fcbLock{};
  Fcb* fcbs = nullptr;
  KSPIN_LOCK statsLock = 0;
  hvxmemfs::Stats stats{};
  hvxmemfs::Failure failure[2]{};
  KEVENT gate{};
  bool gateClosed = false;
  bool caching = true;
};

Device device;
FAST_IO_DISPATCH fastIo;
CACHE_MANAGER_CALLBACKS callbacks;

template <class F>
void withStats(F change) {
  KIRQL irql;
  KeAcquireSpinLock(&device.statsLock, &irql);
  change(device.stats);
  KeReleaseSpinLock(&device.statsLock, irql);
}

NTSTATUS complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

// The status a paging transfer is told to fail with (consumed), or success.
NTSTATUS takeFailure(int which) {
  NTSTATUS s = STATUS_SUCCESS;
  KIRQL irql;
  KeAcquireSpinLock(&device.statsLock, &irql);
  hvxmemfs::Failure& f = device.failure[which];
  if (f.count) {
    f.count--;
    s = f.status;
  }
  KeReleaseSpinLock(&device.statsLock, irql);
  return s;
}

LONGLONG roundAllocation(LONGLONG size) { return (size + kAllocationUnit - 1) / kAllocationUnit * kAllocationUnit; }

void storeRead(Fcb* f, ULONGLONG offset, UCHAR* buffer, ULONG length) {
  ExAcquireFastMutex(&f->dataLock);
  for (ULONG done = 0; done < length;) {
    ULONGLONG at = offset + done;
    ULONG n = static_cast<ULONG>(kPage - at % kPage);
    if (n > length - done) n = length - done;
    auto it = f->store.find(at / kPage);
    if (it == f->store.end()) {
      std::memset(buffer + done, 0, n);
    } else {
      std::memcpy(buffer + done, it->second.get() + at % kPage, n);
    }
    done += n;
  }
  ExReleaseFastMutex(&f->dataLock);
}

void storeWrite(Fcb* f, ULONGLONG offset, const UCHAR* buffer, ULONG length) {
  ExAcquireFastMutex(&f->dataLock);
  for (ULONG done = 0; done < length;) {
    ULONGLONG at = offset + done;
    ULONG n = static_cast<ULONG>(kPage - at % kPage);
    if (n > length - done) n = length - done;
    auto& page = f->store[at / kPage];
    if (!page) {
      page = std::make_unique<UCHAR[]>(kPage);
      std::memset(page.get(), 0, kPage);
    }
    std::memcpy(page.get() + at % kPage, buffer + done, n);
    done += n;
  }
  ExReleaseFastMutex(&f->dataLock);
}

// Drops what the store holds past a new end of file.
void storeTruncate(Fcb* f, ULONGLONG size) {
  ExAcquireFastMutex(&f->dataLock);
  f->store.erase(f->store.lower_bound((size + kPage - 1) / kPage), f->store.end());
  auto tail = f->store.find(size / kPage);
  if (size % kPage && tail != f->store.end()) std::memset(tail->second.get() + size % kPage, 0, kPage - size % kPage);
  ExReleaseFastMutex(&f->dataLock);
}

PCC_FILE_SIZES sizesOf(Fcb* f) { return reinterpret_cast<PCC_FILE_SIZES>(&f->AllocationSize); }

void setSizes(PFILE_OBJECT file, Fcb* f, LONGLONG size) {
  f->FileSize.QuadPart = size;
  f->ValidDataLength.QuadPart = size;
  f->AllocationSize.QuadPart = roundAllocation(size);
  if (CcIsFileCached(file)) CcSetFileSizes(file, sizesOf(f));
}

void startCaching(PFILE_OBJECT file, Fcb* f) {
  if (file->PrivateCacheMap) return;
  CcInitializeCacheMap(file, sizesOf(f), FALSE, &callbacks, f);
  CcSetReadAheadGranularity(file, 0x10000);
}

BOOLEAN acquireForLazyWrite(PVOID context, BOOLEAN wait) {
  withStats([](hvxmemfs::Stats& s) { s.lazyWriteAcquires++; });
  if (!ExAcquireResourceSharedLite(&static_cast<Fcb*>(context)->resource, wait)) return FALSE;
  IoSetTopLevelIrp(reinterpret_cast<PIRP>(FSRTL_CACHE_TOP_LEVEL_IRP));
  return TRUE;
}

VOID releaseFromLazyWrite(PVOID context) {
  IoSetTopLevelIrp(nullptr);
  ExReleaseResourceLite(&static_cast<Fcb*>(context)->resource);
}

BOOLEAN acquireForReadAhead(PVOID context, BOOLEAN wait) {
  return ExAcquireResourceSharedLite(&static_cast<Fcb*>(context)->resource, wait);
}

VOID releaseFromReadAhead(PVOID context) { ExReleaseResourceLite(&static_cast<Fcb*>(context)->resource); }

BOOLEAN checkIfPossible(PFILE_OBJECT, PLARGE_INTEGER, ULONG, BOOLEAN, ULONG, BOOLEAN, PIO_STATUS_BLOCK,
                        PDEVICE_OBJECT) {
  withStats([](hvxmemfs::Stats& s) { s.fastIoChecks++; });
  return TRUE;
}

Fcb* fcbOf(PFILE_OBJECT file) {
  return file->FsContext ? static_cast<Fcb*>(static_cast<PFSRTL_COMMON_FCB_HEADER>(file->FsContext)) : nullptr;
}

PVOID transferBuffer(PIRP irp) {
  return irp->MdlAddress ? MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority) : irp->UserBuffer;
}

// The status a cache copy raised, as a file system's exception guard reports it.
NTSTATUS guardedStatus(const hvx::ntos::NtStatusError& e) {
  return FsRtlIsNtstatusExpected(e.status()) ? e.status() : STATUS_UNEXPECTED_IO_ERROR;
}

NTSTATUS onCreate(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION s = IoGetCurrentIrpStackLocation(irp);
  PFILE_OBJECT file = s->FileObject;
  if (file->FileName.Length == 0) return complete(irp, STATUS_SUCCESS, FILE_OPENED);  // the device: controls
  std::u16string name;
  for (USHORT i = 0; i < file->FileName.Length / 2; ++i) name.push_back(RtlUpcaseUnicodeChar(file->FileName.Buffer[i]));
  ExAcquireFastMutex(&device.fcbLock);
  Fcb* f = device.fcbs;
  while (f && f->name != name) f = f->next;
  ULONG action = FILE_OPENED;
  if (!f) {
    f = new Fcb();  // value-initialised: the header starts zeroed
    f->name = name;
    f->NodeTypeCode = 0x0901;
    f->NodeByteSize = sizeof(Fcb) > 0x7FFF ? 0x7FFF : static_cast<CSHORT>(sizeof(Fcb));
    f->IsFastIoPossible = FastIoIsQuestionable;
    ExInitializeResourceLite(&f->resource);
    ExInitializeResourceLite(&f->pagingResource);
    ExInitializeFastMutex(&f->dataLock);
    f->Resource = &f->resource;
    f->PagingIoResource = &f->pagingResource;
    f->next = device.fcbs;
    device.fcbs = f;
    action = FILE_CREATED;
  }
  bool caching = device.caching;
  ExReleaseFastMutex(&device.fcbLock);
  file->FsContext = static_cast<PFSRTL_COMMON_FCB_HEADER>(f);
  file->SectionObjectPointer = &f->sections;
  if (caching && !(file->Flags & FO_NO_INTERMEDIATE_BUFFERING)) file->Flags |= FO_CACHE_SUPPORTED;
  return complete(irp, STATUS_SUCCESS, action);
}

NTSTATUS pagingRead(Fcb* f, PIRP irp, LONGLONG offset, ULONG length) {
  withStats([&](hvxmemfs::Stats& s) {
    s.pagingReads++;
    s.lastPagingReadLength = length;
    s.lastPagingReadOffset = static_cast<std::uint64_t>(offset);
  });
  NTSTATUS failed = takeFailure(0);
  if (!NT_SUCCESS(failed)) return complete(irp, failed, 0);
  LONGLONG size = f->FileSize.QuadPart;
  if (offset >= size) return complete(irp, STATUS_END_OF_FILE, 0);
  if (length > size - offset) length = static_cast<ULONG>(size - offset);
  storeRead(f, static_cast<ULONGLONG>(offset), static_cast<UCHAR*>(transferBuffer(irp)), length);
  return complete(irp, STATUS_SUCCESS, length);
}

NTSTATUS pagingWrite(Fcb* f, PIRP irp, LONGLONG offset, ULONG length) {
  withStats([&](hvxmemfs::Stats& s) {
    s.pagingWrites++;
    s.lastPagingWriteLength = length;
    s.lastPagingWriteOffset = static_cast<std::uint64_t>(offset);
    s.pagingWritesWaiting++;
  });
  LARGE_INTEGER limit;
  limit.QuadPart = -10 * 1000 * 10000LL;  // 10 s
  KeWaitForSingleObject(&device.gate, Executive, KernelMode, FALSE, &limit);
  withStats([](hvxmemfs::Stats& s) { s.pagingWritesWaiting--; });
  NTSTATUS failed = takeFailure(1);
  if (!NT_SUCCESS(failed)) return complete(irp, failed, 0);
  LONGLONG size = f->FileSize.QuadPart;  // paging writes never extend the file
  if (offset >= size) return complete(irp, STATUS_SUCCESS, 0);
  if (length > size - offset) length = static_cast<ULONG>(size - offset);
  storeWrite(f, static_cast<ULONGLONG>(offset), static_cast<const UCHAR*>(transferBuffer(irp)), length);
  withStats([&](hvxmemfs::Stats& s) { s.pagingBytesWritten += length; });
  return complete(irp, STATUS_SUCCESS, length);
}

// A READ or WRITE (their parameters share one layout): false when it is answered at once
// (the device itself, a negative offset, nothing to move).
struct Transfer {
  PFILE_OBJECT file;
  Fcb* f;
  LARGE_INTEGER offset;
  ULONG length;
  UCHAR* buffer;
};

bool beginTransfer(PIRP irp, Transfer* t, NTSTATUS* answer) {
  PIO_STACK_LOCATION s = IoGetCurrentIrpStackLocation(irp);
  t->file = s->FileObject;
  t->f = fcbOf(t->file);
  t->offset = s->Parameters.Read.ByteOffset;
  t->length = s->Parameters.Read.Length;
  t->buffer = static_cast<UCHAR*>(transferBuffer(irp));
  if (!t->f)
    *answer = complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  else if (t->offset.QuadPart < 0)
    *answer = complete(irp, STATUS_INVALID_PARAMETER, 0);
  else if (t->length == 0)
    *answer = complete(irp, STATUS_SUCCESS, 0);
  else
    return true;
  return false;
}

NTSTATUS onRead(PDEVICE_OBJECT, PIRP irp) {
  Transfer t;
  NTSTATUS answer;
  if (!beginTransfer(irp, &t, &answer)) return answer;
  auto [file, f, offset, length, buffer] = t;
  if (irp->Flags & IRP_PAGING_IO) return pagingRead(f, irp, offset.QuadPart, length);
  IO_STATUS_BLOCK io{};
  ExAcquireResourceSharedLite(&f->resource, TRUE);
  if (offset.QuadPart >= f->FileSize.QuadPart) {
    io.Status = STATUS_END_OF_FILE;
  } else if ((irp->Flags & IRP_NOCACHE) || !(file->Flags & FO_CACHE_SUPPORTED)) {
    withStats([](hvxmemfs::Stats& st) { st.nonCachedReads++; });
    if (length > f->FileSize.QuadPart - offset.QuadPart)
      length = static_cast<ULONG>(f->FileSize.QuadPart - offset.QuadPart);
    CcFlushCache(&f->sections, &offset, length, &io);  // nothing to do when the file is not cached
    storeRead(f, static_cast<ULONGLONG>(offset.QuadPart), buffer, length);
    io.Status = STATUS_SUCCESS;
    io.Information = length;
  } else {
    withStats([](hvxmemfs::Stats& st) { st.cachedReadIrps++; });
    try {
      startCaching(file, f);
      CcCopyRead(file, &offset, length, TRUE, buffer, &io);
    } catch (const hvx::ntos::NtStatusError& e) {
      io.Status = guardedStatus(e);
      io.Information = 0;
    }
  }
  ExReleaseResourceLite(&f->resource);
  if (NT_SUCCESS(io.Status) && (file->Flags & FO_SYNCHRONOUS_IO))
    file->CurrentByteOffset.QuadPart = offset.QuadPart + static_cast<LONGLONG>(io.Information);
  return complete(irp, io.Status, io.Information);
}

NTSTATUS onWrite(PDEVICE_OBJECT, PIRP irp) {
  Transfer t;
  NTSTATUS answer;
  if (!beginTransfer(irp, &t, &answer)) return answer;
  auto [file, f, offset, length, buffer] = t;
  if (irp->Flags & IRP_PAGING_IO) return pagingWrite(f, irp, offset.QuadPart, length);
  LONGLONG end = offset.QuadPart + length;
  NTSTATUS status = STATUS_SUCCESS;
  ExAcquireResourceExclusiveLite(&f->resource, TRUE);
  if (end > f->FileSize.QuadPart) setSizes(file, f, end);
  if ((irp->Flags & IRP_NOCACHE) || !(file->Flags & FO_CACHE_SUPPORTED)) {
    withStats([](hvxmemfs::Stats& st) { st.nonCachedWrites++; });
    IO_STATUS_BLOCK io{};
    CcFlushCache(&f->sections, &offset, length, &io);
    storeWrite(f, static_cast<ULONGLONG>(offset.QuadPart), buffer, length);
    CcPurgeCacheSection(&f->sections, &offset, length, FALSE);
  } else {
    withStats([](hvxmemfs::Stats& st) { st.cachedWriteIrps++; });
    try {
      startCaching(file, f);
      CcCopyWrite(file, &offset, length, TRUE, buffer);
    } catch (const hvx::ntos::NtStatusError& e) {
      status = guardedStatus(e);
    }
  }
  ExReleaseResourceLite(&f->resource);
  if (NT_SUCCESS(status) && (file->Flags & FO_SYNCHRONOUS_IO)) file->CurrentByteOffset.QuadPart = end;
  return complete(irp, status, NT_SUCCESS(status) ? length : 0);
}

NTSTATUS onCleanup(PDEVICE_OBJECT, PIRP irp) {
  PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
  if (fcbOf(file)) CcUninitializeCacheMap(file, nullptr, nullptr);
  return complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS onClose(PDEVICE_OBJECT, PIRP irp) {
  Fcb* f = fcbOf(IoGetCurrentIrpStackLocation(irp)->FileObject);
  bool mapped = f && f->sections.SharedCacheMap;
  withStats([&](hvxmemfs::Stats& s) {
    s.closes++;
    if (f) s.fileCloses++;
    if (mapped) s.closesWithCacheMap++;
  });
  return complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS onQueryInformation(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION s = IoGetCurrentIrpStackLocation(irp);
  Fcb* f = fcbOf(s->FileObject);
  if (!f || s->Parameters.QueryFile.FileInformationClass != FileStandardInformation ||
      s->Parameters.QueryFile.Length < sizeof(FILE_STANDARD_INFORMATION))
    return complete(irp, STATUS_INVALID_PARAMETER, 0);
  auto* info = static_cast<PFILE_STANDARD_INFORMATION>(irp->AssociatedIrp.SystemBuffer);
  ExAcquireResourceSharedLite(&f->resource, TRUE);
  info->AllocationSize = f->AllocationSize;
  info->EndOfFile = f->FileSize;
  ExReleaseResourceLite(&f->resource);
  info->NumberOfLinks = 1;
  return complete(irp, STATUS_SUCCESS, sizeof *info);
}

NTSTATUS onSetInformation(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION s = IoGetCurrentIrpStackLocation(irp);
  PFILE_OBJECT file = s->FileObject;
  Fcb* f = fcbOf(file);
  FILE_INFORMATION_CLASS c = s->Parameters.SetFile.FileInformationClass;
  if (!f || (c != FileEndOfFileInformation && c != FileAllocationInformation) ||
      s->Parameters.SetFile.Length < sizeof(FILE_END_OF_FILE_INFORMATION))
    return complete(irp, STATUS_INVALID_PARAMETER, 0);
  LARGE_INTEGER size = static_cast<PFILE_END_OF_FILE_INFORMATION>(irp->AssociatedIrp.SystemBuffer)->EndOfFile;
  if (size.QuadPart < 0) return complete(irp, STATUS_INVALID_PARAMETER, 0);
  NTSTATUS status = STATUS_SUCCESS;
  ExAcquireResourceExclusiveLite(&f->resource, TRUE);
  if (size.QuadPart < f->FileSize.QuadPart && !MmCanFileBeTruncated(&f->sections, &size)) {
    status = STATUS_USER_MAPPED_FILE;
  } else {
    if (size.QuadPart < f->FileSize.QuadPart) storeTruncate(f, static_cast<ULONGLONG>(size.QuadPart));
    setSizes(file, f, size.QuadPart);
  }
  ExReleaseResourceLite(&f->resource);
  return complete(irp, status, 0);
}

NTSTATUS onFlush(PDEVICE_OBJECT, PIRP irp) {
  Fcb* f = fcbOf(IoGetCurrentIrpStackLocation(irp)->FileObject);
  if (!f) return complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  IO_STATUS_BLOCK io{};
  ExAcquireResourceSharedLite(&f->resource, TRUE);
  CcFlushCache(&f->sections, nullptr, 0, &io);
  ExReleaseResourceLite(&f->resource);
  return complete(irp, io.Status, 0);
}

NTSTATUS onDeviceControl(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION s = IoGetCurrentIrpStackLocation(irp);
  ULONG in = s->Parameters.DeviceIoControl.InputBufferLength;
  ULONG out = s->Parameters.DeviceIoControl.OutputBufferLength;
  auto* system = static_cast<UCHAR*>(irp->AssociatedIrp.SystemBuffer);
  switch (s->Parameters.DeviceIoControl.IoControlCode) {
    case hvxmemfs::IOCTL_MEMFS_STATS: {
      if (out < sizeof(hvxmemfs::Stats)) return complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      withStats([&](hvxmemfs::Stats& st) { std::memcpy(system, &st, sizeof st); });
      return complete(irp, STATUS_SUCCESS, sizeof(hvxmemfs::Stats));
    }
    case hvxmemfs::IOCTL_MEMFS_FAIL: {
      hvxmemfs::Failure f;
      if (in < sizeof f) return complete(irp, STATUS_INVALID_PARAMETER, 0);
      std::memcpy(&f, system, sizeof f);
      if (f.which > 1) return complete(irp, STATUS_INVALID_PARAMETER, 0);
      withStats([&](hvxmemfs::Stats&) { device.failure[f.which] = f; });
      return complete(irp, STATUS_SUCCESS, 0);
    }
    case hvxmemfs::IOCTL_MEMFS_GATE:
    case hvxmemfs::IOCTL_MEMFS_CACHING: {
      ULONG on;
      if (in < sizeof on) return complete(irp, STATUS_INVALID_PARAMETER, 0);
      std::memcpy(&on, system, sizeof on);
      if (s->Parameters.DeviceIoControl.IoControlCode == hvxmemfs::IOCTL_MEMFS_CACHING) {
        ExAcquireFastMutex(&device.fcbLock);
        device.caching = on != 0;
        ExReleaseFastMutex(&device.fcbLock);
      } else if (on) {
        KeClearEvent(&device.gate);
      } else {
        KeSetEvent(&device.gate, 0, FALSE);
      }
      return complete(irp, STATUS_SUCCESS, 0);
    }
    case hvxmemfs::IOCTL_MEMFS_PEEK: {
      Fcb* f = fcbOf(s->FileObject);
      hvxmemfs::Peek p;
      if (!f || in < sizeof p) return complete(irp, STATUS_INVALID_PARAMETER, 0);
      std::memcpy(&p, system, sizeof p);
      ULONG n = p.length < out ? p.length : out;
      storeRead(f, p.offset, system, n);
      return complete(irp, STATUS_SUCCESS, n);
    }
    default: return complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
}

VOID unload(PDRIVER_OBJECT) {
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, u"\\DosDevices\\HvxMemFs");
  IoDeleteSymbolicLink(&link);
  if (device.object) IoDeleteDevice(device.object);
  device.object = nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  UNICODE_STRING name, link;
  RtlInitUnicodeString(&name, u"\\Device\\HvxMemFs");
  NTSTATUS s = IoCreateDevice(driver, 0, &name, FILE_DEVICE_DISK_FILE_SYSTEM, 0, FALSE, &device.object);
  if (!NT_SUCCESS(s)) return s;
  device.object->Flags &= ~DO_DEVICE_INITIALIZING;
  hvxtest::widenWorldAccess(device.object, 0x1201BF);
  ExInitializeFastMutex(&device.fcbLock);
  KeInitializeSpinLock(&device.statsLock);
  KeInitializeEvent(&device.gate, NotificationEvent, TRUE);
  RtlInitUnicodeString(&link, u"\\DosDevices\\HvxMemFs");
  s = IoCreateSymbolicLink(&link, &name);
  if (!NT_SUCCESS(s)) return s;
  fastIo.SizeOfFastIoDispatch = sizeof fastIo;
  fastIo.FastIoCheckIfPossible = checkIfPossible;
  fastIo.FastIoRead = FsRtlCopyRead;
  fastIo.FastIoWrite = FsRtlCopyWrite;
  callbacks.AcquireForLazyWrite = acquireForLazyWrite;
  callbacks.ReleaseFromLazyWrite = releaseFromLazyWrite;
  callbacks.AcquireForReadAhead = acquireForReadAhead;
  callbacks.ReleaseFromReadAhead = releaseFromReadAhead;
  driver->FastIoDispatch = &fastIo;
  driver->MajorFunction[IRP_MJ_CREATE] = onCreate;
  driver->MajorFunction[IRP_MJ_CLEANUP] = onCleanup;
  driver->MajorFunction[IRP_MJ_CLOSE] = onClose;
  driver->MajorFunction[IRP_MJ_READ] = onRead;
  driver->MajorFunction[IRP_MJ_WRITE] = onWrite;
  driver->MajorFunction[IRP_MJ_QUERY_INFORMATION] = onQueryInformation;
  driver->MajorFunction[IRP_MJ_SET_INFORMATION] = onSetInformation;
  driver->MajorFunction[IRP_MJ_FLUSH_BUFFERS] = onFlush;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = onDeviceControl;
  driver->DriverUnload = unload;
  return STATUS_SUCCESS;
}
