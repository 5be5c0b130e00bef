// A small driver for the kernel's tests: an in-memory file on "\Device\HvxTest" (its link
// "\DosDevices\HvxTest"), controls that echo, pend, wait, lock a caller's buffer and map it
// into another caller, a second device that keeps its default security, and two UNC
// provider devices with different prefixes.
#include <cstring>

#include <hvxntos.h>

#include "testdriver.h"
#include "widenaccess.h"

namespace {

struct Extension {
  ULONG number;  // 0 the main device, 1 the locked device, 2 and 3 the UNC providers
  UCHAR data[4096];
  ULONG size;
  LIST_ENTRY pending;
  KSPIN_LOCK pendingLock;
  KEVENT release;
  PMDL registered;
  PVOID mapping;
  LONG creates, cleanups, closes, cancels, locks;
  UCHAR queryPathSid[68];
  ULONG queryPathSidLength;
  ULONG lastSetClass;
  WCHAR lastSetName[128];
  USHORT lastSetNameLength;
  HANDLE unc;
};

PDEVICE_OBJECT devices[4];

Extension* ext(PDEVICE_OBJECT d) { return static_cast<Extension*>(d->DeviceExtension); }

NTSTATUS complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

VOID cancelPending(PDEVICE_OBJECT device, PIRP irp) {
  Extension* e = ext(device);
  RemoveEntryList(&irp->Tail.Overlay.ListEntry);
  IoReleaseCancelSpinLock(irp->CancelIrql);
  InterlockedIncrement(&e->cancels);
  complete(irp, STATUS_CANCELLED, 0);
}

NTSTATUS onCreate(PDEVICE_OBJECT device, PIRP irp) {
  InterlockedIncrement(&ext(device)->creates);
  return complete(irp, STATUS_SUCCESS, FILE_OPENED);
}

NTSTATUS onCleanup(PDEVICE_OBJECT device, PIRP irp) {
  InterlockedIncrement(&ext(device)->cleanups);
  return complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS onClose(PDEVICE_OBJECT device, PIRP irp) {
  InterlockedIncrement(&ext(device)->closes);
  return complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS onReadWrite(PDEVICE_OBJECT device, PIRP irp) {
  Extension* e = ext(device);
  PIO_STACK_LOCATION s = IoGetCurrentIrpStackLocation(irp);
  bool reading = s->MajorFunction == IRP_MJ_READ;
  LONGLONG offset = s->Parameters.Read.ByteOffset.QuadPart;
  ULONG length = s->Parameters.Read.Length;
  if (offset < 0 || offset > static_cast<LONGLONG>(sizeof e->data)) return complete(irp, STATUS_INVALID_PARAMETER, 0);
  ULONG room = static_cast<ULONG>(sizeof e->data - offset);
  if (reading) {
    if (offset >= e->size) return complete(irp, STATUS_END_OF_FILE, 0);
    ULONG n = length < e->size - offset ? length : static_cast<ULONG>(e->size - offset);
    std::memcpy(irp->UserBuffer, e->data + offset, n);
    length = n;
  } else {
    if (length > room) length = room;
    std::memcpy(e->data + offset, irp->UserBuffer, length);
    if (offset + length > e->size) e->size = static_cast<ULONG>(offset + length);
  }
  if (s->FileObject->Flags & FO_SYNCHRONOUS_IO) s->FileObject->CurrentByteOffset.QuadPart = offset + length;
  return complete(irp, STATUS_SUCCESS, length);
}

// The user SID of the calling thread (its impersonation token, else its process's), into buffer.
ULONG callerSid(UCHAR* buffer, ULONG room) {
  SECURITY_SUBJECT_CONTEXT subject;
  SeCaptureSubjectContext(&subject);
  PVOID info = nullptr;
  NTSTATUS q = SeQueryInformationToken(SeQuerySubjectContextToken(&subject), TokenUser, &info);
  SeReleaseSubjectContext(&subject);
  if (!NT_SUCCESS(q)) return 0;
  PSID sid = static_cast<TOKEN_USER*>(info)->User.Sid;
  ULONG n = RtlLengthSid(sid);
  if (n <= room) std::memcpy(buffer, sid, n);
  ExFreePool(info);
  return n <= room ? n : 0;
}

NTSTATUS queryPath(Extension* e, PIRP irp) {
  PIO_STACK_LOCATION s = IoGetCurrentIrpStackLocation(irp);
  e->queryPathSidLength = callerSid(e->queryPathSid, sizeof e->queryPathSid);
  auto* q = static_cast<QUERY_PATH_REQUEST*>(s->Parameters.DeviceIoControl.Type3InputBuffer);
  auto* r = static_cast<QUERY_PATH_RESPONSE*>(irp->UserBuffer);
  const char16_t* prefix = e->number == 2 ? hvxtest::kShortPrefix : hvxtest::kLongPrefix;
  ULONG n = 0;
  while (prefix[n]) ++n;
  ULONG have = q->PathNameLength / 2;
  bool match = have >= n && (have == n || q->FilePathName[n] == u'\\');
  for (ULONG i = 0; match && i < n; ++i) match = RtlUpcaseUnicodeChar(q->FilePathName[i]) == prefix[i];
  if (!match) return complete(irp, STATUS_BAD_NETWORK_NAME, 0);
  r->LengthAccepted = n * 2;
  return complete(irp, STATUS_SUCCESS, sizeof *r);
}

NTSTATUS onDeviceControl(PDEVICE_OBJECT device, PIRP irp) {
  Extension* e = ext(device);
  PIO_STACK_LOCATION s = IoGetCurrentIrpStackLocation(irp);
  ULONG code = s->Parameters.DeviceIoControl.IoControlCode;
  ULONG in = s->Parameters.DeviceIoControl.InputBufferLength;
  ULONG out = s->Parameters.DeviceIoControl.OutputBufferLength;
  auto* system = static_cast<UCHAR*>(irp->AssociatedIrp.SystemBuffer);
  switch (code) {
    case IOCTL_REDIR_QUERY_PATH: return queryPath(e, irp);
    case hvxtest::IOCTL_TEST_ECHO: {
      ULONG n = in < out ? in : out;
      return complete(irp, STATUS_SUCCESS, n);
    }
    case hvxtest::IOCTL_TEST_PEND: {
      KIRQL irql;
      IoAcquireCancelSpinLock(&irql);
      IoMarkIrpPending(irp);
      InsertTailList(&e->pending, &irp->Tail.Overlay.ListEntry);
      IoSetCancelRoutine(irp, cancelPending);
      IoReleaseCancelSpinLock(irql);
      return STATUS_PENDING;
    }
    case hvxtest::IOCTL_TEST_RELEASE: {
      ULONG released = 0;
      for (;;) {
        KIRQL irql;
        IoAcquireCancelSpinLock(&irql);
        if (IsListEmpty(&e->pending)) {
          IoReleaseCancelSpinLock(irql);
          break;
        }
        PIRP p = CONTAINING_RECORD(RemoveHeadList(&e->pending), IRP, Tail.Overlay.ListEntry);
        IoSetCancelRoutine(p, nullptr);
        IoReleaseCancelSpinLock(irql);
        complete(p, STATUS_SUCCESS, 0);
        ++released;
      }
      KeSetEvent(&e->release, 0, FALSE);
      if (out >= 4) std::memcpy(system, &released, 4);
      return complete(irp, STATUS_SUCCESS, out >= 4 ? 4 : 0);
    }
    case hvxtest::IOCTL_TEST_WAIT: {
      NTSTATUS w = KeWaitForSingleObject(&e->release, Executive, UserMode, FALSE, nullptr);
      return complete(irp, w, 0);
    }
    case hvxtest::IOCTL_TEST_REGISTER: {
      if (in < 8 || e->registered) return complete(irp, STATUS_INVALID_PARAMETER, 0);
      ULONG request[2];
      try {
        ProbeForRead(s->Parameters.DeviceIoControl.Type3InputBuffer, 8, 4);
        std::memcpy(request, s->Parameters.DeviceIoControl.Type3InputBuffer, 8);
      } catch (const hvx::ntos::NtStatusError& x) {
        return complete(irp, x.status(), 0);
      }
      PMDL mdl =
          IoAllocateMdl(reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(request[0])), request[1], FALSE, FALSE, nullptr);
      if (!mdl) return complete(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
      try {
        MmProbeAndLockPages(mdl, irp->RequestorMode, IoModifyAccess);
      } catch (const hvx::ntos::NtStatusError& x) {
        IoFreeMdl(mdl);
        return complete(irp, x.status(), 0);
      }
      e->registered = mdl;
      return complete(irp, STATUS_SUCCESS, 0);
    }
    case hvxtest::IOCTL_TEST_UNREGISTER: {
      if (!e->registered) return complete(irp, STATUS_INVALID_PARAMETER, 0);
      MmUnlockPages(e->registered);
      IoFreeMdl(e->registered);
      e->registered = nullptr;
      return complete(irp, STATUS_SUCCESS, 0);
    }
    case hvxtest::IOCTL_TEST_POKE: {
      if (!e->registered) return complete(irp, STATUS_INVALID_DEVICE_STATE, 0);
      auto* target = static_cast<UCHAR*>(MmGetSystemAddressForMdlSafe(e->registered, NormalPagePriority));
      ULONG n = in < MmGetMdlByteCount(e->registered) ? in : MmGetMdlByteCount(e->registered);
      std::memcpy(target, system, n);
      return complete(irp, STATUS_SUCCESS, 0);
    }
    case hvxtest::IOCTL_TEST_MAP: {
      if (!e->registered || e->mapping || out < 4) return complete(irp, STATUS_INVALID_DEVICE_STATE, 0);
      e->mapping = MmMapLockedPagesSpecifyCache(e->registered, UserMode, MmCached, nullptr, FALSE, NormalPagePriority);
      if (!e->mapping) return complete(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
      ULONG a = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(e->mapping));
      std::memcpy(system, &a, 4);
      return complete(irp, STATUS_SUCCESS, 4);
    }
    case hvxtest::IOCTL_TEST_UNMAP: {
      if (!e->mapping) return complete(irp, STATUS_INVALID_DEVICE_STATE, 0);
      MmUnmapLockedPages(e->mapping, e->registered);
      e->mapping = nullptr;
      return complete(irp, STATUS_SUCCESS, 0);
    }
    case hvxtest::IOCTL_TEST_QUERY_SID: {
      ULONG n = callerSid(system, out);
      return complete(irp, n ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL, n);
    }
    case hvxtest::IOCTL_TEST_QUERY_PATH_SID: {
      // The providers keep theirs on their own devices: device 3's is the one asked last for "\TESTSYS\DEEP".
      Extension* provider = ext(devices[3]);
      ULONG n = provider->queryPathSidLength;
      if (out < n) return complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      std::memcpy(system, provider->queryPathSid, n);
      return complete(irp, STATUS_SUCCESS, n);
    }
    case hvxtest::IOCTL_TEST_WHOAMI: {
      PFILE_OBJECT f = s->FileObject;
      ULONG n = 4 + f->FileName.Length;
      if (out < n) return complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      std::memcpy(system, &e->number, 4);
      if (f->FileName.Length) std::memcpy(system + 4, f->FileName.Buffer, f->FileName.Length);
      return complete(irp, STATUS_SUCCESS, n);
    }
    case hvxtest::IOCTL_TEST_NEITHER_ECHO: {
      PVOID input = s->Parameters.DeviceIoControl.Type3InputBuffer;
      ULONG n = in < out ? in : out;
      try {
        ProbeForRead(input, n, 1);
        ProbeForWrite(irp->UserBuffer, n, 1);
        std::memcpy(irp->UserBuffer, input, n);
      } catch (const hvx::ntos::NtStatusError& x) {
        return complete(irp, x.status(), 0);
      }
      return complete(irp, STATUS_SUCCESS, n);
    }
    case hvxtest::IOCTL_TEST_COUNTS: {
      if (out < 16) return complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      // The counters are bumped with interlocked calls on other threads; read them the same way.
      auto read = [](LONG volatile* v) { return InterlockedCompareExchange(v, 0, 0); };
      LONG counts[5] = {read(&e->creates), read(&e->cleanups), read(&e->closes), read(&e->cancels), read(&e->locks)};
      ULONG n = out >= 20 ? 20 : 16;
      std::memcpy(system, counts, n);
      return complete(irp, STATUS_SUCCESS, n);
    }
    case hvxtest::IOCTL_TEST_LAST_SET: {
      ULONG n = 4 + e->lastSetNameLength;
      if (out < n) return complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      std::memcpy(system, &e->lastSetClass, 4);
      std::memcpy(system + 4, e->lastSetName, e->lastSetNameLength);
      return complete(irp, STATUS_SUCCESS, n);
    }
    default: return complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
}

void put64(UCHAR* p, ULONG at, ULONGLONG v) { std::memcpy(p + at, &v, 8); }
void put32(UCHAR* p, ULONG at, ULONG v) { std::memcpy(p + at, &v, 4); }

NTSTATUS onQueryInformation(PDEVICE_OBJECT device, PIRP irp) {
  Extension* e = ext(device);
  PIO_STACK_LOCATION s = IoGetCurrentIrpStackLocation(irp);
  auto* b = static_cast<UCHAR*>(irp->AssociatedIrp.SystemBuffer);
  ULONG length = s->Parameters.QueryFile.Length;
  if (s->Parameters.QueryFile.FileInformationClass == FileBasicInformation && length >= 40) {
    std::memset(b, 0, 40);
    for (ULONG i = 0; i < 4; ++i) put64(b, 8 * i, 0x01D0000000000000ull + i);
    put32(b, 32, FILE_ATTRIBUTE_ARCHIVE);
    return complete(irp, STATUS_SUCCESS, 40);
  }
  if (s->Parameters.QueryFile.FileInformationClass == FileStandardInformation && length >= 24) {
    std::memset(b, 0, 24);
    put64(b, 0, 4096);
    put64(b, 8, e->size);
    put32(b, 16, 1);
    return complete(irp, STATUS_SUCCESS, 24);
  }
  return complete(irp, STATUS_INVALID_PARAMETER, 0);
}

NTSTATUS onSetInformation(PDEVICE_OBJECT device, PIRP irp) {
  Extension* e = ext(device);
  PIO_STACK_LOCATION s = IoGetCurrentIrpStackLocation(irp);
  auto* b = static_cast<UCHAR*>(irp->AssociatedIrp.SystemBuffer);
  ULONG length = s->Parameters.SetFile.Length;
  e->lastSetClass = s->Parameters.SetFile.FileInformationClass;
  const WCHAR* name = s->FileObject->FileName.Buffer;
  ULONG bytes = s->FileObject->FileName.Length;
  if (e->lastSetClass == FileRenameInformation && length >= 12) {  // the 32-bit record: name at 12
    ULONG n;
    std::memcpy(&n, b + 8, 4);
    if (n > length - 12) return complete(irp, STATUS_INVALID_PARAMETER, 0);
    name = reinterpret_cast<const WCHAR*>(b + 12);
    bytes = n;
  }
  if (bytes > sizeof e->lastSetName) bytes = sizeof e->lastSetName;
  if (bytes) std::memcpy(e->lastSetName, name, bytes);
  e->lastSetNameLength = static_cast<USHORT>(bytes);
  return complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS onQueryVolume(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION s = IoGetCurrentIrpStackLocation(irp);
  auto* b = static_cast<UCHAR*>(irp->AssociatedIrp.SystemBuffer);
  ULONG length = s->Parameters.QueryVolume.Length;
  auto text = [&](ULONG at, const char16_t* t) {
    ULONG n = 0;
    for (; t[n]; ++n) std::memcpy(b + at + 2 * n, &t[n], 2);
    return 2 * n;
  };
  switch (s->Parameters.QueryVolume.FsInformationClass) {
    case FileFsVolumeInformation:
      if (length < 32) break;
      std::memset(b, 0, 18);
      put32(b, 8, 0x1234ABCD);
      put32(b, 12, text(18, u"TESTVOL"));
      return complete(irp, STATUS_SUCCESS, 18 + 14);
    case FileFsSizeInformation:
      if (length < 24) break;
      put64(b, 0, 1000);
      put64(b, 8, 400);
      put32(b, 16, 8);
      put32(b, 20, 512);
      return complete(irp, STATUS_SUCCESS, 24);
    case FileFsAttributeInformation:
      if (length < 26) break;
      put32(b, 0, 6);
      put32(b, 4, 255);
      put32(b, 8, text(12, u"HVXTEST"));
      return complete(irp, STATUS_SUCCESS, 26);
    default: break;
  }
  return complete(irp, STATUS_INVALID_PARAMETER, 0);
}

// Two entries, "alpha.txt" and "beta.dat", as FILE_BOTH_DIR_INFORMATION; "*.txt" keeps the first.
NTSTATUS onDirectory(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION s = IoGetCurrentIrpStackLocation(irp);
  if (s->MinorFunction != IRP_MN_QUERY_DIRECTORY) return complete(irp, STATUS_NOT_SUPPORTED, 0);
  PFILE_OBJECT f = s->FileObject;
  if (s->Flags & SL_RESTART_SCAN) f->FsContext2 = nullptr;
  if (f->FsContext2) return complete(irp, STATUS_NO_MORE_FILES, 0);
  f->FsContext2 = f;
  PUNICODE_STRING pattern = s->Parameters.QueryDirectory.FileName;
  bool onlyText = pattern && pattern->Length == 10 && pattern->Buffer[1] == u'.' && pattern->Buffer[2] == u't';
  const char16_t* names[2] = {u"alpha.txt", u"beta.dat"};
  auto* b = static_cast<UCHAR*>(irp->UserBuffer);
  ULONG at = 0, previous = 0, room = s->Parameters.QueryDirectory.Length;
  for (ULONG i = 0; i < (onlyText ? 1u : 2u); ++i) {
    ULONG n = 0;
    while (names[i][n]) ++n;
    ULONG size = (94 + 2 * n + 7) & ~7u;
    if (at + size > room) break;
    std::memset(b + at, 0, size);
    if (i) put32(b, previous, at - previous);
    put64(b, at + 40, 10 * (i + 1));
    put32(b, at + 56, FILE_ATTRIBUTE_ARCHIVE);
    put32(b, at + 60, 2 * n);
    std::memcpy(b + at + 94, names[i], 2 * n);
    previous = at;
    at += size;
  }
  return complete(irp, at ? STATUS_SUCCESS : STATUS_NO_MORE_FILES, at);
}

NTSTATUS onLockOrFlush(PDEVICE_OBJECT device, PIRP irp) {
  if (IoGetCurrentIrpStackLocation(irp)->MajorFunction == IRP_MJ_LOCK_CONTROL)
    InterlockedIncrement(&ext(device)->locks);
  return complete(irp, STATUS_SUCCESS, 0);
}

VOID unload(PDRIVER_OBJECT) {
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, u"\\DosDevices\\HvxTest");
  IoDeleteSymbolicLink(&link);
  for (auto*& d : devices) {
    if (!d) continue;
    if (ext(d)->unc) FsRtlDeregisterUncProvider(ext(d)->unc);
    IoDeleteDevice(d);
    d = nullptr;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  const char16_t* names[4] = {u"\\Device\\HvxTest", u"\\Device\\HvxLocked", u"\\Device\\HvxUncShort",
                              u"\\Device\\HvxUncLong"};
  for (ULONG i = 0; i < 4; ++i) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, names[i]);
    NTSTATUS s = IoCreateDevice(driver, sizeof(Extension), &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &devices[i]);
    if (!NT_SUCCESS(s)) return s;
    Extension* e = ext(devices[i]);
    e->number = i;
    InitializeListHead(&e->pending);
    KeInitializeSpinLock(&e->pendingLock);
    KeInitializeEvent(&e->release, SynchronizationEvent, FALSE);
    if (i != 1) hvxtest::widenWorldAccess(devices[i], 0x12019F);
    if (i >= 2) FsRtlRegisterUncProvider(&e->unc, &name, FALSE);
  }
  UNICODE_STRING link, target;
  RtlInitUnicodeString(&link, u"\\DosDevices\\HvxTest");
  RtlInitUnicodeString(&target, u"\\Device\\HvxTest");
  NTSTATUS s = IoCreateSymbolicLink(&link, &target);
  if (!NT_SUCCESS(s)) return s;
  driver->MajorFunction[IRP_MJ_CREATE] = onCreate;
  driver->MajorFunction[IRP_MJ_CLEANUP] = onCleanup;
  driver->MajorFunction[IRP_MJ_CLOSE] = onClose;
  driver->MajorFunction[IRP_MJ_READ] = onReadWrite;
  driver->MajorFunction[IRP_MJ_WRITE] = onReadWrite;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = onDeviceControl;
  driver->MajorFunction[IRP_MJ_QUERY_INFORMATION] = onQueryInformation;
  driver->MajorFunction[IRP_MJ_SET_INFORMATION] = onSetInformation;
  driver->MajorFunction[IRP_MJ_QUERY_VOLUME_INFORMATION] = onQueryVolume;
  driver->MajorFunction[IRP_MJ_DIRECTORY_CONTROL] = onDirectory;
  driver->MajorFunction[IRP_MJ_LOCK_CONTROL] = onLockOrFlush;
  driver->MajorFunction[IRP_MJ_FLUSH_BUFFERS] = onLockOrFlush;
  driver->DriverUnload = unload;
  return STATUS_SUCCESS;
}
