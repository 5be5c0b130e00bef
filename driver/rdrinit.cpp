// Start and unload of the redirector: the device and its DOS link, the dispatch table, the
// device extension, the "ShareNetwork" setting, the widened device access, the UNC provider
// registration from a work item, and the unload that frees every table.
#include <cstring>

#include <hvxntos.h>

#include "access.h"
#include "channel.h"
#include "dispatch.h"
#include "rdrdata.h"

namespace {

constexpr ACCESS_MASK kWidenedAccess = 0x12019F;
const char16_t kSecurityKey[] =
    u"\\Registry\\Machine\\Software\\Corvane\\Tessary\\CurrentVersion\\Internal_Components\\Security";

// Takes the value only as a 4-byte REG_DWORD.
NTSTATUS shareNetworkValue(PWSTR, ULONG type, PVOID data, ULONG length, PVOID, PVOID entry) {
  if (type == REG_DWORD && length == 4 && data)
    std::memcpy(entry, data, 4);
  else
    DbgPrint("hvxsfrdr: \"ShareNetwork\" is not a 4-byte REG_DWORD and is ignored\n");
  return STATUS_SUCCESS;
}

VOID uncRegistrationWork(PVOID parameter) {
  KeWaitForSingleObject(&RdrInitDoneEvent, Executive, UserMode, FALSE, nullptr);
  // A failed start has removed the device: this item touches nothing of it.
  if (__atomic_load_n(&RdrStartSucceeded, __ATOMIC_ACQUIRE)) {
    ExAcquireFastMutex(&RdrExtension->SlotTableMutex);
    if (!RdrExtension->UncProvider) {
      UNICODE_STRING name;
      RtlInitUnicodeString(&name, hvx::rdr::kDeviceName);
      HANDLE handle = nullptr;
      NTSTATUS status = FsRtlRegisterUncProvider(&handle, &name, FALSE);
      if (NT_SUCCESS(status))
        RdrExtension->UncProvider = handle;
      else
        DbgPrint("hvxsfrdr: UNC provider registration failed (0x%08X)\n", static_cast<unsigned>(status));
    }
    ExReleaseFastMutex(&RdrExtension->SlotTableMutex);
  }
  rdrFree(parameter);
}

VOID widenDeviceAccess(PDEVICE_OBJECT device) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  BOOLEAN allocated = FALSE;
  if (!NT_SUCCESS(ObGetObjectSecurity(device, &descriptor, &allocated)) || !descriptor) return;
  BOOLEAN present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (NT_SUCCESS(RtlGetDaclSecurityDescriptor(descriptor, &present, &dacl, &defaulted)) && present && dacl) {
    for (ULONG i = 0; i < dacl->AceCount; ++i) {
      PVOID ace = nullptr;
      if (!NT_SUCCESS(RtlGetAce(dacl, i, &ace))) break;
      auto* allowed = static_cast<PACCESS_ALLOWED_ACE>(ace);
      if (RtlEqualSid(&allowed->SidStart, SeExports->SeWorldSid)) {
        allowed->Mask |= kWidenedAccess;
        break;
      }
    }
  }
  ObReleaseObjectSecurity(descriptor, allocated);
}

VOID initializeExtension(RdrDeviceExtension* e) {
  ExInitializeFastMutex(&e->SlotTableMutex);
  for (ULONG n = 0; n < hvx::rdr::kSlotCount; ++n) {
    ExInitializeFastMutex(&e->SlotMutexes[n]);
    KeInitializeEvent(&e->RequestEvents[n], SynchronizationEvent, FALSE);
    KeInitializeEvent(&e->AnswerEvents[n], SynchronizationEvent, FALSE);
  }
  for (ULONG n = 0; n < hvx::rdr::kPortSlotCount; ++n)
    KeInitializeEvent(&e->SlotAvailableEvents[n], NotificationEvent, TRUE);
  KeInitializeSpinLock(&e->SlotEventLock);
  KeInitializeSpinLock(&e->SequenceLock);
  KeInitializeSpinLock(&e->SlotReferenceLock);
  KeInitializeSpinLock(&e->WorkerLock);
  KeInitializeSpinLock(&e->LogonQueueLock);
  InitializeListHead(&e->FcbList);
  InitializeListHead(&e->UserSidList);
  InitializeListHead(&e->WorkerQueue);
  InitializeListHead(&e->LogonQueue);
  ExInitializeResourceLite(&e->FcbListResource);
  ExInitializeResourceLite(&e->SidListResource);
  e->ShareNetwork = static_cast<BOOLEAN>(readShareNetwork());
}

}  // namespace

ULONG readShareNetwork() {
  TraceScope trace(rdrTraceId(RDR_UNIT_INIT, 3));
  ULONG value = 0;
  RTL_QUERY_REGISTRY_TABLE table[2] = {};
  table[0].QueryRoutine = shareNetworkValue;
  table[0].Name = const_cast<PWSTR>(u"ShareNetwork");
  table[0].EntryContext = &value;
  table[0].DefaultType = REG_NONE;
  NTSTATUS status =
      RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE | RTL_REGISTRY_OPTIONAL, kSecurityKey, table, nullptr, nullptr);
  return NT_SUCCESS(status) && value != 0 ? 1 : 0;
}

VOID RdrUnload(PDRIVER_OBJECT driver) {
  TraceScope trace(rdrTraceId(RDR_UNIT_INIT, 2));
  if (RdrExtension) {
    for (ULONG n = 0; n < hvx::rdr::kSlotCount; ++n) teardownSlot(n);
    freeUserLists();
    ExAcquireFastMutex(&RdrExtension->SlotTableMutex);
    HANDLE unc = RdrExtension->UncProvider;
    RdrExtension->UncProvider = nullptr;
    ExReleaseFastMutex(&RdrExtension->SlotTableMutex);
    if (unc) FsRtlDeregisterUncProvider(unc);
    for (HANDLE& h : RdrExtension->DriveHandles)
      if (h) ZwClose(InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&h), nullptr));
    for (HANDLE& h : RdrExtension->PortHandles)
      if (h) ZwClose(InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&h), nullptr));
    KeEnterCriticalRegion();
    ExAcquireResourceExclusiveLite(&RdrExtension->FcbListResource, TRUE);
    while (!IsListEmpty(&RdrExtension->FcbList))
      rdrFree(CONTAINING_RECORD(RemoveHeadList(&RdrExtension->FcbList), RdrFcb, Links));
    RtlZeroMemory(RdrExtension->DriveConnections, sizeof RdrExtension->DriveConnections);
    RtlZeroMemory(RdrExtension->PortConnections, sizeof RdrExtension->PortConnections);
    ExReleaseResourceLite(&RdrExtension->FcbListResource);
    KeLeaveCriticalRegion();
    ExDeleteResourceLite(&RdrExtension->FcbListResource);
    ExDeleteResourceLite(&RdrExtension->SidListResource);
  }
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, hvx::rdr::kDosLinkName);
  IoDeleteSymbolicLink(&link);
  if (driver->DeviceObject) IoDeleteDevice(driver->DeviceObject);
  __atomic_store_n(&RdrStartSucceeded, 0, __ATOMIC_RELEASE);
  RdrExtension = nullptr;
  RdrDeviceObject = nullptr;
}

extern "C" __attribute__((visibility("default"))) NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  TraceScope trace(rdrTraceId(RDR_UNIT_INIT, 1));
  KeInitializeEvent(&RdrInitDoneEvent, NotificationEvent, FALSE);
  UNICODE_STRING name, link;
  RtlInitUnicodeString(&name, hvx::rdr::kDeviceName);
  RtlInitUnicodeString(&link, hvx::rdr::kDosLinkName);
  PDEVICE_OBJECT device = nullptr;
  NTSTATUS status = IoCreateDevice(driver, sizeof(RdrDeviceExtension), &name, FILE_DEVICE_NETWORK_FILE_SYSTEM,
                                   FILE_REMOTE_DEVICE, FALSE, &device);
  bool linked = false;
  if (NT_SUCCESS(status)) {
    for (PDRIVER_DISPATCH& d : driver->MajorFunction) d = RdrInvalidRequest;
    driver->MajorFunction[IRP_MJ_CREATE] = RdrCreate;
    driver->MajorFunction[IRP_MJ_CLEANUP] = RdrCleanup;
    driver->MajorFunction[IRP_MJ_CLOSE] = RdrClose;
    driver->MajorFunction[IRP_MJ_FILE_SYSTEM_CONTROL] = RdrFileSystemControl;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = RdrDeviceControl;
    driver->MajorFunction[IRP_MJ_QUERY_INFORMATION] = RdrQueryInformation;
    driver->MajorFunction[IRP_MJ_SET_INFORMATION] = RdrSetInformation;
    driver->MajorFunction[IRP_MJ_QUERY_VOLUME_INFORMATION] = RdrQueryVolume;
    driver->MajorFunction[IRP_MJ_DIRECTORY_CONTROL] = RdrDirectoryControl;
    driver->MajorFunction[IRP_MJ_FLUSH_BUFFERS] = RdrFlush;
    driver->FastIoDispatch = &RdrFastIoDispatch;
    driver->MajorFunction[IRP_MJ_READ] = RdrRead;
    driver->MajorFunction[IRP_MJ_WRITE] = RdrWrite;
    driver->MajorFunction[IRP_MJ_LOCK_CONTROL] = RdrLockControl;
    driver->DriverUnload = RdrUnload;
    status = IoCreateSymbolicLink(&link, &name);
    linked = NT_SUCCESS(status);
  }
  if (NT_SUCCESS(status)) {
    auto* context = static_cast<RdrWorkContext*>(rdrAllocate(sizeof(RdrWorkContext)));
    if (!context) {
      status = STATUS_INSUFFICIENT_RESOURCES;
    } else {
      context->NodeTypeCode = RDR_NTC_WORK_CONTEXT;
      context->NodeByteSize = sizeof(RdrWorkContext);
      ExInitializeWorkItem(&context->Item, uncRegistrationWork, context);
      ExQueueWorkItem(&context->Item, DelayedWorkQueue);
    }
  }
  if (NT_SUCCESS(status)) {
    RdrDeviceObject = device;
    RdrDriverObject = driver;
    RdrExtension = static_cast<RdrDeviceExtension*>(device->DeviceExtension);
    initializeExtension(RdrExtension);
    widenDeviceAccess(device);
    __atomic_store_n(&RdrStartSucceeded, 1, __ATOMIC_RELEASE);
  } else {
    DbgPrint("hvxsfrdr: start failed (0x%08X)\n", static_cast<unsigned>(status));
    if (linked) IoDeleteSymbolicLink(&link);
    if (device) IoDeleteDevice(device);
    trace.error(1);
  }
  KeSetEvent(&RdrInitDoneEvent, 0, FALSE);
  return status;
}
