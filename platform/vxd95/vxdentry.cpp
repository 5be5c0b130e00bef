// DriverEntry of the VxD stand-in: its device "\Device\hvxsfrdr.vxd" with the link that makes
// "\\.\hvxsfrdr.vxd" open it, and its dispatch.
#include <ntddk.h>

#include "hvxvxd.h"
#include "vxdcontrols.h"
#include "vxdfiles.h"
#include "vxdirp.h"
#include "vxdqueue.h"

namespace {

NTSTATUS vxdCreate(PDEVICE_OBJECT, PIRP irp) { return hvx::vxd::vxdFileCreate(irp, IoGetCurrentIrpStackLocation(irp)); }

NTSTATUS vxdClose(PDEVICE_OBJECT, PIRP irp) {
  hvx::vxd::vxdFileClose(IoGetCurrentIrpStackLocation(irp)->FileObject);
  return hvx::vxd::vxdComplete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS vxdCleanupDispatch(PDEVICE_OBJECT, PIRP irp) {
  hvx::vxd::vxdFileCleanup(IoGetCurrentIrpStackLocation(irp)->FileObject);
  hvx::vxd::vxdCleanup(irp);
  return hvx::vxd::vxdComplete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS vxdDirectoryDispatch(PDEVICE_OBJECT, PIRP irp) {
  return hvx::vxd::vxdFileDirectoryControl(irp, IoGetCurrentIrpStackLocation(irp));
}

NTSTATUS vxdReadDispatch(PDEVICE_OBJECT, PIRP irp) {
  return hvx::vxd::vxdFileRead(irp, IoGetCurrentIrpStackLocation(irp));
}
NTSTATUS vxdWriteDispatch(PDEVICE_OBJECT, PIRP irp) {
  return hvx::vxd::vxdFileWrite(irp, IoGetCurrentIrpStackLocation(irp));
}
NTSTATUS vxdFlushDispatch(PDEVICE_OBJECT, PIRP irp) {
  return hvx::vxd::vxdFileFlush(irp, IoGetCurrentIrpStackLocation(irp));
}
NTSTATUS vxdLockDispatch(PDEVICE_OBJECT, PIRP irp) {
  return hvx::vxd::vxdFileLock(irp, IoGetCurrentIrpStackLocation(irp));
}
NTSTATUS vxdQueryDispatch(PDEVICE_OBJECT, PIRP irp) {
  return hvx::vxd::vxdFileQueryInformation(irp, IoGetCurrentIrpStackLocation(irp));
}
NTSTATUS vxdSetDispatch(PDEVICE_OBJECT, PIRP irp) {
  return hvx::vxd::vxdFileSetInformation(irp, IoGetCurrentIrpStackLocation(irp));
}

NTSTATUS vxdControlDispatch(PDEVICE_OBJECT, PIRP irp) {
  return hvx::vxd::vxdDeviceControl(irp, IoGetCurrentIrpStackLocation(irp));
}

NTSTATUS vxdInvalid(PDEVICE_OBJECT, PIRP irp) { return hvx::vxd::vxdComplete(irp, STATUS_INVALID_DEVICE_REQUEST, 0); }

}  // namespace

extern "C" __attribute__((visibility("default"))) NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  hvx::vxd::vxdQueueInitialize();
  hvx::vxd::vxdControlsInitialize();
  UNICODE_STRING name, link;
  RtlInitUnicodeString(&name, hvx::vxd::kKernelDeviceName);
  RtlInitUnicodeString(&link, hvx::vxd::kKernelLinkName);
  PDEVICE_OBJECT device = nullptr;
  NTSTATUS status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  for (PDRIVER_DISPATCH& d : driver->MajorFunction) d = vxdInvalid;
  driver->MajorFunction[IRP_MJ_CREATE] = vxdCreate;
  driver->MajorFunction[IRP_MJ_CLOSE] = vxdClose;
  driver->MajorFunction[IRP_MJ_DIRECTORY_CONTROL] = vxdDirectoryDispatch;
  driver->MajorFunction[IRP_MJ_CLEANUP] = vxdCleanupDispatch;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = vxdControlDispatch;
  driver->MajorFunction[IRP_MJ_READ] = vxdReadDispatch;
  driver->MajorFunction[IRP_MJ_WRITE] = vxdWriteDispatch;
  driver->MajorFunction[IRP_MJ_FLUSH_BUFFERS] = vxdFlushDispatch;
  driver->MajorFunction[IRP_MJ_LOCK_CONTROL] = vxdLockDispatch;
  driver->MajorFunction[IRP_MJ_QUERY_INFORMATION] = vxdQueryDispatch;
  driver->MajorFunction[IRP_MJ_SET_INFORMATION] = vxdSetDispatch;
  status = IoCreateSymbolicLink(&link, &name);
  if (!NT_SUCCESS(status)) IoDeleteDevice(device);
  return status;
}
