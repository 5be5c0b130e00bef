// The redirector's global data and the helpers every request family uses.
#include "rdrdata.h"

#include "dispatch.h"

#include <hvxntos.h>

PDEVICE_OBJECT RdrDeviceObject = nullptr;
PDRIVER_OBJECT RdrDriverObject = nullptr;
RdrDeviceExtension* RdrExtension = nullptr;
KEVENT RdrInitDoneEvent;
LONG RdrStartSucceeded = 0;
ULONG RdrSequence = 0;

// Registered with the kernel trace facility when the driver is loaded, unregistered when it goes.
HVX_TRACE_DEFINE_KERNEL_COMPONENT();

NTSTATUS rdrCompleteRequest(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  if (status == STATUS_PENDING) return status;
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NETWORK_INCREMENT);
  return status;
}

NTSTATUS rdrGuardedDispatch(PDEVICE_OBJECT device, PIRP irp, NTSTATUS (*common)(PDEVICE_OBJECT, PIRP),
                            const char* family, std::uint32_t traceMethod) {
  TraceScope trace(rdrTraceId(RDR_UNIT_DISPATCH, traceMethod));
  PIRP top = IoGetTopLevelIrp();
  if (!top) IoSetTopLevelIrp(irp);
  NTSTATUS status;
  try {
    status = common(device, irp);
  } catch (const hvx::ntos::NtStatusError& e) {
    trace.error(1);
    DbgPrint("hvxsfrdr: %s raised 0x%08X\n", family, static_cast<unsigned>(e.status()));
    status = rdrCompleteRequest(irp, e.status(), 0);
  }
  if (!top) IoSetTopLevelIrp(nullptr);
  return status;
}

PVOID rdrAllocate(SIZE_T bytes) {
  PVOID p = ExAllocatePoolWithTag(NonPagedPool, bytes, RDR_POOL_TAG);
  if (p) RtlZeroMemory(p, bytes);
  return p;
}

VOID rdrFree(PVOID p) {
  if (p) ExFreePoolWithTag(p, RDR_POOL_TAG);
}

BOOLEAN rdrIsDeviceOpen(PFILE_OBJECT file) {
  return file && file->FileName.Length == 0 && file->RelatedFileObject == nullptr;
}

NTSTATUS RdrInvalidRequest(PDEVICE_OBJECT, PIRP irp) {
  return rdrCompleteRequest(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
}
