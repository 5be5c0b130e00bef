// The native calls of ntdll the system uses: NtOpenFile, NtReadFile, NtWriteFile,
// NtFsControlFile, NtDeviceIoControlFile, the information calls and NtClose over the kernel process, and
// RtlInitUnicodeString.
#include <cstring>

#include "ntfiles.h"
#include "winternl.h"

namespace hvx::win32::detail {
std::uint32_t kernelControl(HandleObject& file, bool fileSystem, DWORD code, LPVOID in, DWORD inLength, LPVOID out,
                            DWORD outLength, NTSTATUS* status);
std::uint32_t kernelTransferNt(HandleObject& file, bool reading, std::uint8_t* buffer, DWORD length,
                               const std::int64_t* offset, DWORD key, NTSTATUS* status);
HANDLE kernelOpenNt(const std::u16string& ntPath, DWORD access, DWORD share, DWORD options, NTSTATUS* status,
                    std::uint32_t* action);
}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

namespace {

NTSTATUS controlCall(bool fileSystem, HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PIO_STATUS_BLOCK ioStatus,
                     ULONG code, PVOID input, ULONG inputLength, PVOID output, ULONG outputLength) {
  if (event || apc) return STATUS_NOT_IMPLEMENTED;
  ObjectPtr o = lookupHandle(file);
  if (!o || o->kind != Kind::KernelFile) return STATUS_INVALID_HANDLE;
  NTSTATUS s;
  std::uint32_t n = kernelControl(*o, fileSystem, code, input, inputLength, output, outputLength, &s);
  if (ioStatus) {
    ioStatus->Status = s;
    ioStatus->Information = n;
  }
  return s;
}

NTSTATUS informationCall(HANDLE file, PIO_STATUS_BLOCK ioStatus, PVOID information, ULONG length, ULONG infoClass,
                         bool volume) {
  ObjectPtr o = lookupHandle(file);
  if (!o || o->kind != Kind::KernelFile) return STATUS_INVALID_HANDLE;
  std::uint32_t n = 0;
  NTSTATUS s = kernelQueryInformation(*o, volume, infoClass, information, length, &n);
  if (ioStatus) {
    ioStatus->Status = s;
    ioStatus->Information = NT_ERROR(s) ? 0 : n;
  }
  return s;
}

NTSTATUS transferCall(bool reading, HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PIO_STATUS_BLOCK ioStatus,
                      PVOID buffer, ULONG length, PLARGE_INTEGER byteOffset, PULONG key) {
  if (event || apc) return STATUS_NOT_IMPLEMENTED;
  ObjectPtr o = lookupHandle(file);
  if (!o || o->kind != Kind::KernelFile) return STATUS_INVALID_HANDLE;
  std::int64_t offset = byteOffset ? byteOffset->QuadPart : 0;
  NTSTATUS s;
  std::uint32_t n = kernelTransferNt(*o, reading, static_cast<std::uint8_t*>(buffer), length,
                                     byteOffset ? &offset : nullptr, key ? *key : 0, &s);
  if (ioStatus) {
    ioStatus->Status = s;
    ioStatus->Information = n;
  }
  return s;
}

}  // namespace

extern "C" {

VOID WINAPI RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source) {
  std::size_t n = 0;
  if (source)
    while (source[n]) ++n;
  if (n > 0x7FFE) n = 0x7FFE;
  destination->Buffer = const_cast<PWSTR>(source);
  destination->Length = static_cast<USHORT>(n * 2);
  destination->MaximumLength = static_cast<USHORT>(source ? n * 2 + 2 : 0);
}

NTSTATUS WINAPI NtOpenFile(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, PIO_STATUS_BLOCK ioStatus,
                           ULONG shareAccess, ULONG openOptions) {
  if (!handle || !attributes || !attributes->ObjectName || !attributes->ObjectName->Buffer)
    return STATUS_INVALID_PARAMETER;
  *handle = nullptr;
  if (attributes->RootDirectory) return STATUS_NOT_IMPLEMENTED;
  std::u16string path(attributes->ObjectName->Buffer, attributes->ObjectName->Length / 2);
  NTSTATUS s;
  std::uint32_t action = 0;
  HANDLE h = kernelOpenNt(path, access, shareAccess, openOptions, &s, &action);
  if (s == STATUS_DEVICE_NOT_CONNECTED) s = STATUS_OBJECT_NAME_NOT_FOUND;  // no kernel: no such device
  if (ioStatus) {
    ioStatus->Status = s;
    ioStatus->Information = action;
  }
  if (NT_SUCCESS(s)) *handle = h;
  return s;
}

NTSTATUS WINAPI NtReadFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apcRoutine, PVOID, PIO_STATUS_BLOCK ioStatus,
                           PVOID buffer, ULONG length, PLARGE_INTEGER byteOffset, PULONG key) {
  return transferCall(true, file, event, apcRoutine, ioStatus, buffer, length, byteOffset, key);
}

NTSTATUS WINAPI NtWriteFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apcRoutine, PVOID, PIO_STATUS_BLOCK ioStatus,
                            PVOID buffer, ULONG length, PLARGE_INTEGER byteOffset, PULONG key) {
  return transferCall(false, file, event, apcRoutine, ioStatus, buffer, length, byteOffset, key);
}

NTSTATUS WINAPI NtFsControlFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apcRoutine, PVOID, PIO_STATUS_BLOCK ioStatus,
                                ULONG code, PVOID input, ULONG inputLength, PVOID output, ULONG outputLength) {
  return controlCall(true, file, event, apcRoutine, ioStatus, code, input, inputLength, output, outputLength);
}

NTSTATUS WINAPI NtDeviceIoControlFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apcRoutine, PVOID,
                                      PIO_STATUS_BLOCK ioStatus, ULONG code, PVOID input, ULONG inputLength,
                                      PVOID output, ULONG outputLength) {
  return controlCall(false, file, event, apcRoutine, ioStatus, code, input, inputLength, output, outputLength);
}

NTSTATUS WINAPI NtQueryInformationFile(HANDLE file, PIO_STATUS_BLOCK ioStatus, PVOID information, ULONG length,
                                       ULONG infoClass) {
  return informationCall(file, ioStatus, information, length, infoClass, false);
}

NTSTATUS WINAPI NtQueryVolumeInformationFile(HANDLE file, PIO_STATUS_BLOCK ioStatus, PVOID information, ULONG length,
                                             ULONG infoClass) {
  return informationCall(file, ioStatus, information, length, infoClass, true);
}

NTSTATUS WINAPI NtSetInformationFile(HANDLE file, PIO_STATUS_BLOCK ioStatus, PVOID information, ULONG length,
                                     ULONG infoClass) {
  ObjectPtr o = lookupHandle(file);
  if (!o || o->kind != Kind::KernelFile) return STATUS_INVALID_HANDLE;
  std::uint32_t n = 0;
  NTSTATUS s = kernelSetInformation(*o, infoClass, information, length, &n);
  if (ioStatus) {
    ioStatus->Status = s;
    ioStatus->Information = NT_ERROR(s) ? 0 : n;
  }
  return s;
}

NTSTATUS WINAPI NtClose(HANDLE handle) { return CloseHandle(handle) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE; }

}  // extern "C"
