// The system services the kernel process runs for its callers: NT's file calls with
// user-mode semantics (handles of the calling process, buffers in its arena), and the DOS
// device definitions behind DefineDosDevice and QueryDosDevice.
#include <cstring>

#include "internal.h"

namespace hvx::ntos::detail {
namespace {

constexpr ULONG kSystemBufferTag = 0x66754253;  // "SBuf"

// A caller buffer: its kernel address, or STATUS_ACCESS_VIOLATION when the range leaves the
// caller's arena. A zero length needs no buffer.
NTSTATUS callerBuffer(std::uint32_t address, std::uint32_t length, void** kernel) {
  *kernel = nullptr;
  if (length == 0) return STATUS_SUCCESS;
  *kernel = resolveUser(address, length);
  return *kernel ? STATUS_SUCCESS : STATUS_ACCESS_VIOLATION;
}

void* allocateSystemBuffer(PIRP irp, std::uint32_t length) {
  if (length == 0) return nullptr;
  void* b = ExAllocatePoolWithTag(NonPagedPool, length, kSystemBufferTag);
  if (!b) ExRaiseStatus(STATUS_INSUFFICIENT_RESOURCES);
  std::memset(b, 0, length);
  irp->AssociatedIrp.SystemBuffer = b;
  irp->Flags |= IRP_BUFFERED_IO | IRP_DEALLOCATE_BUFFER;
  return b;
}

// Describes a caller buffer by an MDL locked for the given operation.
void lockCallerBuffer(PIRP irp, void* kernel, std::uint32_t length, LOCK_OPERATION operation) {
  PMDL mdl = IoAllocateMdl(kernel, length, FALSE, FALSE, irp);
  if (!mdl) ExRaiseStatus(STATUS_INSUFFICIENT_RESOURCES);
  MmProbeAndLockPages(mdl, UserMode, operation);
}

// Places a transfer buffer the way the device asks for (buffered, direct or neither).
void placeTransfer(PIRP irp, PDEVICE_OBJECT device, void* kernel, std::uint32_t length, bool reading) {
  if (device->Flags & DO_BUFFERED_IO) {
    void* b = allocateSystemBuffer(irp, length);
    if (!reading && b) std::memcpy(b, kernel, length);
    if (reading) irp->Flags |= IRP_INPUT_OPERATION;
    irp->UserBuffer = kernel;
  } else if ((device->Flags & DO_DIRECT_IO) && length) {
    lockCallerBuffer(irp, kernel, length, reading ? IoWriteAccess : IoReadAccess);
  } else {
    irp->UserBuffer = kernel;
  }
}

void copyBufferedOut(PIRP irp, void* kernel, std::uint32_t length) {
  if (!(irp->Flags & IRP_INPUT_OPERATION) || !kernel || !irp->AssociatedIrp.SystemBuffer) return;
  if (NT_ERROR(irp->IoStatus.Status)) return;
  std::size_t n = irp->IoStatus.Information < length ? irp->IoStatus.Information : length;
  std::memcpy(kernel, irp->AssociatedIrp.SystemBuffer, n);
}

// The fast way of a cached synchronous file object: the driver's FastIoRead or FastIoWrite,
// tried before an IRP is built. False when the driver declines (the IRP way follows).
bool tryFastIo(PFILE_OBJECT file, bool reading, void* kernel, std::uint32_t length, const std::int64_t* offset,
               std::uint32_t key, IoResult* result) {
  if (!(file->Flags & FO_SYNCHRONOUS_IO) || !__atomic_load_n(&file->PrivateCacheMap, __ATOMIC_ACQUIRE) ||
      (file->Flags & FO_NO_INTERMEDIATE_BUFFERING))
    return false;
  PDEVICE_OBJECT device = IoGetRelatedDeviceObject(file);
  PFAST_IO_DISPATCH fast = device->DriverObject->FastIoDispatch;
  if (!fast) return false;
  LARGE_INTEGER at;
  at.QuadPart = offset ? *offset : file->CurrentByteOffset.QuadPart;
  IO_STATUS_BLOCK status{};
  BOOLEAN done = FALSE;
  try {
    if (reading && fast->FastIoRead) done = fast->FastIoRead(file, &at, length, TRUE, key, kernel, &status, device);
    if (!reading && fast->FastIoWrite) done = fast->FastIoWrite(file, &at, length, TRUE, key, kernel, &status, device);
  } catch (const NtStatusError&) {
    done = FALSE;
  }
  if (!done) return false;
  *result = {status.Status, static_cast<std::uint32_t>(status.Information)};
  return true;
}

IoResult transfer(bool reading, std::uint32_t handle, std::uint32_t buffer, std::uint32_t length,
                  const std::int64_t* offset, std::uint32_t key) {
  FileRef ref(asHandle(handle), reading ? FILE_READ_DATA : FILE_WRITE_DATA);
  if (!NT_SUCCESS(ref.status)) return {ref.status, 0};
  void* kernel;
  NTSTATUS s = callerBuffer(buffer, length, &kernel);
  if (!NT_SUCCESS(s)) return {s, 0};
  PFILE_OBJECT file = ref.file;
  if (!offset && !(file->Flags & FO_SYNCHRONOUS_IO)) return {STATUS_INVALID_PARAMETER, 0};
  IoResult fast;
  if (tryFastIo(file, reading, kernel, length, offset, key, &fast)) return fast;
  IoRequest r;
  r.major = reading ? IRP_MJ_READ : IRP_MJ_WRITE;
  r.irpFlags = reading ? IRP_READ_OPERATION : IRP_WRITE_OPERATION;
  if (file->Flags & FO_NO_INTERMEDIATE_BUFFERING) r.irpFlags |= IRP_NOCACHE;
  return ioFileRequest(
      file, r,
      [&](PIRP irp, PIO_STACK_LOCATION stack) {
        stack->Parameters.Read.Length = length;
        stack->Parameters.Read.Key = key;
        stack->Parameters.Read.ByteOffset.QuadPart = offset ? *offset : file->CurrentByteOffset.QuadPart;
        placeTransfer(irp, IoGetRelatedDeviceObject(file), kernel, length, reading);
        return STATUS_SUCCESS;
      },
      [&](PIRP irp) { copyBufferedOut(irp, kernel, length); });
}

// The fast way of a basic, standard or network-open query: the driver's fast-I/O entry for
// that class, tried before an IRP is built. False when there is none, the buffer is too
// small for the record, or the driver declines (the IRP way follows).
bool tryFastQuery(PFILE_OBJECT file, std::uint32_t infoClass, void* kernel, std::uint32_t length, IoResult* result) {
  PDEVICE_OBJECT device = IoGetRelatedDeviceObject(file);
  PFAST_IO_DISPATCH fast = device->DriverObject->FastIoDispatch;
  if (!fast) return false;
  // The record is made in an aligned place of our own and copied to the caller's buffer.
  union {
    FILE_BASIC_INFORMATION basic;
    FILE_STANDARD_INFORMATION standard;
    FILE_NETWORK_OPEN_INFORMATION networkOpen;
  } record{};
  std::uint32_t size = 0;
  IO_STATUS_BLOCK status{};
  BOOLEAN done = FALSE;
  try {
    if (infoClass == FileBasicInformation && fast->FastIoQueryBasicInfo) {
      size = sizeof record.basic;
      if (length >= size) done = fast->FastIoQueryBasicInfo(file, TRUE, &record.basic, &status, device);
    } else if (infoClass == FileStandardInformation && fast->FastIoQueryStandardInfo) {
      size = sizeof record.standard;
      if (length >= size) done = fast->FastIoQueryStandardInfo(file, TRUE, &record.standard, &status, device);
    } else if (infoClass == FileNetworkOpenInformation && fast->FastIoQueryNetworkOpenInfo) {
      size = sizeof record.networkOpen;
      if (length >= size) done = fast->FastIoQueryNetworkOpenInfo(file, TRUE, &record.networkOpen, &status, device);
    }
  } catch (const NtStatusError&) {
    done = FALSE;
  }
  if (done && NT_SUCCESS(status.Status)) std::memcpy(kernel, &record, size);
  if (!done) return false;
  *result = {status.Status, static_cast<std::uint32_t>(status.Information)};
  return true;
}

// Query and set calls that go through a system buffer.
IoResult bufferedInformation(std::uint32_t handle, ACCESS_MASK access, UCHAR major, bool query, std::uint32_t infoClass,
                             std::uint32_t buffer, std::uint32_t length) {
  FileRef ref(asHandle(handle), access);
  if (!NT_SUCCESS(ref.status)) return {ref.status, 0};
  void* kernel;
  NTSTATUS s = callerBuffer(buffer, length, &kernel);
  if (!NT_SUCCESS(s)) return {s, 0};
  // The position of a synchronous file object is the I/O manager's own.
  if (major != IRP_MJ_QUERY_VOLUME_INFORMATION && infoClass == FilePositionInformation &&
      (ref.file->Flags & FO_SYNCHRONOUS_IO)) {
    if (length < sizeof(LARGE_INTEGER)) return {STATUS_INFO_LENGTH_MISMATCH, 0};
    if (query) {
      std::memcpy(kernel, &ref.file->CurrentByteOffset, sizeof(LARGE_INTEGER));
      return {STATUS_SUCCESS, sizeof(LARGE_INTEGER)};
    }
    LARGE_INTEGER at;
    std::memcpy(&at, kernel, sizeof at);
    if (at.QuadPart < 0) return {STATUS_INVALID_PARAMETER, 0};
    ref.file->CurrentByteOffset = at;
    return {STATUS_SUCCESS, 0};
  }
  IoResult fast;
  if (query && major == IRP_MJ_QUERY_INFORMATION && tryFastQuery(ref.file, infoClass, kernel, length, &fast))
    return fast;
  IoRequest r;
  r.major = major;
  r.irpFlags = IRP_SYNCHRONOUS_API;
  return ioFileRequest(
      ref.file, r,
      [&](PIRP irp, PIO_STACK_LOCATION stack) {
        void* b = allocateSystemBuffer(irp, length);
        if (query) {
          irp->Flags |= IRP_INPUT_OPERATION;
        } else if (b) {
          std::memcpy(b, kernel, length);
        }
        if (major == IRP_MJ_QUERY_VOLUME_INFORMATION) {
          stack->Parameters.QueryVolume.Length = length;
          stack->Parameters.QueryVolume.FsInformationClass = static_cast<FS_INFORMATION_CLASS>(infoClass);
        } else if (query) {
          stack->Parameters.QueryFile.Length = length;
          stack->Parameters.QueryFile.FileInformationClass = static_cast<FILE_INFORMATION_CLASS>(infoClass);
        } else {
          stack->Parameters.SetFile.Length = length;
          stack->Parameters.SetFile.FileInformationClass = static_cast<FILE_INFORMATION_CLASS>(infoClass);
        }
        return STATUS_SUCCESS;
      },
      [&](PIRP irp) { copyBufferedOut(irp, kernel, length); });
}

void deleteDosLink(void* body) { static_cast<ObSymbolicLink*>(body)->~ObSymbolicLink(); }

bool validDosName(std::u16string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char16_t c : name)
    if (c == u'\\' || c == u'/' || c == 0) return false;
  return true;
}

}  // namespace
}  // namespace hvx::ntos::detail

using namespace hvx::ntos::detail;

namespace hvx::ntos {

IoResult sysCreateFile(std::u16string_view ntPath, ACCESS_MASK access, ULONG attributes, ULONG share, ULONG disposition,
                       ULONG options, std::uint64_t allocationSize, std::uint32_t* handle) {
  *handle = 0;
  PFILE_OBJECT file = nullptr;
  ULONG action = 0;
  NTSTATUS s = ioCreate(ntPath, nullptr, access, attributes, share, disposition, options, allocationSize, UserMode,
                        OBJ_CASE_INSENSITIVE, &file, &action);
  if (!NT_SUCCESS(s)) return {s, action};
  PEPROCESS p = currentUserProcess();
  HANDLE h = nullptr;
  NTSTATUS hs = p ? obInsertHandle(p, file, reinterpret_cast<KFile*>(file)->granted, &h) : STATUS_INVALID_HANDLE;
  if (!NT_SUCCESS(hs)) {
    ObDereferenceObject(file);  // CLEANUP and CLOSE follow
    return {hs, 0};
  }
  *handle = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h));
  return {s, action};
}

IoResult sysClose(std::uint32_t handle) {
  PEPROCESS p = currentUserProcess();
  if (!p) return {STATUS_INVALID_HANDLE, 0};
  return {obCloseHandle(p, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle))), 0};
}

IoResult sysRead(std::uint32_t handle, std::uint32_t buffer, std::uint32_t length, const std::int64_t* offset,
                 std::uint32_t key) {
  return transfer(true, handle, buffer, length, offset, key);
}

IoResult sysWrite(std::uint32_t handle, std::uint32_t buffer, std::uint32_t length, const std::int64_t* offset,
                  std::uint32_t key) {
  return transfer(false, handle, buffer, length, offset, key);
}

IoResult sysDeviceControl(std::uint32_t handle, bool fileSystemControl, std::uint32_t code, std::uint32_t input,
                          std::uint32_t inputLength, std::uint32_t output, std::uint32_t outputLength) {
  ACCESS_MASK need = 0;
  if ((code >> 14) & FILE_READ_ACCESS) need |= FILE_READ_DATA;
  if ((code >> 14) & FILE_WRITE_ACCESS) need |= FILE_WRITE_DATA;
  FileRef ref(asHandle(handle), need);
  if (!NT_SUCCESS(ref.status)) return {ref.status, 0};
  void* in;
  void* out;
  NTSTATUS s = callerBuffer(input, inputLength, &in);
  if (NT_SUCCESS(s)) s = callerBuffer(output, outputLength, &out);
  if (!NT_SUCCESS(s)) return {s, 0};
  ULONG method = METHOD_FROM_CTL_CODE(code);
  IoRequest r;
  r.major = fileSystemControl ? IRP_MJ_FILE_SYSTEM_CONTROL : IRP_MJ_DEVICE_CONTROL;
  r.minor = fileSystemControl ? IRP_MN_USER_FS_REQUEST : 0;
  return ioFileRequest(
      ref.file, r,
      [&](PIRP irp, PIO_STACK_LOCATION stack) {
        fillControl(stack, code, inputLength, outputLength, in);
        if (method == METHOD_NEITHER) {
          irp->UserBuffer = out;
          return STATUS_SUCCESS;
        }
        std::uint32_t size = method == METHOD_BUFFERED && outputLength > inputLength ? outputLength : inputLength;
        void* b = allocateSystemBuffer(irp, size);
        if (b && inputLength) std::memcpy(b, in, inputLength);
        if (method == METHOD_BUFFERED) {
          if (outputLength) irp->Flags |= IRP_INPUT_OPERATION;
          irp->UserBuffer = out;
        } else if (outputLength) {
          lockCallerBuffer(irp, out, outputLength, method == METHOD_OUT_DIRECT ? IoWriteAccess : IoReadAccess);
        }
        return STATUS_SUCCESS;
      },
      [&](PIRP irp) {
        if (method == METHOD_BUFFERED) copyBufferedOut(irp, out, outputLength);
      });
}

IoResult sysQueryInformation(std::uint32_t handle, std::uint32_t infoClass, std::uint32_t buffer,
                             std::uint32_t length) {
  return bufferedInformation(handle, 0, IRP_MJ_QUERY_INFORMATION, true, infoClass, buffer, length);
}

IoResult sysSetInformation(std::uint32_t handle, std::uint32_t infoClass, std::uint32_t buffer, std::uint32_t length) {
  ACCESS_MASK need = infoClass == FileDispositionInformation ? DELETE
                     : infoClass == FileRenameInformation    ? DELETE
                     : infoClass == FileBasicInformation     ? FILE_WRITE_ATTRIBUTES
                     : infoClass == FilePositionInformation  ? 0
                                                             : FILE_WRITE_DATA;
  return bufferedInformation(handle, need, IRP_MJ_SET_INFORMATION, false, infoClass, buffer, length);
}

IoResult sysQueryVolume(std::uint32_t handle, std::uint32_t infoClass, std::uint32_t buffer, std::uint32_t length) {
  return bufferedInformation(handle, 0, IRP_MJ_QUERY_VOLUME_INFORMATION, true, infoClass, buffer, length);
}

IoResult sysQueryDirectory(std::uint32_t handle, std::uint32_t infoClass, std::uint32_t buffer, std::uint32_t length,
                           std::u16string_view pattern, std::uint8_t flags, std::uint32_t fileIndex) {
  FileRef ref(asHandle(handle), FILE_LIST_DIRECTORY);
  if (!NT_SUCCESS(ref.status)) return {ref.status, 0};
  void* kernel;
  NTSTATUS s = callerBuffer(buffer, length, &kernel);
  if (!NT_SUCCESS(s)) return {s, 0};
  std::u16string name(pattern);
  UNICODE_STRING u{static_cast<USHORT>(name.size() * 2), static_cast<USHORT>(name.size() * 2), name.data()};
  IoRequest r;
  r.major = IRP_MJ_DIRECTORY_CONTROL;
  r.minor = IRP_MN_QUERY_DIRECTORY;
  r.flags = flags & (SL_RESTART_SCAN | SL_RETURN_SINGLE_ENTRY | SL_INDEX_SPECIFIED);
  r.irpFlags = IRP_SYNCHRONOUS_API;
  return ioFileRequest(
      ref.file, r,
      [&](PIRP irp, PIO_STACK_LOCATION stack) {
        stack->Parameters.QueryDirectory.Length = length;
        stack->Parameters.QueryDirectory.FileName = name.empty() ? nullptr : &u;
        stack->Parameters.QueryDirectory.FileInformationClass = static_cast<FILE_INFORMATION_CLASS>(infoClass);
        stack->Parameters.QueryDirectory.FileIndex = fileIndex;
        placeTransfer(irp, IoGetRelatedDeviceObject(ref.file), kernel, length, true);
        return STATUS_SUCCESS;
      },
      [&](PIRP irp) { copyBufferedOut(irp, kernel, length); });
}

IoResult sysLock(std::uint32_t handle, std::uint8_t minor, std::uint8_t flags, std::uint64_t offset,
                 std::uint64_t length, std::uint32_t key) {
  if (minor < IRP_MN_LOCK || minor > IRP_MN_UNLOCK_ALL_BY_KEY) return {STATUS_INVALID_PARAMETER, 0};
  FileRef ref(asHandle(handle), 0);
  if (!NT_SUCCESS(ref.status)) return {ref.status, 0};
  LARGE_INTEGER len;
  len.QuadPart = static_cast<LONGLONG>(length);
  IoRequest r;
  r.major = IRP_MJ_LOCK_CONTROL;
  r.minor = minor;
  r.flags = flags & (SL_FAIL_IMMEDIATELY | SL_EXCLUSIVE_LOCK);
  return ioFileRequest(ref.file, r, [&](PIRP, PIO_STACK_LOCATION stack) {
    stack->Parameters.LockControl.Length = &len;
    stack->Parameters.LockControl.Key = key;
    stack->Parameters.LockControl.ByteOffset.QuadPart = static_cast<LONGLONG>(offset);
    return STATUS_SUCCESS;
  });
}

IoResult sysFlush(std::uint32_t handle) {
  FileRef ref(asHandle(handle), 0);
  if (!NT_SUCCESS(ref.status)) return {ref.status, 0};
  IoRequest r;
  r.major = IRP_MJ_FLUSH_BUFFERS;
  r.irpFlags = IRP_SYNCHRONOUS_API;
  return ioFileRequest(ref.file, r, [](PIRP, PIO_STACK_LOCATION) { return STATUS_SUCCESS; });
}

NTSTATUS sysDefineDosDevice(std::uint32_t flags, std::u16string_view name, std::u16string_view target) {
  constexpr std::uint32_t kRaw = 1, kRemove = 2, kExact = 4;
  if (!validDosName(name) || (flags & ~(kRaw | kRemove | kExact))) return STATUS_OBJECT_NAME_INVALID;
  std::u16string full = u"\\??\\" + std::u16string(name);
  std::u16string t(target);
  if (!(flags & kRaw) && !t.empty()) t = u"\\??\\" + t;
  std::lock_guard<std::recursive_mutex> g(namespaceLock());
  void* dir = nullptr;
  std::u16string leaf;
  NTSTATUS s = obLookupParent(full, &dir, &leaf);
  if (!NT_SUCCESS(s)) return s;
  auto& entries = static_cast<ObDirectory*>(dir)->entries;
  auto it = entries.find(upcase(leaf));
  void* existing = it == entries.end() ? nullptr : it->second;
  // Names the kernel and its drivers made (devices' links) are not the callers' to change.
  if (existing && (obHeader(existing)->permanent || !obIsType(existing, ObType::SymbolicLink)))
    return STATUS_ACCESS_DENIED;
  auto* link = static_cast<ObSymbolicLink*>(existing);
  if (flags & kRemove) {
    if (!link) return STATUS_OBJECT_NAME_NOT_FOUND;
    if (t.empty() && !(flags & kExact)) {
      link->targets.pop_back();
    } else {
      auto at = link->targets.end();
      for (auto i = link->targets.begin(); i != link->targets.end(); ++i)
        if ((flags & kExact) ? *i == t : upcase(*i) == upcase(t)) at = i;
      if (at == link->targets.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
      link->targets.erase(at);
    }
    if (link->targets.empty()) obRemoveName(link);
    return STATUS_SUCCESS;
  }
  if (t.empty() || t.size() > 1024) return STATUS_OBJECT_NAME_INVALID;
  if (link) {
    link->targets.push_back(t);
    return STATUS_SUCCESS;
  }
  auto* made = new (obAllocate(ObType::SymbolicLink, sizeof(ObSymbolicLink), deleteDosLink)) ObSymbolicLink;
  made->targets.push_back(t);
  s = obInsertNamed(full, made, false);
  ObDereferenceObject(made);
  return s;
}

NTSTATUS sysQueryDosDevice(std::u16string_view name, std::u16string* multiString) {
  multiString->clear();
  std::lock_guard<std::recursive_mutex> g(namespaceLock());
  void* object = nullptr;
  std::u16string leaf;
  NTSTATUS s = obLookupParent(u"\\??\\x", &object, &leaf);
  if (!NT_SUCCESS(s)) return s;
  auto& entries = static_cast<ObDirectory*>(object)->entries;
  if (name.empty()) {
    for (auto& [key, body] : entries) {
      *multiString += obHeader(body)->name;
      multiString->push_back(0);
    }
  } else {
    auto it = entries.find(upcase(name));
    if (it == entries.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
    if (obIsType(it->second, ObType::SymbolicLink)) {
      auto& targets = static_cast<ObSymbolicLink*>(it->second)->targets;
      for (auto i = targets.rbegin(); i != targets.rend(); ++i) {
        *multiString += *i;
        multiString->push_back(0);
      }
    } else {
      multiString->push_back(0);
    }
  }
  multiString->push_back(0);
  return STATUS_SUCCESS;
}

}  // namespace hvx::ntos
