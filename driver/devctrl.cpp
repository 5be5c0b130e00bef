// Device-control dispatch: the service's channel controls, and the controls other callers
// send that the driver forwards to the service (stop, host request, reload of the extension
// list, the UNC router's path query) or answers itself (the queued logon message).
#include <cstring>

#include <hvxbyteorder.h>
#include <hvxntos.h>

#include "access.h"
#include "channel.h"
#include "rdrdata.h"
#include "slot.h"

namespace {

namespace bo = hvx::byteorder;
namespace hdr = hvx::rdr::header;

// One forwarded control on one slot: the input goes into the data buffer, the caller's SID
// (when asked for) behind the header; the answer's bytes come back into the output.
struct Forward {
  ULONG code;
  const UCHAR* input;
  ULONG inputLength;  // bytes placed in the data buffer
  ULONG callerInputLength;
  UCHAR* output;
  ULONG outputRoom;
  BOOLEAN withSid;
};

NTSTATUS forwardOnSlot(ULONG n, const Forward& f, ULONG* information) {
  TraceScope trace(rdrTraceId(RDR_UNIT_DEVCTRL, 1));
  trace.data(1, static_cast<std::int32_t>(f.code));
  *information = 0;
  PSID sid = nullptr;
  ULONG sidLength = 0;
  if (f.withSid) {
    NTSTATUS captured = captureCallerSid(&sid, &sidLength);
    if (!NT_SUCCESS(captured)) return STATUS_ACCESS_DENIED;
    NTSTATUS access = checkCallerAccess(sid);
    if (!NT_SUCCESS(access)) {
      rdrFree(sid);
      return access;
    }
  }
  NTSTATUS status = acquireSlot(n, nullptr);
  if (!NT_SUCCESS(status)) {
    rdrFree(sid);
    return status;
  }
  ServiceSlot* slot = heldSlot(n);
  prepareHeader(slot, nullptr, 0);
  PUCHAR h = slot->CurrentHeaderSystem;
  h[hdr::MajorFunction] = hvx::rdr::kMajorDeviceControl;
  bo::putLe32(h, hdr::DcOutputLength, f.outputRoom);
  bo::putLe32(h, hdr::DcInputLength, f.callerInputLength);
  bo::putLe32(h, hdr::DcControlCode, f.code);
  status = copyBounded(f.input, f.inputLength, slot->DataSystem, slot->DataLength);
  if (NT_SUCCESS(status) && f.withSid) {
    status = copyBounded(sid, sidLength, h + hdr::Length, slot->HeaderLength - hdr::Length);
    bo::putLe32(h, hdr::DcSidLength, sidLength);
    bo::putLe32(h, hdr::DcSidAddress, slot->CurrentHeaderService + hdr::Length);
    bo::putLe32(h, hdr::Information, hdr::Length + sidLength);
  }
  rdrFree(sid);
  if (NT_SUCCESS(status)) status = postRequest(slot);
  if (NT_SUCCESS(status)) {
    status = static_cast<NTSTATUS>(bo::getLe32(h, hdr::Status));
    ULONG answered = bo::getLe32(h, hdr::Information);
    ULONG copy = answered;
    if (copy > slot->DataLength) copy = slot->DataLength;
    if (copy > f.outputRoom) copy = f.outputRoom;
    if (copy && f.output) {
      try {
        std::memcpy(f.output, slot->DataSystem, copy);
      } catch (const hvx::ntos::NtStatusError& e) {
        status = e.status();
        copy = 0;
      }
    }
    *information = f.output ? copy : answered;
  }
  releaseSlot(n);
  return status;
}

NTSTATUS queryPath(PIRP irp, PIO_STACK_LOCATION stack) {
  namespace qp = hvx::rdr::queryPathRequest;
  ULONG in = stack->Parameters.DeviceIoControl.InputBufferLength;
  auto* request = static_cast<const QUERY_PATH_REQUEST*>(stack->Parameters.DeviceIoControl.Type3InputBuffer);
  ULONG nameOffset = static_cast<ULONG>(offsetof(QUERY_PATH_REQUEST, FilePathName));
  if (!request || in < nameOffset || !irp->UserBuffer) return rdrCompleteRequest(irp, STATUS_INVALID_PARAMETER, 0);
  // A user-mode sender's buffers must lie in its own memory (the router sends from the kernel).
  if (irp->RequestorMode == UserMode) {
    ProbeForRead(request, in, 1);
    ProbeForWrite(irp->UserBuffer, stack->Parameters.DeviceIoControl.OutputBufferLength, 1);
  }
  if (request->PathNameLength > in - nameOffset) return rdrCompleteRequest(irp, STATUS_INVALID_PARAMETER, 0);
  // The service reads the record as the original lays it out: the name at byte 8.
  ULONG length = qp::FilePathName + request->PathNameLength;
  auto* record = static_cast<PUCHAR>(rdrAllocate(length));
  if (!record) return rdrCompleteRequest(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
  bo::putLe32(record, qp::PathNameLength, request->PathNameLength);
  std::memcpy(record + qp::FilePathName, request->FilePathName, request->PathNameLength);
  Forward f{IOCTL_REDIR_QUERY_PATH,
            record,
            length,
            length,
            static_cast<UCHAR*>(irp->UserBuffer),
            stack->Parameters.DeviceIoControl.OutputBufferLength,
            TRUE};
  ULONG information = 0;
  NTSTATUS status = forwardOnSlot(hvx::rdr::SERVICE_SLOT_MAIN, f, &information);
  if (!NT_SUCCESS(status) && status != STATUS_ACCESS_DENIED)
    status = forwardOnSlot(hvx::rdr::SERVICE_SLOT_FALLBACK, f, &information);
  rdrFree(record);
  return rdrCompleteRequest(irp, status, NT_SUCCESS(status) ? information : 0);
}

NTSTATUS hostIoctl(PIRP irp, PIO_STACK_LOCATION stack) {
  auto* buffer = static_cast<UCHAR*>(irp->AssociatedIrp.SystemBuffer);
  ULONG in = stack->Parameters.DeviceIoControl.InputBufferLength;
  ULONG out = stack->Parameters.DeviceIoControl.OutputBufferLength;
  Forward f{hvx::rdr::IOCTL_RDR_HOST_IOCTL, buffer, buffer ? in : 0, in, buffer, buffer ? out : 0, TRUE};
  ULONG information = 0;
  NTSTATUS status = forwardOnSlot(hvx::rdr::SERVICE_SLOT_MAIN, f, &information);
  return rdrCompleteRequest(irp, status, information);
}

// A header-only control: the caller must pass the access rule like every forwarded one.
NTSTATUS headerOnly(PIRP irp, ULONG code) {
  NTSTATUS access = checkCurrentCaller();
  if (!NT_SUCCESS(access)) return rdrCompleteRequest(irp, access, 0);
  Forward f{code, nullptr, 0, 0, nullptr, 0, FALSE};
  ULONG information = 0;
  if (code == hvx::rdr::IOCTL_RDR_STOP_SERVICE) {
    for (ULONG n = 0; n < hvx::rdr::kSlotCount; ++n) forwardOnSlot(n, f, &information);
    return rdrCompleteRequest(irp, STATUS_SUCCESS, 0);
  }
  NTSTATUS status = forwardOnSlot(hvx::rdr::SERVICE_SLOT_MAIN, f, &information);
  return rdrCompleteRequest(irp, status, information);
}

NTSTATUS getLogonCredentials(PIRP irp, PIO_STACK_LOCATION stack) {
  if (!callerIsRegisteredService()) return rdrCompleteRequest(irp, STATUS_ACCESS_DENIED, 0);
  auto* buffer = static_cast<UCHAR*>(irp->AssociatedIrp.SystemBuffer);
  ULONG out = stack->Parameters.DeviceIoControl.OutputBufferLength;
  NTSTATUS status = STATUS_SUCCESS;
  ULONG bytes = 0;
  KIRQL irql;
  KeAcquireSpinLock(&RdrExtension->LogonQueueLock, &irql);
  if (!IsListEmpty(&RdrExtension->LogonQueue)) {
    auto* message = CONTAINING_RECORD(RdrExtension->LogonQueue.Flink, LogonMessage, Links);
    if (buffer && message->DataLength <= out) {
      std::memcpy(buffer, message->Data, message->DataLength);
      bytes = message->DataLength;
    } else {
      status = STATUS_UNSUCCESSFUL;
    }
  }
  KeReleaseSpinLock(&RdrExtension->LogonQueueLock, irql);
  return rdrCompleteRequest(irp, status, bytes);
}

NTSTATUS commonDeviceControl(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  switch (stack->Parameters.DeviceIoControl.IoControlCode) {
    case hvx::rdr::IOCTL_RDR_REGISTER_SLOT: return channelRegister(irp, stack);
    case hvx::rdr::IOCTL_RDR_UNREGISTER_SLOT: return channelUnregister(irp, stack);
    case hvx::rdr::IOCTL_RDR_EXCHANGE: return channelExchange(irp, stack);
    case IOCTL_REDIR_QUERY_PATH: return queryPath(irp, stack);
    case hvx::rdr::IOCTL_RDR_HOST_IOCTL: return hostIoctl(irp, stack);
    case hvx::rdr::IOCTL_RDR_STOP_SERVICE:
    case hvx::rdr::IOCTL_RDR_RELOAD_EXTENSIONS: return headerOnly(irp, stack->Parameters.DeviceIoControl.IoControlCode);
    case hvx::rdr::IOCTL_RDR_NO_OPERATION: return rdrCompleteRequest(irp, STATUS_SUCCESS, 0);
    case hvx::rdr::IOCTL_RDR_GET_LOGON_CREDENTIALS: return getLogonCredentials(irp, stack);
    default: return rdrCompleteRequest(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
}

}  // namespace

NTSTATUS RdrDeviceControl(PDEVICE_OBJECT device, PIRP irp) {
  return rdrGuardedDispatch(device, irp, commonDeviceControl, "device control", 1);
}
