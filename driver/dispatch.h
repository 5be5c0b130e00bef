// The redirector's dispatch entries, one per request family.
#pragma once

#include <ntifs.h>

NTSTATUS RdrCreate(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS RdrCleanup(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS RdrClose(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS RdrFileSystemControl(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS RdrDeviceControl(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS RdrRead(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS RdrWrite(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS RdrLockControl(PDEVICE_OBJECT device, PIRP irp);
// Families without a routine of their own yet, and the major functions the redirector does
// not serve: refused with STATUS_INVALID_DEVICE_REQUEST.
NTSTATUS RdrInvalidRequest(PDEVICE_OBJECT device, PIRP irp);
