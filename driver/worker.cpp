// The serialized worker: the work context of an asynchronous request, the queue it waits in
// while another one runs, and the single work item that runs them one after another.
#include "worker.h"

#include <hvxntos.h>

#include "rdrdata.h"

namespace {

// Describes and locks the caller's own buffer so that the worker reaches it from its thread.
NTSTATUS lockUserBuffer(PIRP irp, PIO_STACK_LOCATION stack) {
  if (irp->MdlAddress || !irp->UserBuffer) return STATUS_SUCCESS;
  ULONG length = stack->MajorFunction == IRP_MJ_WRITE ? stack->Parameters.Write.Length : stack->Parameters.Read.Length;
  if (length == 0) return STATUS_SUCCESS;
  PMDL mdl = IoAllocateMdl(irp->UserBuffer, length, FALSE, FALSE, irp);
  if (!mdl) return STATUS_INSUFFICIENT_RESOURCES;
  try {
    MmProbeAndLockPages(mdl, irp->RequestorMode, stack->MajorFunction == IRP_MJ_READ ? IoWriteAccess : IoReadAccess);
  } catch (const hvx::ntos::NtStatusError& e) {
    irp->MdlAddress = nullptr;
    IoFreeMdl(mdl);
    return e.status();
  }
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS queueAsync(PDEVICE_OBJECT device, PIRP irp, RDR_ASYNC_ROUTINE routine) {
  TraceScope trace(rdrTraceId(RDR_UNIT_WORKER, 1));
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->MajorFunction == IRP_MJ_READ || stack->MajorFunction == IRP_MJ_WRITE) {
    NTSTATUS status = lockUserBuffer(irp, stack);
    if (!NT_SUCCESS(status)) return status;
  }
  auto* context = static_cast<RdrAsyncContext*>(rdrAllocate(sizeof(RdrAsyncContext)));
  if (!context) return STATUS_INSUFFICIENT_RESOURCES;
  context->NodeTypeCode = RDR_NTC_WORK_CONTEXT;
  context->NodeByteSize = static_cast<CSHORT>(sizeof(RdrAsyncContext));
  context->Irp = irp;
  context->MajorFunction = stack->MajorFunction;
  context->MinorFunction = stack->MinorFunction;
  context->Routine = routine;
  context->Argument = device;
  IoMarkIrpPending(irp);
  queueSerialized(context);
  return STATUS_PENDING;
}

VOID queueSerialized(RdrAsyncContext* context) {
  KIRQL irql;
  KeAcquireSpinLock(&RdrExtension->WorkerLock, &irql);
  if (RdrExtension->WorkerBusy) {
    InsertTailList(&RdrExtension->WorkerQueue, &context->Item.List);
    KeReleaseSpinLock(&RdrExtension->WorkerLock, irql);
    return;
  }
  RdrExtension->WorkerBusy = 1;
  KeReleaseSpinLock(&RdrExtension->WorkerLock, irql);
  ExInitializeWorkItem(&context->Item, serializedWorker, context);
  ExQueueWorkItem(&context->Item, CriticalWorkQueue);
}

VOID serializedWorker(PVOID parameter) {
  TraceScope trace(rdrTraceId(RDR_UNIT_WORKER, 2));
  auto* context = static_cast<RdrAsyncContext*>(parameter);
  while (context) {
    context->Routine(context);
    rdrFree(context);
    context = nullptr;
    KIRQL irql;
    KeAcquireSpinLock(&RdrExtension->WorkerLock, &irql);
    if (IsListEmpty(&RdrExtension->WorkerQueue))
      RdrExtension->WorkerBusy = 0;
    else
      context = CONTAINING_RECORD(RemoveHeadList(&RdrExtension->WorkerQueue), RdrAsyncContext, Item.List);
    KeReleaseSpinLock(&RdrExtension->WorkerLock, irql);
  }
}
