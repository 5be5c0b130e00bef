// The redirector's dispatch entries, one per request family.
#pragma once

#include <ntifs.h>

NTSTATUS RdrCreate(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS RdrCleanup(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS RdrClose(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS RdrFileSystemControl(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS RdrDeviceControl(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS RdrQueryInformation(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS RdrSetInformation(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS RdrQueryVolume(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS RdrDirectoryControl(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS RdrFlush(PDEVICE_OBJECT device, PIRP irp);
// The fast-I/O entry points (driver->FastIoDispatch).
extern FAST_IO_DISPATCH RdrFastIoDispatch;
NTSTATUS RdrRead(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS RdrWrite(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS RdrLockControl(PDEVICE_OBJECT device, PIRP irp);
// Families without a routine of their own yet, and the major functions the redirector does
// not serve: refused with STATUS_INVALID_DEVICE_REQUEST.
NTSTATUS RdrInvalidRequest(PDEVICE_OBJECT device, PIRP irp);
