// Internals shared by the kernel's components: object headers and types, the process and
// thread records, the dispatcher lock, arenas and the I/O manager's request records.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hvxntos.h"

// ---- processes and threads (the records behind PEPROCESS and PETHREAD) -----------------

struct HandleEntry {
  void* object;
  ACCESS_MASK granted;
};

struct _KPROCESS {
  std::uint32_t pid = 0;
  std::uint32_t uid = 0;
  PACCESS_TOKEN primaryToken = nullptr;
  bool system = false;
  // The arena: mapped for the kernel at arena.kernel; arenaMapping is what to unmap.
  hvx::ntos::ArenaInfo arena;
  std::size_t arenaMapped = 0;
  std::uint8_t* simulatedUserView = nullptr;
  std::mutex lock;  // guards the members below
  std::map<std::uint32_t, HandleEntry> handles;
  std::uint32_t nextHandle = 4;
  std::set<PKTHREAD> threads;
  std::set<PIRP> irps;                               // IRPs issued by its threads and not yet finished
  std::map<std::uint32_t, std::uint32_t> transfers;  // transfer buffers: address -> length
  bool gone = false;
  int activeCalls = 0;
  std::condition_variable callsDone;
};

struct _KTHREAD {
  PEPROCESS process = nullptr;
  std::uint32_t tid = 0;
  PACCESS_TOKEN impersonation = nullptr;
  PIRP topLevelIrp = nullptr;
  bool userApcPending = false;  // guarded by the dispatcher lock
  bool alerted = false;
  int criticalRegion = 0;
  KPROCESSOR_MODE previousMode = KernelMode;
  KIRQL irql = PASSIVE_LEVEL;
};

namespace hvx::ntos::detail {

// ---- objects -----------------------------------------------------------------------------

enum class ObType { Directory, SymbolicLink, Device, Driver, File, Token, Process, Thread, Event };

struct ObHeader;
using ObDeleteRoutine = void (*)(void* body);

struct alignas(16) ObHeader {
  std::atomic<long> pointerCount{1};
  std::atomic<long> handleCount{0};
  ObType type;
  ObDeleteRoutine deleteRoutine = nullptr;
  std::u16string name;        // the name in its directory (empty for unnamed objects)
  void* directory = nullptr;  // the directory holding the name
  bool permanent = false;     // made by the kernel or a driver (not DefineDosDevice)
};

inline ObHeader* obHeader(const void* body) {
  return reinterpret_cast<ObHeader*>(const_cast<char*>(static_cast<const char*>(body)) - sizeof(ObHeader));
}
inline void* obBody(ObHeader* h) { return reinterpret_cast<char*>(h) + sizeof(ObHeader); }

// Allocates header and zeroed body; the body is constructed by the caller (placement new).
void* obAllocate(ObType type, std::size_t bodySize, ObDeleteRoutine deleteRoutine);
bool obIsType(const void* body, ObType type);

struct ObDirectory {
  std::map<std::u16string, void*> entries;  // upper-cased name -> object body (referenced)
};

struct ObSymbolicLink {
  std::vector<std::u16string> targets;  // the current target is the last
};

// The namespace lock guards every directory and link.
std::recursive_mutex& namespaceLock();
void* rootDirectory();
// Inserts a named object; the path's directories must exist. The namespace holds a reference.
NTSTATUS obInsertNamed(std::u16string_view path, void* body, bool permanent);
// Removes the name (the namespace's reference goes).
void obRemoveName(void* body);
// Looks a path up, following symbolic links. Stops at a device (the rest of the path, with
// its leading '\', goes to `remaining`) or at the named object; adds a reference.
NTSTATUS obLookup(std::u16string_view path, void** object, std::u16string* remaining);
std::u16string upcase(std::u16string_view s);
NTSTATUS obLookupParent(std::u16string_view path, void** directory, std::u16string* leaf);
PEPROCESS handleTableFor(KPROCESSOR_MODE mode);

// Handles of a process.
NTSTATUS obInsertHandle(PEPROCESS process, void* object, ACCESS_MASK granted, HANDLE* handle);
NTSTATUS obCloseHandle(PEPROCESS process, HANDLE handle);
// Called when a handle to the object is closed (handle count after the close).
void obHandleClosed(void* object, long handlesLeft);

// ---- processes and threads ----------------------------------------------------------------

PEPROCESS systemProcess();
PKTHREAD currentThread();  // never null: an OS thread not yet known stands for a system thread
PKTHREAD setCurrentThread(PKTHREAD thread);
PKTHREAD newThread(PEPROCESS process, std::uint32_t tid);
void deleteThread(PKTHREAD thread);
// The process whose memory user-mode addresses name (null in system threads).
PEPROCESS currentUserProcess();
// Marks the start and end of a system service call of the process.
bool beginCall(PEPROCESS process);
void endCall(PEPROCESS process);

// ---- tokens -------------------------------------------------------------------------------

struct KToken {
  std::vector<std::uint8_t> userSid;
  TOKEN_TYPE type = TokenPrimary;
  SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
};
PACCESS_TOKEN createToken(std::uint32_t uid, bool system);
PACCESS_TOKEN duplicateToken(PACCESS_TOKEN token, TOKEN_TYPE type, SECURITY_IMPERSONATION_LEVEL level);
const std::vector<std::uint8_t>& tokenUserSid(PACCESS_TOKEN token);
// The DACL check of an open: STATUS_SUCCESS or STATUS_ACCESS_DENIED.
NTSTATUS checkDeviceAccess(PDEVICE_OBJECT device, PACCESS_TOKEN token, ACCESS_MASK desired);

// ---- dispatcher -------------------------------------------------------------------------

std::mutex& dispatcherLock();
std::condition_variable& dispatcherWake();
// Gives every user-mode wait of the thread one STATUS_USER_APC.
void deliverUserApc(PKTHREAD thread);

// ---- arenas ------------------------------------------------------------------------------

// Resolves a user address of the current process (bounds-checked, through the Win32
// layer's resolver); null when it lies outside the arena or no process is current.
void* resolveUser(std::uint32_t address, std::uint32_t length);
void* resolveUserIn(PEPROCESS process, std::uint32_t address, std::uint32_t length);
// A user pointer value as drivers see it (the arena address, below 4 GB).
inline std::uint32_t userAddress(const void* p) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}
inline bool isUserAddress(const void* p) { return reinterpret_cast<std::uintptr_t>(p) < 0x100000000ull; }
void unmapArena(PEPROCESS process);

// ---- I/O manager ------------------------------------------------------------------------

struct KFile {
  FILE_OBJECT file;  // first: a PFILE_OBJECT is a KFile*
  ACCESS_MASK granted = 0;
  bool created = false;  // CREATE succeeded (CLEANUP and CLOSE are owed)
  bool cleanupDone = false;
  PEPROCESS lastProcess = nullptr;  // the process that last closed a handle (for CLEANUP context)
  std::u16string name;              // storage of file.FileName
};

// The kernel's part of an IRP, in front of the stack locations.
struct KIrp {
  IRP irp;                      // first: a PIRP is a KIrp*
  bool ioManagerOwned = false;  // a system-service IRP: its issuer waits and frees it
  bool finished = false;        // guarded by the dispatcher lock
  PEPROCESS process = nullptr;  // the issuing process while it is tracked
  IO_STACK_LOCATION stack[1];   // StackCount entries
};

// Sends the IRP from the current thread and waits for its completion when the driver pends
// it (user-mode waits repeat on user APCs: cancel is how a call ends early).
NTSTATUS ioSendAndWait(PIRP irp, PDEVICE_OBJECT device);
// Keeps an IRP from being freed while another thread cancels it; false when it finished.
bool pinIrp(PIRP irp);
void unpinIrp(PIRP irp);
// Cancels the process's pending IRPs and gives its threads a user APC.
void interruptProcess(PEPROCESS process);
PFILE_OBJECT newFileObject(PDEVICE_OBJECT device, std::u16string_view name, PFILE_OBJECT related);
// The full create road: lookup, access check, CREATE IRP, reparse; returns a referenced
// file object (its one handle still to be inserted).
NTSTATUS ioCreate(std::u16string_view path, PFILE_OBJECT related, ACCESS_MASK access, ULONG attributes, ULONG share,
                  ULONG disposition, ULONG options, std::uint64_t allocationSize, KPROCESSOR_MODE mode,
                  ULONG objectAttributes, PFILE_OBJECT* file, ULONG* action);
// Builds and runs one IRP on a file object.
struct IoRequest {
  UCHAR major = 0;
  UCHAR minor = 0;
  UCHAR flags = 0;
  ULONG irpFlags = 0;
  KPROCESSOR_MODE mode = UserMode;
};
// `fill` sets up the stack location and buffers (it may fail the request with a status),
// `finish` runs after completion, before the IRP is freed.
IoResult ioFileRequest(PFILE_OBJECT file, const IoRequest& request,
                       const std::function<NTSTATUS(PIRP, PIO_STACK_LOCATION)>& fill,
                       const std::function<void(PIRP)>& finish = {});
// The stack location of a device or file-system control (Type3InputBuffer set for method neither).
inline void fillControl(PIO_STACK_LOCATION stack, ULONG code, ULONG inputLength, ULONG outputLength, PVOID type3) {
  stack->Parameters.DeviceIoControl.IoControlCode = code;
  stack->Parameters.DeviceIoControl.InputBufferLength = inputLength;
  stack->Parameters.DeviceIoControl.OutputBufferLength = outputLength;
  if (METHOD_FROM_CTL_CODE(code) == METHOD_NEITHER) stack->Parameters.DeviceIoControl.Type3InputBuffer = type3;
}
// Sends CLEANUP for a file object whose last handle went (once).
void ioCleanup(PFILE_OBJECT file);
// The token that decides an open: the thread's impersonation token, else its process's.
PACCESS_TOKEN effectiveToken();
NTSTATUS ioInvalidRequest(PDEVICE_OBJECT device, PIRP irp);
void ioFreeFileObject(void* body);

inline HANDLE asHandle(std::uint32_t value) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value)); }

// The file object behind a handle (the current process's in user mode, the kernel's in
// kernel mode), referenced for the holder's life, with the access the call needs.
struct FileRef {
  PFILE_OBJECT file = nullptr;
  NTSTATUS status;
  FileRef(HANDLE handle, ACCESS_MASK access, KPROCESSOR_MODE mode = UserMode) {
    status =
        ObReferenceObjectByHandle(handle, access, IoFileObjectType, mode, reinterpret_cast<PVOID*>(&file), nullptr);
  }
  ~FileRef() {
    if (file) ObDereferenceObject(file);
  }
  FileRef(const FileRef&) = delete;
  FileRef& operator=(const FileRef&) = delete;
};
void uncRouterStart();
// The number of live objects of each kind, for tests.
extern std::atomic<std::uint32_t> liveIrps;
extern std::atomic<std::uint32_t> liveFiles;

// Kernel log (DbgPrint and failures) to "<root>/log/hvxkernel.log".
void klog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// UTF-16 helpers.
std::u16string fromUnicode(PCUNICODE_STRING s);
std::u16string fromUnicodeZ(PCWSTR s);
std::string narrow(std::u16string_view s);
std::u16string widen(std::string_view s);

}  // namespace hvx::ntos::detail
