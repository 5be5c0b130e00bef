// The UNC provider router: providers register their device; a "\Device\Mup\system\share\..."
// open (reached through "\??\UNC") asks every provider with IOCTL_REDIR_QUERY_PATH in the
// opener's thread and reparses to the provider that accepted the longest prefix.
#include <cstring>

#include "internal.h"

namespace hvx::ntos::detail {
namespace {

struct Provider {
  std::uint32_t id;
  std::u16string deviceName;
  PFILE_OBJECT file = nullptr;  // the router's open of the provider's device, made on first use
};

std::mutex providerLock;
std::vector<Provider>& providers() {
  static auto* p = new std::vector<Provider>;
  return *p;
}
std::uint32_t nextProvider = 1;

// The bytes of the path the provider accepts (0 when it refuses).
ULONG queryPath(PFILE_OBJECT providerFile, const std::u16string& path, PIO_SECURITY_CONTEXT security) {
  std::size_t bytes = path.size() * sizeof(WCHAR);
  std::vector<std::uint8_t> request(offsetof(QUERY_PATH_REQUEST, FilePathName) + bytes + sizeof(WCHAR), 0);
  auto* q = reinterpret_cast<QUERY_PATH_REQUEST*>(request.data());
  q->PathNameLength = static_cast<ULONG>(bytes);
  q->SecurityContext = security;
  std::memcpy(q->FilePathName, path.data(), bytes);
  QUERY_PATH_RESPONSE response{0};
  IoRequest r;
  r.major = IRP_MJ_DEVICE_CONTROL;
  r.mode = KernelMode;
  r.irpFlags = IRP_SYNCHRONOUS_API;
  IoResult res = ioFileRequest(providerFile, r, [&](PIRP irp, PIO_STACK_LOCATION stack) {
    fillControl(stack, IOCTL_REDIR_QUERY_PATH, static_cast<ULONG>(request.size()), sizeof response, q);
    irp->UserBuffer = &response;
    return STATUS_SUCCESS;
  });
  if (!NT_SUCCESS(res.status)) return 0;
  return response.LengthAccepted <= bytes ? response.LengthAccepted : 0;
}

NTSTATUS mupCreate(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  PFILE_OBJECT file = stack->FileObject;
  std::u16string path = fromUnicode(&file->FileName);
  NTSTATUS status = STATUS_BAD_NETWORK_PATH;
  if (path.size() > 1) {
    std::vector<std::pair<std::u16string, PFILE_OBJECT>> candidates;
    {
      std::lock_guard<std::mutex> g(providerLock);
      for (auto& p : providers()) candidates.emplace_back(p.deviceName, p.file);
    }
    ULONG best = 0;
    std::u16string chosen;
    for (auto& [name, providerFile] : candidates) {
      PFILE_OBJECT f = providerFile;
      if (!f) {
        NTSTATUS s = ioCreate(name, nullptr, FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0, FILE_SHARE_VALID_FLAGS, FILE_OPEN,
                              FILE_SYNCHRONOUS_IO_NONALERT, 0, KernelMode, OBJ_CASE_INSENSITIVE, &f, nullptr);
        if (!NT_SUCCESS(s)) continue;
        std::lock_guard<std::mutex> g(providerLock);
        bool kept = false;
        for (auto& p : providers())
          if (p.deviceName == name && !p.file) {
            p.file = f;
            ObReferenceObject(f);
            kept = true;
          }
        (void)kept;
      } else {
        ObReferenceObject(f);
      }
      ULONG accepted = queryPath(f, path, stack->Parameters.Create.SecurityContext);
      ObDereferenceObject(f);
      if (accepted > best) {
        best = accepted;
        chosen = name;
      }
    }
    if (best > 0) {
      std::u16string target = chosen + path;
      std::size_t bytes = target.size() * sizeof(WCHAR);
      auto* buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, bytes + sizeof(WCHAR), 0x2070754D));
      if (!buffer) {
        status = STATUS_INSUFFICIENT_RESOURCES;
      } else {
        std::memcpy(buffer, target.data(), bytes);
        buffer[target.size()] = 0;
        if (file->FileName.Buffer && file->FileName.Buffer != reinterpret_cast<KFile*>(file)->name.data())
          ExFreePool(file->FileName.Buffer);
        file->FileName.Buffer = buffer;
        file->FileName.Length = static_cast<USHORT>(bytes);
        file->FileName.MaximumLength = static_cast<USHORT>(bytes + sizeof(WCHAR));
        status = STATUS_REPARSE;
      }
    }
  }
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

}  // namespace

void uncRouterStart() {
  static DRIVER_OBJECT* driver = [] {
    auto* d = static_cast<DRIVER_OBJECT*>(obAllocate(ObType::Driver, sizeof(DRIVER_OBJECT), nullptr));
    for (auto& f : d->MajorFunction) f = ioInvalidRequest;
    d->MajorFunction[IRP_MJ_CREATE] = mupCreate;
    obInsertNamed(u"\\FileSystem\\Mup", d, true);
    return d;
  }();
  UNICODE_STRING name, link, target;
  RtlInitUnicodeString(&name, u"\\Device\\Mup");
  PDEVICE_OBJECT device = nullptr;
  if (NT_SUCCESS(
          IoCreateDevice(driver, 0, &name, FILE_DEVICE_NETWORK_FILE_SYSTEM, FILE_REMOTE_DEVICE, FALSE, &device))) {
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    ExFreePool(device->SecurityDescriptor);  // anyone may ask the router
    device->SecurityDescriptor = nullptr;
  }
  RtlInitUnicodeString(&link, u"\\??\\UNC");
  RtlInitUnicodeString(&target, u"\\Device\\Mup");
  IoCreateSymbolicLink(&link, &target);
}

}  // namespace hvx::ntos::detail

using namespace hvx::ntos::detail;

extern "C" {

NTSTATUS FsRtlRegisterUncProvider(PHANDLE handle, PUNICODE_STRING redirectorDeviceName, BOOLEAN) {
  *handle = nullptr;
  if (!redirectorDeviceName || redirectorDeviceName->Length == 0) return STATUS_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(providerLock);
  Provider p{nextProvider++, fromUnicode(redirectorDeviceName), nullptr};
  providers().push_back(p);
  *handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(p.id));
  return STATUS_SUCCESS;
}

BOOLEAN FsRtlIsNtstatusExpected(NTSTATUS status) {
  switch (status) {
    case STATUS_DATATYPE_MISALIGNMENT:
    case STATUS_ACCESS_VIOLATION:
    case STATUS_ILLEGAL_INSTRUCTION:
    case STATUS_INSTRUCTION_MISALIGNMENT: return FALSE;
    default: return TRUE;
  }
}

NTSTATUS ObGetObjectSecurity(PVOID object, PSECURITY_DESCRIPTOR* descriptor, PBOOLEAN memoryAllocated) {
  *descriptor = nullptr;
  *memoryAllocated = FALSE;
  if (!obIsType(object, ObType::Device)) return STATUS_SUCCESS;  // no descriptor: no DACL
  *descriptor = static_cast<PDEVICE_OBJECT>(object)->SecurityDescriptor;
  return STATUS_SUCCESS;
}

VOID ObReleaseObjectSecurity(PSECURITY_DESCRIPTOR, BOOLEAN) {}

VOID FsRtlDeregisterUncProvider(HANDLE handle) {
  PFILE_OBJECT file = nullptr;
  {
    std::lock_guard<std::mutex> g(providerLock);
    auto& list = providers();
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->id == static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle))) {
        file = it->file;
        list.erase(it);
        break;
      }
    }
  }
  if (file) ObDereferenceObject(file);
}

}  // extern "C"
