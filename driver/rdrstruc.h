// The redirector's records: the service slot, the device extension that holds every table
// of the driver, the user-SID entry, the logon message and the work context. Each record
// starts with its node type code and size.
#pragma once

#include <ntifs.h>

#include <rdrshare.h>

#define RDR_NTC_SERVICE_SLOT 0x1001
#define RDR_NTC_CCB 0x1002
#define RDR_NTC_FCB 0x1003
#define RDR_NTC_WORK_CONTEXT 0x1004
#define RDR_NTC_USER_SID 0x1005
#define RDR_NTC_LOGON_MESSAGE 0x1006

#define RDR_POOL_TAG 0x206B6444u

struct ServiceSlot;

// Installed by a requester that hands the service its caller's pages; run by the exchange.
typedef NTSTATUS (*RDR_SLOT_HOOK)(ServiceSlot* slot);

// One registered service slot.
struct ServiceSlot {
  CSHORT NodeTypeCode;
  CSHORT NodeByteSize;
  ULONG SlotNumber;
  ULONG DataBuffer;  // as the service sees it
  ULONG DataLength;
  PMDL DataMdl;
  PUCHAR DataSystem;
  ULONG HeaderBuffer;
  ULONG HeaderLength;
  PMDL HeaderMdl;
  PUCHAR HeaderSystem;
  ULONG CurrentHeaderService;
  PUCHAR CurrentHeaderSystem;
  ULONG HandOutMark;   // service-side header address while the service holds a request
  PIRP ServedIrp;      // the request whose thread waits
  LONG SlotStatus;     // 0 while the slot lives, STATUS_UNSUCCESSFUL once torn down
  LONG RequestPosted;  // a requester has set the request event and nobody took it yet
  LONG Answered;       // the answer to the posted request is in the header
  LONG References;     // the extension's, every holder's and every running exchange's
  RDR_SLOT_HOOK HandOutHook;
  RDR_SLOT_HOOK PreAnswerHook;
  PMDL CallerMdl;
  ULONG CallerDataService;   // the caller data's address in the service (mapped)
  PVOID CallerMapping;       // the mapping's base in the service
  KSPIN_LOCK HookLock;       // hooks against teardown
  PEPROCESS ServiceProcess;  // the registering process (compared, never dereferenced)
  PVOID OwnerCookie;
  PKTHREAD OwnerThread;
};

// A queued logon credential record.
struct LogonMessage {
  CSHORT NodeTypeCode;
  CSHORT NodeByteSize;
  LIST_ENTRY Links;
  ULONG TotalSize;  // data length + 12
  ULONG DataLength;
  UCHAR Data[1];
};

// One SID allowed to use the redirector.
struct UserSidEntry {
  CSHORT NodeTypeCode;
  CSHORT NodeByteSize;
  LIST_ENTRY Links;
  PSID Sid;
  ULONG SidLength;
  UCHAR SidBytes[1];
};

// A work item with what it needs: the request, a copy of its input, the caller's token.
struct RdrWorkContext {
  CSHORT NodeTypeCode;
  CSHORT NodeByteSize;
  WORK_QUEUE_ITEM Item;
  PIRP Irp;
  PACCESS_TOKEN Token;
  ULONG Index;  // drive or port table index
  BOOLEAN Port;
  ULONG DataLength;
  UCHAR Data[1];
};

struct RdrAsyncContext;
typedef VOID (*RDR_ASYNC_ROUTINE)(RdrAsyncContext* context);

// A READ, WRITE or LOCK_CONTROL handed to the serialized worker; its work item's list link
// queues it while the worker is busy.
struct RdrAsyncContext {
  CSHORT NodeTypeCode;
  CSHORT NodeByteSize;
  WORK_QUEUE_ITEM Item;
  PIRP Irp;
  UCHAR MajorFunction;
  UCHAR MinorFunction;
  RDR_ASYNC_ROUTINE Routine;  // performs the request as a synchronous one
  PDEVICE_OBJECT Argument;
};

// A handle record: one per file object.
struct RdrCcb {
  CSHORT NodeTypeCode;
  CSHORT NodeByteSize;
  LIST_ENTRY Links;
  PFILE_OBJECT FileObject;
  ULONG HostHandle;  // 0 when the service gave none
  ULONG CreateOptions;
  ACCESS_MASK DesiredAccess;
  USHORT ShareAccess;
  BOOLEAN NoHostHandle;  // local, attribute-only and created-directory opens: no CLOSE is sent
};

// A file record: one per opened name, found again by a case-insensitive comparison.
struct RdrFcb {
  CSHORT NodeTypeCode;
  CSHORT NodeByteSize;
  LIST_ENTRY Links;
  ULONG Slot;                      // the service slot that serves every request on this name
  FSRTL_COMMON_FCB_HEADER Header;  // the file object's FsContext points here
  UNICODE_STRING FullName;         // its buffer is the tail of the allocation
  LIST_ENTRY CcbList;
  FAST_MUTEX CcbListMutex;
  SECTION_OBJECT_POINTERS SectionObjectPointers;
  UCHAR CacheRead;
  UCHAR CacheWrite;
  UCHAR Image;
  LONG OpenCount;
  ULONG Closing;
  KEVENT ClosingEvent;  // signalled while no exclusive handle is between cleanup and close
  LONG DeletePending;   // some handle of the name was opened delete-on-close
  ULONG DeleteOptions;  // the create options of the handle that asked for the delete
  UCHAR BasicInformation[40];
  UCHAR StandardInformation[24];
  ERESOURCE MainResource;
  ERESOURCE PagingIoResource;
};

// The device extension: every table of the driver.
struct RdrDeviceExtension {
  ServiceSlot* Slots[hvx::rdr::kSlotCount];
  FAST_MUTEX SlotTableMutex;
  PFILE_OBJECT Registrars[hvx::rdr::kSlotCount];
  KEVENT RequestEvents[hvx::rdr::kSlotCount];
  FAST_MUTEX SlotMutexes[hvx::rdr::kSlotCount];
  KEVENT AnswerEvents[hvx::rdr::kSlotCount];
  KEVENT SlotAvailableEvents[hvx::rdr::kPortSlotCount];
  KSPIN_LOCK SlotEventLock;
  RdrFcb* PortConnections[hvx::rdr::kPortSlotCount];
  HANDLE PortHandles[hvx::rdr::kPortSlotCount];
  RdrFcb* DriveConnections[26];
  HANDLE DriveHandles[26];
  LIST_ENTRY FcbList;
  ERESOURCE FcbListResource;
  KSPIN_LOCK SequenceLock;
  HANDLE UncProvider;
  BOOLEAN ShareNetwork;
  LIST_ENTRY UserSidList;
  ERESOURCE SidListResource;
  LIST_ENTRY WorkerQueue;
  KSPIN_LOCK WorkerLock;
  ULONG WorkerBusy;
  KSPIN_LOCK LogonQueueLock;
  LIST_ENTRY LogonQueue;
  // Slot pointers and reference counts change under this lock, so that a holder's
  // reference is taken before a teardown can drop the last one.
  KSPIN_LOCK SlotReferenceLock;
  // The slot each holder of a slot mutex referenced (touched only by the holder).
  ServiceSlot* HeldSlots[hvx::rdr::kSlotCount];
  PKTHREAD SlotOwnerThreads[hvx::rdr::kSlotCount];
  PVOID SlotOwnerCookies[hvx::rdr::kSlotCount];
};
