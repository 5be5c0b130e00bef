// The redirector's global data and the small helpers every request family uses.
#pragma once

#include "rdrstruc.h"

extern PDEVICE_OBJECT RdrDeviceObject;
extern PDRIVER_OBJECT RdrDriverObject;
extern RdrDeviceExtension* RdrExtension;
extern KEVENT RdrInitDoneEvent;
extern LONG RdrStartSucceeded;
extern ULONG RdrSequence;
extern ULONG RdrTraceHandle;
extern ULONG* RdrTraceMask;

// Completes a request with its status and byte count (priority boost 2) unless it pends.
NTSTATUS rdrCompleteRequest(PIRP irp, NTSTATUS status, ULONG_PTR information);

// A dispatch entry's frame: the top-level request for this thread while the common routine
// runs, and the exception guard that completes the request with a raised status.
NTSTATUS rdrGuardedDispatch(PDEVICE_OBJECT device, PIRP irp, NTSTATUS (*common)(PDEVICE_OBJECT, PIRP),
                            const char* family);

// Allocation of the driver: non-paged pool with the driver's tag.
PVOID rdrAllocate(SIZE_T bytes);
VOID rdrFree(PVOID p);

// Whether the file object stands for this driver's device itself (an empty name).
BOOLEAN rdrIsDeviceOpen(PFILE_OBJECT file);

// The "ShareNetwork" setting: 1 when the value is a non-zero 4-byte REG_DWORD, else 0.
ULONG readShareNetwork();
