// The redirector's global data and the small helpers every request family uses.
#pragma once

#include <pitrace.h>

#include "rdrstruc.h"

// Trace units of the driver's source files (trace ids: component 6, unit, method).
enum RdrTraceUnit : std::uint32_t {
  RDR_UNIT_INIT = 1,
  RDR_UNIT_CHANNEL = 2,
  RDR_UNIT_SLOT = 3,
  RDR_UNIT_ACCESS = 4,
  RDR_UNIT_DEVCTRL = 5,
  RDR_UNIT_FSCTRL = 6,
  RDR_UNIT_DISPATCH = 7,
  RDR_UNIT_READ = 20,
  RDR_UNIT_WRITE = 21,
  RDR_UNIT_WORKER = 22,
  RDR_UNIT_CACHE = 23,
  RDR_UNIT_LOCK = 24,
};
constexpr std::uint32_t rdrTraceId(RdrTraceUnit unit, std::uint32_t method) {
  return traceId(TRACE_COMP_DRIVER, unit, method);
}

extern PDEVICE_OBJECT RdrDeviceObject;
extern PDRIVER_OBJECT RdrDriverObject;
extern RdrDeviceExtension* RdrExtension;
extern KEVENT RdrInitDoneEvent;
extern LONG RdrStartSucceeded;
extern ULONG RdrSequence;

// Completes a request with its status and byte count (priority boost 2) unless it pends.
NTSTATUS rdrCompleteRequest(PIRP irp, NTSTATUS status, ULONG_PTR information);

// A dispatch entry's frame: the top-level request for this thread while the common routine
// runs, and the exception guard that completes the request with a raised status.
NTSTATUS rdrGuardedDispatch(PDEVICE_OBJECT device, PIRP irp, NTSTATUS (*common)(PDEVICE_OBJECT, PIRP),
                            const char* family, std::uint32_t traceMethod);

// Allocation of the driver: non-paged pool with the driver's tag.
PVOID rdrAllocate(SIZE_T bytes);
VOID rdrFree(PVOID p);

// Whether the file object stands for this driver's device itself (an empty name).
BOOLEAN rdrIsDeviceOpen(PFILE_OBJECT file);

// The "ShareNetwork" setting: 1 when the value is a non-zero 4-byte REG_DWORD, else 0.
ULONG readShareNetwork();
