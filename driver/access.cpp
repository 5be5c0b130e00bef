// The redirector's access rule: capturing the caller's user SID, the user-SID list under
// "ShareNetwork", and the identity checks of the service's own controls.
#include "access.h"

#include <cstring>

#include <hvxntos.h>

#include "rdrdata.h"
#include "slot.h"

namespace {

// The user SID of the current thread's effective token, as the kernel's pool gives it.
PTOKEN_USER queryTokenUser(BOOLEAN* system) {
  SECURITY_SUBJECT_CONTEXT subject;
  SeCaptureSubjectContext(&subject);
  PACCESS_TOKEN token = SeQuerySubjectContextToken(&subject);
  PVOID info = nullptr;
  NTSTATUS status = token ? SeQueryInformationToken(token, TokenUser, &info) : STATUS_NO_TOKEN;
  if (system) *system = token && SeTokenIsAdmin(token);
  SeReleaseSubjectContext(&subject);
  return NT_SUCCESS(status) ? static_cast<PTOKEN_USER>(info) : nullptr;
}

}  // namespace

NTSTATUS captureCallerSid(PSID* sid, ULONG* length) {
  TraceScope trace(rdrTraceId(RDR_UNIT_ACCESS, 1));
  *sid = nullptr;
  *length = 0;
  PTOKEN_USER user = queryTokenUser(nullptr);
  if (!user) return STATUS_NO_TOKEN;
  ULONG n = RtlLengthSid(user->User.Sid);
  PVOID copy = rdrAllocate(n);
  if (!copy) {
    ExFreePool(user);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  std::memcpy(copy, user->User.Sid, n);
  ExFreePool(user);
  *sid = copy;
  *length = n;
  return STATUS_SUCCESS;
}

NTSTATUS checkCallerAccess(PSID sid) {
  TraceScope trace(rdrTraceId(RDR_UNIT_ACCESS, 2));
  if (RdrExtension->ShareNetwork) return STATUS_SUCCESS;
  if (!sid) return STATUS_ACCESS_DENIED;
  NTSTATUS status = STATUS_ACCESS_DENIED;
  KeEnterCriticalRegion();
  ExAcquireResourceSharedLite(&RdrExtension->SidListResource, TRUE);
  for (PLIST_ENTRY e = RdrExtension->UserSidList.Flink; e != &RdrExtension->UserSidList; e = e->Flink) {
    auto* entry = CONTAINING_RECORD(e, UserSidEntry, Links);
    if (RtlEqualSid(entry->Sid, sid)) {
      status = STATUS_SUCCESS;
      break;
    }
  }
  ExReleaseResourceLite(&RdrExtension->SidListResource);
  KeLeaveCriticalRegion();
  return status;
}

NTSTATUS checkCurrentCaller() {
  PSID sid = nullptr;
  ULONG length = 0;
  NTSTATUS status = captureCallerSid(&sid, &length);
  if (NT_SUCCESS(status))
    status = checkCallerAccess(sid);
  else
    status = STATUS_ACCESS_DENIED;
  rdrFree(sid);
  return status;
}

BOOLEAN callerIsService() {
  TraceScope trace(rdrTraceId(RDR_UNIT_ACCESS, 3));
  BOOLEAN system = FALSE;
  PTOKEN_USER user = queryTokenUser(&system);
  if (!user) return FALSE;
  BOOLEAN own = RtlEqualSid(user->User.Sid, hvx::ntos::kernelUserSid());
  ExFreePool(user);
  return system || own;
}

BOOLEAN callerIsRegisteredService() {
  PEPROCESS current = PsGetCurrentProcess();
  BOOLEAN found = FALSE;
  for (ULONG i = 0; i < hvx::rdr::kSlotCount && !found; ++i) {
    ServiceSlot* s = referenceSlot(i);
    if (s && s->ServiceProcess == current) found = TRUE;
    dereferenceSlot(s);
  }
  return found;
}

VOID freeUserLists() {
  KeEnterCriticalRegion();
  ExAcquireResourceExclusiveLite(&RdrExtension->SidListResource, TRUE);
  while (!IsListEmpty(&RdrExtension->UserSidList)) {
    auto* entry = CONTAINING_RECORD(RemoveHeadList(&RdrExtension->UserSidList), UserSidEntry, Links);
    RtlZeroMemory(entry->SidBytes, entry->SidLength);
    rdrFree(entry);
  }
  ExReleaseResourceLite(&RdrExtension->SidListResource);
  KeLeaveCriticalRegion();
  KIRQL irql;
  KeAcquireSpinLock(&RdrExtension->LogonQueueLock, &irql);
  while (!IsListEmpty(&RdrExtension->LogonQueue)) {
    auto* message = CONTAINING_RECORD(RemoveHeadList(&RdrExtension->LogonQueue), LogonMessage, Links);
    RtlZeroMemory(message->Data, message->DataLength);
    rdrFree(message);
  }
  KeReleaseSpinLock(&RdrExtension->LogonQueueLock, irql);
}
