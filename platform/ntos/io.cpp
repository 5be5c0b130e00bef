// The I/O manager: device objects and their default security, symbolic links, file objects
// with CLEANUP and CLOSE, the create road (lookup, access check, CREATE IRP, reparse), and
// the builder of file requests.
#include <cstring>

#include "internal.h"

namespace hvx::ntos::detail {

std::atomic<std::uint32_t> liveFiles{0};

namespace {

constexpr int kMaxReparse = 16;
constexpr std::size_t kMaxNameCharacters = 32767;
constexpr ULONG kDeviceTag = 0x20766544;  // "Dev "

void deleteDevice(void* body) {
  auto* d = static_cast<PDEVICE_OBJECT>(body);
  if (d->SecurityDescriptor) ExFreePoolWithTag(d->SecurityDescriptor, kDeviceTag);
}

void deleteLink(void* body) { static_cast<ObSymbolicLink*>(body)->~ObSymbolicLink(); }

// The default descriptor of a device: Everyone may traverse and read attributes, the
// system and administrators everything.
PSECURITY_DESCRIPTOR defaultDeviceSecurity() {
  PSID world = SeExports->SeWorldSid, system = SeExports->SeLocalSystemSid, admins = SeExports->SeAliasAdminsSid;
  ULONG aclSize = sizeof(ACL) + 3 * 8 + RtlLengthSid(world) + RtlLengthSid(system) + RtlLengthSid(admins);
  auto* block =
      static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(SECURITY_DESCRIPTOR) + aclSize, kDeviceTag));
  if (!block) return nullptr;
  auto* sd = reinterpret_cast<SECURITY_DESCRIPTOR*>(block);
  auto* acl = reinterpret_cast<PACL>(block + sizeof(SECURITY_DESCRIPTOR));
  RtlCreateSecurityDescriptor(sd, SECURITY_DESCRIPTOR_REVISION);
  RtlCreateAcl(acl, aclSize, ACL_REVISION);
  RtlAddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_EXECUTE | FILE_READ_ATTRIBUTES, world);
  RtlAddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, system);
  RtlAddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, admins);
  RtlSetDaclSecurityDescriptor(sd, TRUE, acl, FALSE);
  return sd;
}

void sendSimple(PFILE_OBJECT file, UCHAR major, ULONG flags) {
  IoRequest r;
  r.major = major;
  r.irpFlags = flags | IRP_SYNCHRONOUS_API;
  r.mode = KernelMode;
  hvx::ntos::IoResult res = ioFileRequest(file, r, [](PIRP, PIO_STACK_LOCATION) { return STATUS_SUCCESS; });
  if (!NT_SUCCESS(res.status) && res.status != STATUS_INVALID_DEVICE_REQUEST)
    klog("%s of a file object ended with 0x%08X", major == IRP_MJ_CLOSE ? "CLOSE" : "CLEANUP",
         static_cast<unsigned>(res.status));
}

// A synchronous kernel-mode request on a kernel handle, its result also in the status block.
NTSTATUS kernelHandleRequest(HANDLE handle, UCHAR major, PIO_STATUS_BLOCK ioStatus,
                             const std::function<NTSTATUS(PIRP, PIO_STACK_LOCATION)>& fill,
                             const std::function<void(PIRP)>& finish = {}) {
  FileRef ref(handle, 0, KernelMode);
  if (!NT_SUCCESS(ref.status)) return ref.status;
  IoRequest r;
  r.major = major;
  r.irpFlags = IRP_SYNCHRONOUS_API;
  r.mode = KernelMode;
  IoResult res = ioFileRequest(ref.file, r, fill, finish);
  if (ioStatus) {
    ioStatus->Status = res.status;
    ioStatus->Information = res.information;
  }
  return res.status;
}

}  // namespace

PACCESS_TOKEN effectiveToken() {
  PKTHREAD t = currentThread();
  return t->impersonation ? t->impersonation : t->process->primaryToken;
}

NTSTATUS ioInvalidRequest(PDEVICE_OBJECT, PIRP irp) {
  irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_INVALID_DEVICE_REQUEST;
}

PFILE_OBJECT newFileObject(PDEVICE_OBJECT device, std::u16string_view name, PFILE_OBJECT related) {
  auto* k = new (obAllocate(ObType::File, sizeof(KFile), ioFreeFileObject)) KFile;
  PFILE_OBJECT f = &k->file;
  f->Type = 5;
  f->Size = sizeof(FILE_OBJECT);
  f->DeviceObject = device;
  ObReferenceObject(device);
  if (related) {
    ObReferenceObject(related);
    f->RelatedFileObject = related;
  }
  k->name.assign(name);
  f->FileName.Buffer = k->name.empty() ? nullptr : k->name.data();
  f->FileName.Length = static_cast<USHORT>(k->name.size() * sizeof(WCHAR));
  f->FileName.MaximumLength = f->FileName.Length;
  KeInitializeEvent(&f->Lock, SynchronizationEvent, FALSE);
  KeInitializeEvent(&f->Event, NotificationEvent, FALSE);
  liveFiles++;
  return f;
}

void ioFreeFileObject(void* body) {
  auto* k = static_cast<KFile*>(body);
  PFILE_OBJECT f = &k->file;
  if (k->created) {
    ioCleanup(f);
    sendSimple(f, IRP_MJ_CLOSE, IRP_CLOSE_OPERATION);
  }
  if (f->FileName.Buffer && f->FileName.Buffer != k->name.data()) ExFreePool(f->FileName.Buffer);
  if (f->RelatedFileObject) ObDereferenceObject(f->RelatedFileObject);
  ObDereferenceObject(f->DeviceObject);
  liveFiles--;
  k->~KFile();
}

void ioCleanup(PFILE_OBJECT file) {
  auto* k = reinterpret_cast<KFile*>(file);
  if (!k->created || k->cleanupDone) return;
  k->cleanupDone = true;
  sendSimple(file, IRP_MJ_CLEANUP, 0);
  file->Flags |= FO_CLEANUP_COMPLETE;
}

void obHandleClosed(void* object, long handlesLeft) {
  if (handlesLeft == 0 && obIsType(object, ObType::File)) ioCleanup(static_cast<PFILE_OBJECT>(object));
}

IoResult ioFileRequest(PFILE_OBJECT file, const IoRequest& request,
                       const std::function<NTSTATUS(PIRP, PIO_STACK_LOCATION)>& fill,
                       const std::function<void(PIRP)>& finish) {
  PDEVICE_OBJECT device = IoGetRelatedDeviceObject(file);
  PIRP irp = IoAllocateIrp(device->StackSize, FALSE);
  if (!irp) return {STATUS_INSUFFICIENT_RESOURCES, 0};
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MajorFunction = request.major;
  stack->MinorFunction = request.minor;
  stack->Flags = request.flags;
  stack->FileObject = file;
  irp->Tail.Overlay.OriginalFileObject = file;
  irp->RequestorMode = request.mode;
  irp->Flags = request.irpFlags;
  NTSTATUS s;
  try {
    s = fill(irp, stack);
  } catch (const NtStatusError& e) {
    s = e.status();
  }
  if (!NT_SUCCESS(s)) {
    PMDL m = irp->MdlAddress;
    while (m) {
      PMDL next = m->Next;
      IoFreeMdl(m);
      m = next;
    }
    IoFreeIrp(irp);
    return {s, 0};
  }
  s = ioSendAndWait(irp, device);
  IoResult result{s, static_cast<std::uint32_t>(irp->IoStatus.Information)};
  if (finish) finish(irp);
  PMDL m = irp->MdlAddress;
  while (m) {
    PMDL next = m->Next;
    IoFreeMdl(m);
    m = next;
  }
  if ((irp->Flags & IRP_DEALLOCATE_BUFFER) && irp->AssociatedIrp.SystemBuffer)
    ExFreePool(irp->AssociatedIrp.SystemBuffer);
  IoFreeIrp(irp);
  return result;
}

NTSTATUS ioCreate(std::u16string_view path, PFILE_OBJECT related, ACCESS_MASK access, ULONG attributes, ULONG share,
                  ULONG disposition, ULONG options, std::uint64_t allocationSize, KPROCESSOR_MODE mode,
                  ULONG objectAttributes, PFILE_OBJECT* fileOut, ULONG* action) {
  *fileOut = nullptr;
  if (action) *action = 0;
  if (disposition > FILE_OVERWRITE_IF || (share & ~FILE_SHARE_VALID_FLAGS) || (options & ~FILE_VALID_OPTION_FLAGS))
    return STATUS_INVALID_PARAMETER;
  if (path.size() > kMaxNameCharacters) return STATUS_OBJECT_NAME_INVALID;  // a counted string holds no more
  std::u16string name(path);
  for (int reparse = 0; reparse < kMaxReparse; ++reparse) {
    PDEVICE_OBJECT device = nullptr;
    std::u16string remaining;
    if (related) {
      device = related->DeviceObject;
      ObReferenceObject(device);
      remaining = name;
    } else {
      void* object = nullptr;
      NTSTATUS s = obLookup(name, &object, &remaining);
      if (!NT_SUCCESS(s)) return s;
      if (!obIsType(object, ObType::Device)) {
        ObDereferenceObject(object);
        return STATUS_OBJECT_TYPE_MISMATCH;
      }
      device = static_cast<PDEVICE_OBJECT>(object);
    }
    if (mode == UserMode && (remaining.empty() || (device->Characteristics & FILE_DEVICE_SECURE_OPEN))) {
      NTSTATUS s = checkDeviceAccess(device, effectiveToken(), access);
      if (!NT_SUCCESS(s)) {
        ObDereferenceObject(device);
        return s;
      }
    }
    PFILE_OBJECT file = newFileObject(device, remaining, related);
    ObDereferenceObject(device);
    auto* k = reinterpret_cast<KFile*>(file);
    k->granted = access & MAXIMUM_ALLOWED ? FILE_ALL_ACCESS : access;
    if (k->granted & GENERIC_READ) k->granted |= FILE_GENERIC_READ;
    if (k->granted & GENERIC_WRITE) k->granted |= FILE_GENERIC_WRITE;
    if (k->granted & GENERIC_EXECUTE) k->granted |= FILE_GENERIC_EXECUTE;
    if (k->granted & GENERIC_ALL) k->granted |= FILE_ALL_ACCESS;
    if (options & (FILE_SYNCHRONOUS_IO_ALERT | FILE_SYNCHRONOUS_IO_NONALERT)) file->Flags |= FO_SYNCHRONOUS_IO;
    if (options & FILE_SYNCHRONOUS_IO_ALERT) file->Flags |= FO_ALERTABLE_IO;
    if (options & FILE_NO_INTERMEDIATE_BUFFERING) file->Flags |= FO_NO_INTERMEDIATE_BUFFERING;
    if (options & FILE_WRITE_THROUGH) file->Flags |= FO_WRITE_THROUGH;
    if (options & FILE_SEQUENTIAL_ONLY) file->Flags |= FO_SEQUENTIAL_ONLY;
    if (options & FILE_RANDOM_ACCESS) file->Flags |= FO_RANDOM_ACCESS;
    if (options & FILE_DELETE_ON_CLOSE) file->Flags |= FO_DELETE_ON_CLOSE;
    file->ReadAccess = (k->granted & (FILE_READ_DATA | FILE_EXECUTE)) ? TRUE : FALSE;
    file->WriteAccess = (k->granted & (FILE_WRITE_DATA | FILE_APPEND_DATA)) ? TRUE : FALSE;
    file->DeleteAccess = (k->granted & DELETE) ? TRUE : FALSE;
    file->SharedRead = (share & FILE_SHARE_READ) ? TRUE : FALSE;
    file->SharedWrite = (share & FILE_SHARE_WRITE) ? TRUE : FALSE;
    file->SharedDelete = (share & FILE_SHARE_DELETE) ? TRUE : FALSE;

    ACCESS_STATE state{};
    state.OriginalDesiredAccess = access;
    state.RemainingDesiredAccess = access;
    SeCaptureSubjectContext(&state.SubjectSecurityContext);
    SECURITY_QUALITY_OF_SERVICE qos{sizeof(SECURITY_QUALITY_OF_SERVICE), SecurityImpersonation, 0, FALSE};
    IO_SECURITY_CONTEXT security{&qos, &state, access, options};
    IoRequest r;
    r.major = IRP_MJ_CREATE;
    r.flags = (objectAttributes & OBJ_CASE_INSENSITIVE) ? 0 : SL_CASE_SENSITIVE;
    r.irpFlags = IRP_CREATE_OPERATION | IRP_SYNCHRONOUS_API;
    r.mode = mode;
    IoResult res = ioFileRequest(file, r, [&](PIRP irp, PIO_STACK_LOCATION stack) {
      stack->Parameters.Create.SecurityContext = &security;
      stack->Parameters.Create.Options = (disposition << 24) | (options & FILE_VALID_OPTION_FLAGS);
      stack->Parameters.Create.FileAttributes = static_cast<USHORT>(attributes);
      stack->Parameters.Create.ShareAccess = static_cast<USHORT>(share);
      irp->Overlay.AllocationSize.QuadPart = static_cast<LONGLONG>(allocationSize);
      return STATUS_SUCCESS;
    });
    SeReleaseSubjectContext(&state.SubjectSecurityContext);
    if (res.status == STATUS_REPARSE) {
      name = fromUnicode(&file->FileName);
      if (name.size() > kMaxNameCharacters) {
        ObDereferenceObject(file);
        return STATUS_OBJECT_NAME_INVALID;
      }
      related = nullptr;
      ObDereferenceObject(file);
      continue;
    }
    if (!NT_SUCCESS(res.status)) {
      ObDereferenceObject(file);
      return res.status;
    }
    k->created = true;
    file->Flags |= FO_HANDLE_CREATED;
    *fileOut = file;
    if (action) *action = res.information;
    return res.status;
  }
  return STATUS_OBJECT_PATH_NOT_FOUND;
}

}  // namespace hvx::ntos::detail

using namespace hvx::ntos::detail;

namespace hvx::ntos {
std::uint32_t liveFileObjectCount() { return liveFiles.load(); }
}  // namespace hvx::ntos

extern "C" {

NTSTATUS IoCreateDevice(PDRIVER_OBJECT driver, ULONG extensionSize, PUNICODE_STRING name, ULONG type,
                        ULONG characteristics, BOOLEAN exclusive, PDEVICE_OBJECT* device) {
  *device = nullptr;
  std::size_t head = (sizeof(DEVICE_OBJECT) + 15) & ~std::size_t{15};
  void* body = obAllocate(ObType::Device, head + extensionSize, deleteDevice);
  if (!body) return STATUS_INSUFFICIENT_RESOURCES;
  auto* d = static_cast<PDEVICE_OBJECT>(body);
  d->Type = 3;
  d->Size = static_cast<USHORT>(sizeof(DEVICE_OBJECT) + extensionSize);
  d->DriverObject = driver;
  d->DeviceExtension = extensionSize ? static_cast<char*>(body) + head : nullptr;
  d->DeviceType = type;
  d->Characteristics = characteristics;
  d->Flags = DO_DEVICE_INITIALIZING | (exclusive ? DO_EXCLUSIVE : 0);
  d->StackSize = 1;
  d->SecurityDescriptor = defaultDeviceSecurity();
  KeInitializeEvent(&d->DeviceLock, SynchronizationEvent, TRUE);
  if (name && name->Length) {
    NTSTATUS s = obInsertNamed(fromUnicode(name), d, true);
    if (!NT_SUCCESS(s)) {
      ObDereferenceObject(d);
      return s;
    }
    d->Flags |= DO_DEVICE_HAS_NAME;
  }
  std::lock_guard<std::recursive_mutex> g(namespaceLock());
  d->NextDevice = driver->DeviceObject;
  driver->DeviceObject = d;
  *device = d;
  return STATUS_SUCCESS;
}

VOID IoDeleteDevice(PDEVICE_OBJECT device) {
  obRemoveName(device);
  {
    std::lock_guard<std::recursive_mutex> g(namespaceLock());
    PDEVICE_OBJECT* at = &device->DriverObject->DeviceObject;
    while (*at && *at != device) at = &(*at)->NextDevice;
    if (*at) *at = device->NextDevice;
  }
  ObDereferenceObject(device);
}

NTSTATUS IoCreateSymbolicLink(PUNICODE_STRING link, PUNICODE_STRING target) {
  auto* l = new (obAllocate(ObType::SymbolicLink, sizeof(ObSymbolicLink), deleteLink)) ObSymbolicLink;
  l->targets.push_back(fromUnicode(target));
  NTSTATUS s = obInsertNamed(fromUnicode(link), l, true);
  ObDereferenceObject(l);
  return s;
}

NTSTATUS IoDeleteSymbolicLink(PUNICODE_STRING link) {
  std::lock_guard<std::recursive_mutex> g(namespaceLock());
  void* dir = nullptr;
  std::u16string leaf;
  NTSTATUS s = obLookupParent(fromUnicode(link), &dir, &leaf);
  if (!NT_SUCCESS(s)) return s;
  auto& entries = static_cast<ObDirectory*>(dir)->entries;
  auto it = entries.find(upcase(leaf));
  if (it == entries.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
  if (!obIsType(it->second, ObType::SymbolicLink)) return STATUS_OBJECT_TYPE_MISMATCH;
  obRemoveName(it->second);
  return STATUS_SUCCESS;
}

PDEVICE_OBJECT IoGetRelatedDeviceObject(PFILE_OBJECT file) {
  PDEVICE_OBJECT d = file->Vpb && file->Vpb->DeviceObject ? file->Vpb->DeviceObject : file->DeviceObject;
  while (d->AttachedDevice) d = d->AttachedDevice;
  return d;
}

NTSTATUS IoGetDeviceObjectPointer(PUNICODE_STRING name, ACCESS_MASK access, PFILE_OBJECT* file,
                                  PDEVICE_OBJECT* device) {
  PFILE_OBJECT f = nullptr;
  NTSTATUS s = ioCreate(fromUnicode(name), nullptr, access, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
                        FILE_NON_DIRECTORY_FILE, 0, KernelMode, OBJ_CASE_INSENSITIVE, &f, nullptr);
  if (!NT_SUCCESS(s)) return s;
  ioCleanup(f);  // the handle NT makes and closes here
  *file = f;
  *device = IoGetRelatedDeviceObject(f);
  return STATUS_SUCCESS;
}

NTSTATUS IoCreateFile(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, PIO_STATUS_BLOCK ioStatus,
                      PLARGE_INTEGER allocationSize, ULONG fileAttributes, ULONG shareAccess, ULONG disposition,
                      ULONG options, PVOID, ULONG, ULONG, PVOID, ULONG) {
  *handle = nullptr;
  if (!attributes || !attributes->ObjectName) return STATUS_OBJECT_NAME_INVALID;
  PFILE_OBJECT related = nullptr;
  if (attributes->RootDirectory) {
    NTSTATUS s = ObReferenceObjectByHandle(attributes->RootDirectory, 0, IoFileObjectType, KernelMode,
                                           reinterpret_cast<PVOID*>(&related), nullptr);
    if (!NT_SUCCESS(s)) return s;
  }
  PFILE_OBJECT file = nullptr;
  ULONG action = 0;
  NTSTATUS s = ioCreate(fromUnicode(attributes->ObjectName), related, access, fileAttributes, shareAccess, disposition,
                        options, allocationSize ? static_cast<std::uint64_t>(allocationSize->QuadPart) : 0, KernelMode,
                        attributes->Attributes, &file, &action);
  if (related) ObDereferenceObject(related);
  if (ioStatus) {
    ioStatus->Status = s;
    ioStatus->Information = action;
  }
  if (!NT_SUCCESS(s)) return s;
  NTSTATUS h = obInsertHandle(systemProcess(), file, reinterpret_cast<KFile*>(file)->granted, handle);
  if (!NT_SUCCESS(h)) {
    ObDereferenceObject(file);
    return h;
  }
  return s;
}

NTSTATUS ZwCreateFile(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, PIO_STATUS_BLOCK ioStatus,
                      PLARGE_INTEGER allocationSize, ULONG fileAttributes, ULONG shareAccess, ULONG disposition,
                      ULONG options, PVOID eaBuffer, ULONG eaLength) {
  return IoCreateFile(handle, access, attributes, ioStatus, allocationSize, fileAttributes, shareAccess, disposition,
                      options, eaBuffer, eaLength, 0, nullptr, 0);
}

NTSTATUS ZwOpenFile(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, PIO_STATUS_BLOCK ioStatus,
                    ULONG shareAccess, ULONG options) {
  return IoCreateFile(handle, access, attributes, ioStatus, nullptr, 0, shareAccess, FILE_OPEN, options, nullptr, 0, 0,
                      nullptr, 0);
}

NTSTATUS ZwQueryVolumeInformationFile(HANDLE fileHandle, PIO_STATUS_BLOCK ioStatus, PVOID buffer, ULONG length,
                                      FS_INFORMATION_CLASS infoClass) {
  return kernelHandleRequest(fileHandle, IRP_MJ_QUERY_VOLUME_INFORMATION, ioStatus,
                             [&](PIRP irp, PIO_STACK_LOCATION stack) {
                               stack->Parameters.QueryVolume.Length = length;
                               stack->Parameters.QueryVolume.FsInformationClass = infoClass;
                               irp->AssociatedIrp.SystemBuffer = buffer;
                               return STATUS_SUCCESS;
                             });
}

NTSTATUS ZwDeviceIoControlFile(HANDLE fileHandle, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK ioStatus, ULONG code,
                               PVOID input, ULONG inputLength, PVOID output, ULONG outputLength) {
  void* system = nullptr;
  bool neither = METHOD_FROM_CTL_CODE(code) == METHOD_NEITHER;
  NTSTATUS s = kernelHandleRequest(
      fileHandle, IRP_MJ_DEVICE_CONTROL, ioStatus,
      [&](PIRP irp, PIO_STACK_LOCATION stack) {
        fillControl(stack, code, inputLength, outputLength, input);
        irp->UserBuffer = output;
        ULONG size = inputLength > outputLength ? inputLength : outputLength;
        if (neither || size == 0) return STATUS_SUCCESS;
        system = ExAllocatePoolWithTag(NonPagedPool, size, 0x6C746349);
        if (!system) return STATUS_INSUFFICIENT_RESOURCES;
        if (inputLength) std::memcpy(system, input, inputLength);
        irp->AssociatedIrp.SystemBuffer = system;
        return STATUS_SUCCESS;
      },
      [&](PIRP irp) {
        if (!neither && system && output && NT_SUCCESS(irp->IoStatus.Status)) {
          std::size_t n = irp->IoStatus.Information < outputLength ? irp->IoStatus.Information : outputLength;
          std::memcpy(output, system, n);
        }
      });
  if (system) ExFreePoolWithTag(system, 0x6C746349);
  return s;
}

}  // extern "C"
