// IRPs: allocation, stack locations, calling drivers, completion with completion routines,
// cancel and the cancel spin lock, and the per-thread top-level IRP.
#include <cstdlib>
#include <cstring>

#include "internal.h"

namespace hvx::ntos::detail {

std::atomic<std::uint32_t> liveIrps{0};

namespace {

KSPIN_LOCK cancelLock = 0;

KIrp* kirp(PIRP irp) { return reinterpret_cast<KIrp*>(irp); }

void freeMdls(PIRP irp) {
  PMDL m = irp->MdlAddress;
  while (m) {
    PMDL next = m->Next;
    if (m->MdlFlags & MDL_PAGES_LOCKED) MmUnlockPages(m);
    IoFreeMdl(m);
    m = next;
  }
  irp->MdlAddress = nullptr;
}

// The I/O manager's end of a completed IRP.
void completeFinal(PIRP irp) {
  KIrp* k = kirp(irp);
  if (k->ioManagerOwned) {
    std::lock_guard<std::mutex> g(dispatcherLock());
    k->finished = true;
    dispatcherWake().notify_all();
    return;
  }
  if (irp->UserIosb) *irp->UserIosb = irp->IoStatus;
  if (irp->UserEvent) KeSetEvent(irp->UserEvent, 0, FALSE);
  freeMdls(irp);
  IoFreeIrp(irp);
}

}  // namespace

NTSTATUS ioSendAndWait(PIRP irp, PDEVICE_OBJECT device) {
  KIrp* k = kirp(irp);
  k->ioManagerOwned = true;
  PEPROCESS process = currentThread()->process;
  {
    std::lock_guard<std::mutex> g(process->lock);
    process->irps.insert(irp);
    k->process = process;
  }
  irp->Tail.Overlay.Thread = currentThread();
  NTSTATUS s = IoCallDriver(device, irp);
  {
    std::unique_lock<std::mutex> g(dispatcherLock());
    if (!k->finished && s != STATUS_PENDING)
      klog("driver returned 0x%08X without completing its IRP", static_cast<unsigned>(s));
    dispatcherWake().wait(g, [k] { return k->finished; });
  }
  {
    std::lock_guard<std::mutex> g(process->lock);
    process->irps.erase(irp);
  }
  {
    // processGone may be cancelling this IRP right now; it holds a pin until it is done.
    std::unique_lock<std::mutex> g(dispatcherLock());
    dispatcherWake().wait(g, [irp] { return irp->AllocationFlags == 0; });
  }
  return irp->IoStatus.Status;
}

// Pins the IRP against being freed while another thread cancels it (the AllocationFlags
// byte counts the pins; it is the kernel's own).
bool pinIrp(PIRP irp) {
  std::lock_guard<std::mutex> g(dispatcherLock());
  if (kirp(irp)->finished) return false;
  irp->AllocationFlags++;
  return true;
}

void unpinIrp(PIRP irp) {
  std::lock_guard<std::mutex> g(dispatcherLock());
  irp->AllocationFlags--;
  dispatcherWake().notify_all();
}

}  // namespace hvx::ntos::detail

using namespace hvx::ntos::detail;

namespace hvx::ntos {
std::uint32_t liveIrpCount() { return liveIrps.load(); }
}  // namespace hvx::ntos

extern "C" {

PIRP IoAllocateIrp(CHAR stackSize, BOOLEAN) {
  if (stackSize < 1) stackSize = 1;
  std::size_t size = offsetof(KIrp, stack) + static_cast<std::size_t>(stackSize) * sizeof(IO_STACK_LOCATION);
  auto* k = static_cast<KIrp*>(std::calloc(1, size));
  if (!k) return nullptr;
  PIRP irp = &k->irp;
  irp->Type = 6;
  irp->Size = static_cast<USHORT>(size > 0xFFFF ? 0xFFFF : size);
  irp->StackCount = stackSize;
  irp->CurrentLocation = static_cast<CHAR>(stackSize + 1);
  irp->Tail.Overlay.CurrentStackLocation = &k->stack[static_cast<int>(stackSize)];
  InitializeListHead(&irp->ThreadListEntry);
  liveIrps++;
  return irp;
}

VOID IoFreeIrp(PIRP irp) {
  if (!irp) return;
  liveIrps--;
  std::free(kirp(irp));
}

NTSTATUS IoCallDriver(PDEVICE_OBJECT device, PIRP irp) {
  if (irp->CurrentLocation <= 1) KeBugCheckEx(0x35, reinterpret_cast<ULONG_PTR>(irp), 0, 0, 0);
  irp->CurrentLocation--;
  irp->Tail.Overlay.CurrentStackLocation--;
  PIO_STACK_LOCATION stack = irp->Tail.Overlay.CurrentStackLocation;
  stack->DeviceObject = device;
  PDRIVER_DISPATCH routine = device->DriverObject->MajorFunction[stack->MajorFunction];
  try {
    return routine(device, irp);
  } catch (const hvx::ntos::NtStatusError& e) {
    klog("dispatch of major function %u raised 0x%08X", stack->MajorFunction, static_cast<unsigned>(e.status()));
    return e.status();
  }
}

VOID IoCompleteRequest(PIRP irp, CHAR) {
  if (irp->CurrentLocation > irp->StackCount + 1) KeBugCheckEx(0x44, reinterpret_cast<ULONG_PTR>(irp), 0, 0, 0);
  if (irp->CancelRoutine) {
    klog("IRP completed with its cancel routine still set");
    irp->CancelRoutine = nullptr;
  }
  while (irp->CurrentLocation <= irp->StackCount) {
    PIO_STACK_LOCATION stack = irp->Tail.Overlay.CurrentStackLocation;
    irp->PendingReturned = (stack->Control & SL_PENDING_RETURNED) ? TRUE : FALSE;
    PIO_COMPLETION_ROUTINE routine = stack->CompletionRoutine;
    PVOID context = stack->Context;
    UCHAR control = stack->Control;
    irp->CurrentLocation++;
    irp->Tail.Overlay.CurrentStackLocation++;
    bool upper = irp->CurrentLocation <= irp->StackCount;
    PDEVICE_OBJECT device = upper ? irp->Tail.Overlay.CurrentStackLocation->DeviceObject : nullptr;
    NTSTATUS s = irp->IoStatus.Status;
    bool call = routine && ((NT_SUCCESS(s) && (control & SL_INVOKE_ON_SUCCESS)) ||
                            (!NT_SUCCESS(s) && (control & SL_INVOKE_ON_ERROR)) ||
                            (irp->Cancel && (control & SL_INVOKE_ON_CANCEL)));
    if (call) {
      if (routine(device, irp, context) == STATUS_MORE_PROCESSING_REQUIRED) return;
    } else if (irp->PendingReturned && upper) {
      IoMarkIrpPending(irp);
    }
  }
  completeFinal(irp);
}

PDRIVER_CANCEL IoSetCancelRoutine(PIRP irp, PDRIVER_CANCEL routine) {
  return __atomic_exchange_n(&irp->CancelRoutine, routine, __ATOMIC_SEQ_CST);
}

VOID IoAcquireCancelSpinLock(PKIRQL irql) { KeAcquireSpinLock(&cancelLock, irql); }

VOID IoReleaseCancelSpinLock(KIRQL irql) { KeReleaseSpinLock(&cancelLock, irql); }

BOOLEAN IoCancelIrp(PIRP irp) {
  KIRQL irql;
  IoAcquireCancelSpinLock(&irql);
  irp->Cancel = TRUE;
  PDRIVER_CANCEL routine = IoSetCancelRoutine(irp, nullptr);
  if (!routine) {
    IoReleaseCancelSpinLock(irql);
    return FALSE;
  }
  irp->CancelIrql = irql;
  PDEVICE_OBJECT device =
      irp->CurrentLocation <= irp->StackCount ? irp->Tail.Overlay.CurrentStackLocation->DeviceObject : nullptr;
  routine(device, irp);  // releases the cancel spin lock
  return TRUE;
}

PIRP IoGetTopLevelIrp(void) { return currentThread()->topLevelIrp; }

VOID IoSetTopLevelIrp(PIRP irp) { currentThread()->topLevelIrp = irp; }

BOOLEAN IoIsOperationSynchronous(PIRP irp) {
  PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
  bool paging = (irp->Flags & IRP_PAGING_IO) != 0;
  if (file && (file->Flags & FO_SYNCHRONOUS_IO) && !paging) return TRUE;
  if (irp->Flags & IRP_SYNCHRONOUS_API) return TRUE;
  if (paging && (irp->Flags & IRP_SYNCHRONOUS_PAGING_IO)) return TRUE;
  return FALSE;
}

PEPROCESS IoGetRequestorProcess(PIRP irp) {
  PETHREAD t = irp->Tail.Overlay.Thread;
  return t ? t->process : nullptr;
}

}  // extern "C"
