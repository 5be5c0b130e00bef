// Calls of the kernel layer that have no NT name: starting the kernel, loading drivers by
// name, the process contexts that stand for other processes (or for simulated ones in a
// test), and the system services that the kernel process runs for its callers.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "ntifs.h"

namespace hvx::ntos {

// A status raised by ExRaiseStatus, by a failed probe, or by the cache manager for an
// in-page error (a failed paging read: the status is the paging read's own, inPageError()
// is set). The layer's stand-in for structured exceptions: a driver's exception guard
// catches this type.
class NtStatusError : public std::exception {
 public:
  explicit NtStatusError(NTSTATUS status, bool inPageError = false) : status_(status), inPageError_(inPageError) {}
  NTSTATUS status() const { return status_; }
  bool inPageError() const { return inPageError_; }
  const char* what() const noexcept override { return "NT status raised"; }

 private:
  NTSTATUS status_;
  bool inPageError_;
};

// Creates the namespace ("\Device", "\??" with "\DosDevices" pointing to it, "\Driver",
// "\FileSystem", the UNC router's device "\Device\Mup" with the link "\??\UNC") once per
// process; later calls do nothing.
void kernelStart();

// Loads the driver library lib<name>.so (from the given folder, or hvx::libraryDir()), makes
// "\Driver\<name>" and calls its DriverEntry with the registry path
// "\Registry\Machine\System\CurrentControlSet\Services\<name>" in a system thread.
// STATUS_DLL_NOT_FOUND when the library is missing, STATUS_PROCEDURE_NOT_FOUND without
// DriverEntry, STATUS_OBJECT_NAME_COLLISION when it is loaded already, else DriverEntry's status.
NTSTATUS loadDriver(std::string_view name, std::string_view folder = {});
// Calls the driver's unload routine and unloads it; STATUS_INVALID_DEVICE_REQUEST without one.
NTSTATUS unloadDriver(std::string_view name);

// Loads the drivers listed under HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Services":
// every subkey whose "Type" is 1 (kernel driver) or 2 (file-system driver) and whose
// "Start" is 0, 1 or 2 (boot, system, automatic), in the order of "Group"-less key names;
// "ImagePath" names the library ("hvxsfrdr.sys" loads libhvxsfrdr.so), the key name when it
// is missing. Returns the number of drivers loaded; failures are logged.
int loadRegisteredDrivers();

// ---- process contexts ------------------------------------------------------------------

// The caller memory of a process: `size` bytes that the process sees at `userBase` and
// the kernel at `kernel`. Made by the kernel (shared memory) for each connected process.
struct ArenaInfo {
  std::uint32_t userBase = 0;
  std::uint32_t size = 0;
  std::uint8_t* kernel = nullptr;
};

// Size of each arena and the part of it (from its start) the process allocates from; the
// rest holds the kernel's transfer buffers for that process.
constexpr std::uint32_t kArenaSize = 64u << 20;
constexpr std::uint32_t kArenaClientPart = 48u << 20;

// A process that calls into the kernel, with a primary token for the user SID
// S-1-5-21-0-0-0-<uid>. `arenaFd` is a shared-memory file of kArenaSize bytes (the kernel
// maps it; -1 makes a simulated process whose arena is mapped below 4 GB in this process,
// so a test can use its user addresses directly). Null when the arena cannot be mapped.
PEPROCESS createProcess(std::uint32_t pid, std::uint32_t uid, int arenaFd);
// Records where the process mapped its arena (the kernel's transfer buffers follow the
// process's own part). False when the range is not below 4 GB.
bool setArenaUserBase(PEPROCESS process, std::uint32_t userBase);
ArenaInfo arenaOf(PEPROCESS process);
// The process went away: its pending IRPs are cancelled, its waiting threads get a user APC,
// and once its calls have returned its handles are closed (CLEANUP and CLOSE reach the
// drivers). The context is freed when the last reference goes.
void processGone(PEPROCESS process);
// Drops the reference createProcess returned.
void releaseProcess(PEPROCESS process);
std::uint32_t processId(PEPROCESS process);
std::uint32_t processHandleCount(PEPROCESS process);

// Makes the calling OS thread stand for a thread of the process (a "kernel thread standing
// for the caller's thread") for the scope's life, as one call of that process: processGone
// waits for the scope to end. A process that is already gone admits no call.
class ThreadScope {
 public:
  ThreadScope(PEPROCESS process, std::uint32_t tid);
  ~ThreadScope();
  ThreadScope(const ThreadScope&) = delete;
  ThreadScope& operator=(const ThreadScope&) = delete;
  bool admitted() const { return admitted_; }

 private:
  PEPROCESS process_;
  PKTHREAD thread_;
  PKTHREAD previous_;
  bool admitted_;
};

// The kernel's address of [address, address + length) in the process's arena, or null when
// the range leaves the arena (the bounds-checked resolver every u32 address goes through).
void* resolveCallerAddress(PEPROCESS process, std::uint32_t address, std::uint32_t length);

// Transfer buffers in a process's arena (its kernel part), for data that travels in
// messages. 0 when the part is full or the length exceeds it.
std::uint32_t arenaTransferAllocate(PEPROCESS process, std::uint32_t length);
void arenaTransferFree(PEPROCESS process, std::uint32_t address);

// ---- system services ----------------------------------------------------------------
// Run in the current thread's context with user-mode semantics: every buffer is an address
// in the current process's arena (refused with STATUS_ACCESS_VIOLATION otherwise) and
// handles are the current process's.

struct IoResult {
  NTSTATUS status;
  std::uint32_t information;
};

IoResult sysCreateFile(std::u16string_view ntPath, ACCESS_MASK access, ULONG attributes, ULONG share, ULONG disposition,
                       ULONG options, std::uint64_t allocationSize, std::uint32_t* handle);
IoResult sysClose(std::uint32_t handle);
// A null offset uses (and advances) the file object's current byte offset.
IoResult sysRead(std::uint32_t handle, std::uint32_t buffer, std::uint32_t length, const std::int64_t* offset,
                 std::uint32_t key);
IoResult sysWrite(std::uint32_t handle, std::uint32_t buffer, std::uint32_t length, const std::int64_t* offset,
                  std::uint32_t key);
IoResult sysDeviceControl(std::uint32_t handle, bool fileSystemControl, std::uint32_t code, std::uint32_t input,
                          std::uint32_t inputLength, std::uint32_t output, std::uint32_t outputLength);
IoResult sysQueryInformation(std::uint32_t handle, std::uint32_t infoClass, std::uint32_t buffer, std::uint32_t length);
IoResult sysSetInformation(std::uint32_t handle, std::uint32_t infoClass, std::uint32_t buffer, std::uint32_t length);
IoResult sysQueryVolume(std::uint32_t handle, std::uint32_t infoClass, std::uint32_t buffer, std::uint32_t length);
// The pattern is the file name the query names (empty: none); flags are the SL_ scan flags.
IoResult sysQueryDirectory(std::uint32_t handle, std::uint32_t infoClass, std::uint32_t buffer, std::uint32_t length,
                           std::u16string_view pattern, std::uint8_t flags, std::uint32_t fileIndex);
IoResult sysLock(std::uint32_t handle, std::uint8_t minor, std::uint8_t flags, std::uint64_t offset,
                 std::uint64_t length, std::uint32_t key);
IoResult sysFlush(std::uint32_t handle);
// DefineDosDevice on "\??\<name>": flags 1 raw target, 2 remove, 4 exact match on remove.
// A target without the raw flag is a DOS path ("\??\" is put before it).
NTSTATUS sysDefineDosDevice(std::uint32_t flags, std::u16string_view name, std::u16string_view target);
// The targets of one DOS device (most recent first), or, for an empty name, every DOS
// device name; STATUS_OBJECT_NAME_NOT_FOUND when it is not defined.
NTSTATUS sysQueryDosDevice(std::u16string_view name, std::u16string* multiString);

// A mapped view of an open file of the current process (what MapViewOfFile of a section
// made on it would hold): it keeps the file's data section (or, for an image, its image
// section) and the file object until sysUnmapView. The file must have section object
// pointers. Views are bookkeeping: they answer the memory manager's "mapped file" questions.
NTSTATUS sysMapView(std::uint32_t handle, std::uint64_t offset, std::uint64_t length, bool image, void** view);
void sysUnmapView(void* view);

// The user SID S-1-5-21-0-0-0-<uid> of the user the kernel process runs as: the identity a
// workstation's own services have (the kernel's own pool; never freed).
PSID kernelUserSid();

// ---- diagnostics for tests ------------------------------------------------------------

// The cache manager's bounds: the most pages it keeps before it evicts clean ones, and the
// pause of the lazy writer between passes. 0 keeps a value as it is.
void setCacheLimits(std::uint32_t maxPages, std::uint32_t lazyWriteIntervalMs);
// Pages cached and dirty pages, over every file.
std::uint32_t cachedPageCount();
std::uint32_t dirtyPageCount();

// Bytes of pool in use, and the live IRPs and file objects of the whole kernel.
std::uint64_t poolBytesInUse();
std::uint32_t liveIrpCount();
std::uint32_t liveFileObjectCount();

}  // namespace hvx::ntos
