// File-system control dispatch: the network provider's controls (connections of drive
// letters and printer ports, the user-SID list, UNC deregistration, the slot bitmap and the
// logon credential record), with the work items that complete the pending ones.
#include <cstring>

#include <hvxbyteorder.h>
#include <hvxntos.h>

#include "access.h"
#include "channel.h"
#include "rdrdata.h"
#include "slot.h"

#ifndef STATUS_DEVICE_ALREADY_ATTACHED
#define STATUS_DEVICE_ALREADY_ATTACHED ((NTSTATUS)0xC0000038)
#endif

namespace {

namespace bo = hvx::byteorder;
namespace hdr = hvx::rdr::header;
namespace cq = hvx::rdr::connectionQuery;
namespace cd = hvx::rdr::connectionDelete;

RdrWorkContext* newWorkContext(PIRP irp, const void* data, ULONG length) {
  auto* context = static_cast<RdrWorkContext*>(rdrAllocate(offsetof(RdrWorkContext, Data) + length + 1));
  if (!context) return nullptr;
  context->NodeTypeCode = RDR_NTC_WORK_CONTEXT;
  context->NodeByteSize = sizeof(RdrWorkContext);
  context->Irp = irp;
  context->DataLength = length;
  if (length) std::memcpy(context->Data, data, length);
  return context;
}

VOID queueWork(RdrWorkContext* context, PWORKER_THREAD_ROUTINE routine) {
  IoMarkIrpPending(context->Irp);
  ExInitializeWorkItem(&context->Item, routine, context);
  ExQueueWorkItem(&context->Item, DelayedWorkQueue);
}

// The name of a tree connection after its local-device part ("\X:" or "\LPTn:").
NTSTATUS getConnection(PIRP irp, PIO_STACK_LOCATION stack) {
  auto* b = static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer);
  ULONG in = stack->Parameters.FileSystemControl.InputBufferLength;
  ULONG out = stack->Parameters.FileSystemControl.OutputBufferLength;
  if (!b || in < cq::MinLength || out < cq::MinLength || bo::getLe32(b, cq::Version) != 1) {
    if (b && out >= cq::MinLength) {
      bo::putLe32(b, cq::Version, 1);
      bo::putLe32(b, cq::NameLength, 0);
      bo::putLe16(b, cq::Name, 0);
      return rdrCompleteRequest(irp, STATUS_INVALID_PARAMETER, cq::MinLength);
    }
    return rdrCompleteRequest(irp, STATUS_INVALID_PARAMETER, 0);
  }
  bo::putLe32(b, cq::Version, 1);
  ULONG kind = bo::getLe32(b, cq::Kind), number = bo::getLe32(b, cq::Number);
  RdrFcb** entry = nullptr;
  ULONG skip = 0;  // characters of the local-device part
  if (kind == hvx::rdr::kConnectionDrive && number >= 1 && number <= 26) {
    entry = &RdrExtension->DriveConnections[number - 1];
    skip = 3;
  } else if (kind == hvx::rdr::kConnectionPort && number >= 1 && number <= 9) {
    entry = &RdrExtension->PortConnections[number - 1];
    skip = 6;
  } else {
    return rdrCompleteRequest(irp, STATUS_INVALID_PARAMETER, 0);
  }
  NTSTATUS status = STATUS_SUCCESS;
  ULONG bytes = cq::MinLength;
  KeEnterCriticalRegion();
  ExAcquireResourceSharedLite(&RdrExtension->FcbListResource, TRUE);
  RdrFcb* fcb = *entry;
  if (!fcb) {
    bo::putLe32(b, cq::NameLength, 0);
    bo::putLe16(b, cq::Name, 0);
  } else {
    ULONG chars = fcb->FullName.Length / 2;
    ULONG copied = chars > skip ? (chars - skip) * 2 : 0;
    ULONG nameLength = copied + 4;  // the leading backslash and the terminator
    bo::putLe32(b, cq::NameLength, nameLength);
    if (cq::Name + nameLength > out) {
      bo::putLe16(b, cq::Name, 0);
      status = STATUS_UNSUCCESSFUL;
    } else {
      std::memset(b + cq::Name, 0, out - cq::Name);
      bo::putLe16(b, cq::Name, u'\\');
      if (copied) std::memcpy(b + cq::Name + 2, fcb->FullName.Buffer + skip, copied);
      bytes = cq::Name + nameLength;
    }
  }
  ExReleaseResourceLite(&RdrExtension->FcbListResource);
  KeLeaveCriticalRegion();
  return rdrCompleteRequest(irp, status, bytes);
}

// The table entry an add names: "\A:\..." to "\Z:\..." or "\LPT1:\..." to "\LPT9:\...".
BOOLEAN connectionPathEntry(const WCHAR* path, ULONG chars, ULONG* index, BOOLEAN* port) {
  if (chars >= 4 && path[0] == u'\\' && path[1] >= u'A' && path[1] <= u'Z' && path[2] == u':' && path[3] == u'\\') {
    *index = path[1] - u'A';
    *port = FALSE;
    return TRUE;
  }
  if (chars >= 7 && path[0] == u'\\' && path[1] == u'L' && path[2] == u'P' && path[3] == u'T' && path[4] >= u'1' &&
      path[4] <= u'9' && path[5] == u':' && path[6] == u'\\') {
    *index = path[4] - u'1';
    *port = TRUE;
    return TRUE;
  }
  return FALSE;
}

HANDLE* connectionHandle(ULONG index, BOOLEAN port) {
  return port ? &RdrExtension->PortHandles[index] : &RdrExtension->DriveHandles[index];
}

// The handle of the driver's own open of a connection, or null (set and taken by work items).
HANDLE keptHandle(ULONG index, BOOLEAN port) {
  return __atomic_load_n(connectionHandle(index, port), __ATOMIC_ACQUIRE);
}

VOID addConnectionWork(PVOID parameter) {
  auto* context = static_cast<RdrWorkContext*>(parameter);
  NTSTATUS status = PsImpersonateClient(PsGetCurrentThread(), context->Token, FALSE, FALSE, SecurityImpersonation);
  HANDLE handle = nullptr;
  if (NT_SUCCESS(status)) {
    ULONG deviceBytes = 0;
    while (hvx::rdr::kDeviceName[deviceBytes / 2]) deviceBytes += 2;
    ULONG total = deviceBytes + context->DataLength;
    auto* name = static_cast<WCHAR*>(rdrAllocate(total + 2));
    if (!name) {
      status = STATUS_INSUFFICIENT_RESOURCES;
    } else {
      std::memcpy(name, hvx::rdr::kDeviceName, deviceBytes);
      std::memcpy(reinterpret_cast<PUCHAR>(name) + deviceBytes, context->Data, context->DataLength);
      UNICODE_STRING path{static_cast<USHORT>(total), static_cast<USHORT>(total + 2), name};
      OBJECT_ATTRIBUTES attributes;
      InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
      IO_STATUS_BLOCK io{};
      status = ZwCreateFile(&handle, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes,
                            &io, nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_VALID_FLAGS, FILE_OPEN,
                            FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE | FILE_CREATE_TREE_CONNECTION,
                            nullptr, 0);
      rdrFree(name);
    }
    PsRevertToSelf();
  }
  if (NT_SUCCESS(status)) {
    HANDLE* kept = connectionHandle(context->Index, context->Port);
    if (InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(kept), handle, nullptr) != nullptr) {
      ZwClose(handle);  // another add of the same entry was quicker
      status = STATUS_DEVICE_ALREADY_ATTACHED;
    }
  }
  ObDereferenceObject(context->Token);
  PIRP irp = context->Irp;
  rdrFree(context);
  rdrCompleteRequest(irp, status, 0);
}

NTSTATUS addConnection(PIRP irp, PIO_STACK_LOCATION stack) {
  auto* b = static_cast<const UCHAR*>(irp->AssociatedIrp.SystemBuffer);
  ULONG in = stack->Parameters.FileSystemControl.InputBufferLength;
  if (!b || in == 0 || in % 2 || in > hvx::rdr::kMaxConnectionPath)
    return rdrCompleteRequest(irp, STATUS_INVALID_PARAMETER, 0);
  WCHAR prefix[7] = {};
  std::memcpy(prefix, b, in < sizeof prefix ? in : sizeof prefix);
  ULONG index = 0;
  BOOLEAN port = FALSE;
  if (!connectionPathEntry(prefix, in / 2, &index, &port)) return rdrCompleteRequest(irp, STATUS_INVALID_PARAMETER, 0);
  if (keptHandle(index, port)) return rdrCompleteRequest(irp, STATUS_DEVICE_ALREADY_ATTACHED, 0);
  RdrWorkContext* context = newWorkContext(irp, b, in);
  if (!context) return rdrCompleteRequest(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
  SECURITY_SUBJECT_CONTEXT subject;
  SeCaptureSubjectContext(&subject);
  context->Token = SeQuerySubjectContextToken(&subject);
  ObReferenceObject(context->Token);
  SeReleaseSubjectContext(&subject);
  context->Index = index;
  context->Port = port;
  queueWork(context, addConnectionWork);
  return STATUS_PENDING;
}

VOID deleteConnectionWork(PVOID parameter) {
  auto* context = static_cast<RdrWorkContext*>(parameter);
  HANDLE handle = InterlockedExchangePointer(
      reinterpret_cast<PVOID volatile*>(connectionHandle(context->Index, context->Port)), nullptr);
  NTSTATUS status = handle ? ZwClose(handle) : STATUS_INVALID_PARAMETER;
  PIRP irp = context->Irp;
  rdrFree(context);
  rdrCompleteRequest(irp, status, 0);
}

// Asks the service whether files are open on the connection (header-only device control).
NTSTATUS checkDriveInUse(ULONG slotNumber, ULONG hostHandle, ULONG* information) {
  *information = 0;
  NTSTATUS status = acquireSlot(slotNumber, nullptr);
  if (!NT_SUCCESS(status)) return status;
  ServiceSlot* slot = heldSlot(slotNumber);
  prepareHeader(slot, nullptr, hostHandle);
  slot->CurrentHeaderSystem[hdr::MajorFunction] = hvx::rdr::kMajorDeviceControl;
  bo::putLe32(slot->CurrentHeaderSystem, hdr::DcControlCode, hvx::rdr::IOCTL_RDR_CHECK_DRIVE_IN_USE);
  status = postRequest(slot);
  if (NT_SUCCESS(status)) {
    status = static_cast<NTSTATUS>(bo::getLe32(slot->CurrentHeaderSystem, hdr::Status));
    *information = bo::getLe32(slot->CurrentHeaderSystem, hdr::Information);
  }
  releaseSlot(slotNumber);
  return status;
}

NTSTATUS deleteConnection(PIRP irp, PIO_STACK_LOCATION stack) {
  auto* b = static_cast<const UCHAR*>(irp->AssociatedIrp.SystemBuffer);
  if (!b || stack->Parameters.FileSystemControl.InputBufferLength < cd::Length)
    return rdrCompleteRequest(irp, STATUS_INVALID_PARAMETER, 0);
  ULONG kind = bo::getLe32(b, cd::Kind), number = bo::getLe32(b, cd::Number);
  BOOLEAN force = b[cd::Force] != 0;
  ULONG index = 0, slot = 0;
  BOOLEAN port = FALSE;
  if (kind == hvx::rdr::kConnectionDrive && number >= 1 && number <= 26) {
    index = number - 1;
    slot = hvx::rdr::SERVICE_SLOT_MAIN;
  } else if (kind == hvx::rdr::kConnectionPort && number >= 1 && number <= 9) {
    index = number - 1;
    slot = number - 1;
    port = TRUE;
  } else {
    return rdrCompleteRequest(irp, STATUS_INVALID_PARAMETER, 0);
  }
  ULONG hostHandle = 0;
  BOOLEAN connected = FALSE;
  KeEnterCriticalRegion();
  ExAcquireResourceSharedLite(&RdrExtension->FcbListResource, TRUE);
  RdrFcb* fcb = port ? RdrExtension->PortConnections[index] : RdrExtension->DriveConnections[index];
  if (fcb && keptHandle(index, port)) {
    connected = TRUE;
    if (!IsListEmpty(&fcb->CcbList)) hostHandle = CONTAINING_RECORD(fcb->CcbList.Flink, RdrCcb, Links)->HostHandle;
  }
  ExReleaseResourceLite(&RdrExtension->FcbListResource);
  KeLeaveCriticalRegion();
  if (!connected) return rdrCompleteRequest(irp, STATUS_INVALID_PARAMETER, 0);
  if (!force) {
    ULONG information = 0;
    NTSTATUS status = checkDriveInUse(slot, hostHandle, &information);
    if (!NT_SUCCESS(status)) return rdrCompleteRequest(irp, status, information);
  }
  RdrWorkContext* context = newWorkContext(irp, nullptr, 0);
  if (!context) return rdrCompleteRequest(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
  context->Index = index;
  context->Port = port;
  queueWork(context, deleteConnectionWork);
  return STATUS_PENDING;
}

// The SID a control carries: valid and exactly as long as its input.
BOOLEAN validSidInput(const UCHAR* b, ULONG length) {
  if (!b || length < 8 || length > 8 + 4 * SID_MAX_SUB_AUTHORITIES) return FALSE;
  if (length != 8 + 4u * b[1]) return FALSE;
  return RtlValidSid(const_cast<UCHAR*>(b)) && RtlLengthSid(const_cast<UCHAR*>(b)) == length;
}

// The checks of both SID controls: a system caller, and a valid SID of the input's length.
NTSTATUS checkSidControl(PIRP irp, PIO_STACK_LOCATION stack, const UCHAR** b, ULONG* in) {
  *b = static_cast<const UCHAR*>(irp->AssociatedIrp.SystemBuffer);
  *in = stack->Parameters.FileSystemControl.InputBufferLength;
  if (!callerIsService()) return STATUS_ACCESS_DENIED;
  return validSidInput(*b, *in) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

NTSTATUS addUserSid(PIRP irp, PIO_STACK_LOCATION stack) {
  const UCHAR* b = nullptr;
  ULONG in = 0;
  NTSTATUS checked = checkSidControl(irp, stack, &b, &in);
  if (!NT_SUCCESS(checked)) return rdrCompleteRequest(irp, checked, 0);
  NTSTATUS status = STATUS_SUCCESS;
  KeEnterCriticalRegion();
  ExAcquireResourceExclusiveLite(&RdrExtension->SidListResource, TRUE);
  if (RdrExtension->ShareNetwork || IsListEmpty(&RdrExtension->UserSidList)) {
    auto* entry = static_cast<UserSidEntry*>(rdrAllocate(offsetof(UserSidEntry, SidBytes) + in));
    if (!entry) {
      status = STATUS_INSUFFICIENT_RESOURCES;
    } else {
      entry->NodeTypeCode = RDR_NTC_USER_SID;
      entry->NodeByteSize = static_cast<CSHORT>(offsetof(UserSidEntry, SidBytes) + in);
      std::memcpy(entry->SidBytes, b, in);
      entry->Sid = entry->SidBytes;
      entry->SidLength = in;
      InsertTailList(&RdrExtension->UserSidList, &entry->Links);
    }
  } else {
    status = STATUS_ACCESS_DENIED;
  }
  ExReleaseResourceLite(&RdrExtension->SidListResource);
  KeLeaveCriticalRegion();
  return rdrCompleteRequest(irp, status, 0);
}

NTSTATUS removeUserSid(PIRP irp, PIO_STACK_LOCATION stack) {
  const UCHAR* b = nullptr;
  ULONG in = 0;
  NTSTATUS checked = checkSidControl(irp, stack, &b, &in);
  if (!NT_SUCCESS(checked)) return rdrCompleteRequest(irp, checked, 0);
  NTSTATUS status = STATUS_INVALID_PARAMETER;
  KeEnterCriticalRegion();
  ExAcquireResourceExclusiveLite(&RdrExtension->SidListResource, TRUE);
  for (PLIST_ENTRY e = RdrExtension->UserSidList.Flink; e != &RdrExtension->UserSidList; e = e->Flink) {
    auto* entry = CONTAINING_RECORD(e, UserSidEntry, Links);
    if (RtlEqualSid(entry->Sid, const_cast<UCHAR*>(b))) {
      RemoveEntryList(e);
      rdrFree(entry);
      status = STATUS_SUCCESS;
      break;
    }
  }
  ExReleaseResourceLite(&RdrExtension->SidListResource);
  KeLeaveCriticalRegion();
  return rdrCompleteRequest(irp, status, 0);
}

VOID deregisterUncWork(PVOID parameter) {
  auto* context = static_cast<RdrWorkContext*>(parameter);
  ExAcquireFastMutex(&RdrExtension->SlotTableMutex);
  HANDLE unc = RdrExtension->UncProvider;
  RdrExtension->UncProvider = nullptr;
  ExReleaseFastMutex(&RdrExtension->SlotTableMutex);
  if (unc) FsRtlDeregisterUncProvider(unc);
  PIRP irp = context->Irp;
  rdrFree(context);
  rdrCompleteRequest(irp, STATUS_SUCCESS, 0);
}

NTSTATUS slotBitmap(PIRP irp, PIO_STACK_LOCATION stack) {
  auto* b = static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer);
  if (!b || stack->Parameters.FileSystemControl.OutputBufferLength < 4)
    return rdrCompleteRequest(irp, STATUS_UNSUCCESSFUL, 0);
  ULONG bits = 0;
  for (ULONG n = 0; n < hvx::rdr::kSlotCount; ++n) {
    ServiceSlot* s = referenceSlot(n);
    if (s) bits |= 1u << n;
    dereferenceSlot(s);
  }
  bo::putLe32(b, 0, bits);
  return rdrCompleteRequest(irp, STATUS_SUCCESS, 4);
}

NTSTATUS setLogonCredentials(PIRP irp, PIO_STACK_LOCATION stack) {
  auto* b = static_cast<const UCHAR*>(irp->AssociatedIrp.SystemBuffer);
  ULONG in = stack->Parameters.FileSystemControl.InputBufferLength;
  if (!b || in == 0) return rdrCompleteRequest(irp, STATUS_INVALID_PARAMETER, 0);
  auto* message = static_cast<LogonMessage*>(rdrAllocate(offsetof(LogonMessage, Data) + in));
  if (!message) return rdrCompleteRequest(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
  message->NodeTypeCode = RDR_NTC_LOGON_MESSAGE;
  message->NodeByteSize = sizeof(LogonMessage);
  message->TotalSize = in + 12;
  message->DataLength = in;
  std::memcpy(message->Data, b, in);
  NTSTATUS status = STATUS_SUCCESS;
  KIRQL irql;
  KeAcquireSpinLock(&RdrExtension->LogonQueueLock, &irql);
  if (IsListEmpty(&RdrExtension->LogonQueue)) {
    InsertTailList(&RdrExtension->LogonQueue, &message->Links);
    message = nullptr;
  } else {
    status = STATUS_INVALID_PARAMETER;
  }
  KeReleaseSpinLock(&RdrExtension->LogonQueueLock, irql);
  if (message) {
    RtlZeroMemory(message->Data, in);
    rdrFree(message);
  }
  return rdrCompleteRequest(irp, status, 0);
}

NTSTATUS commonFileSystemControl(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->MinorFunction != IRP_MN_USER_FS_REQUEST) return rdrCompleteRequest(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  ULONG code = stack->Parameters.FileSystemControl.FsControlCode;
  TraceScope trace(rdrTraceId(RDR_UNIT_FSCTRL, 1));
  trace.data(1, static_cast<std::int32_t>(code));
  switch (code) {
    case hvx::rdr::FSCTL_RDR_GET_CONNECTION: return getConnection(irp, stack);
    case hvx::rdr::FSCTL_RDR_ADD_CONNECTION: return addConnection(irp, stack);
    case hvx::rdr::FSCTL_RDR_DELETE_CONNECTION: return deleteConnection(irp, stack);
    case hvx::rdr::FSCTL_RDR_ADD_USER_SID: return addUserSid(irp, stack);
    case hvx::rdr::FSCTL_RDR_REMOVE_USER_SID: return removeUserSid(irp, stack);
    case hvx::rdr::FSCTL_RDR_DEREGISTER_UNC_PROVIDER: {
      RdrWorkContext* context = newWorkContext(irp, nullptr, 0);
      if (!context) return rdrCompleteRequest(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
      queueWork(context, deregisterUncWork);
      return STATUS_PENDING;
    }
    case hvx::rdr::FSCTL_RDR_GET_SLOT_BITMAP: return slotBitmap(irp, stack);
    case hvx::rdr::FSCTL_RDR_SET_LOGON_CREDENTIALS: return setLogonCredentials(irp, stack);
    case 0x90000:
    case 0x90004:
    case 0x90008:
    case 0x9000C:
    case 0x90010:
    case 0x90014:
    case 0x90050: return rdrCompleteRequest(irp, STATUS_NOT_SUPPORTED, 0);
    default: return rdrCompleteRequest(irp, STATUS_INVALID_PARAMETER, 0);
  }
}

}  // namespace

NTSTATUS RdrFileSystemControl(PDEVICE_OBJECT device, PIRP irp) {
  return rdrGuardedDispatch(device, irp, commonFileSystemControl, "file-system control", 2);
}
