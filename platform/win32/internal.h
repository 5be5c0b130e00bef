// Internals shared by the sources of the Win32 layer: the process handle table, error
// helpers, process identity, paths, futex waits and the blocking steps TerminateThread can
// end, the clock, and the placement of views below 4 GB.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <pthread.h>
#include <sys/types.h>

#include "windows.h"

namespace hvx::win32::detail {

// ---- errors ---------------------------------------------------------------------------

void setError(DWORD error);
DWORD errnoToWin32(int error);
// Sets the last error from errno and returns the Win32 number.
DWORD setErrorFromErrno();

// ---- handles --------------------------------------------------------------------------

enum class Kind {
  Event,
  Mutex,
  Semaphore,
  Mapping,
  Process,
  Thread,
  File,
  MailslotServer,
  MailslotClient,
  Key,
  Search,
  Token,
  KernelFile,
  KernelSearch,
};

struct HandleObject {
  explicit HandleObject(Kind k) : kind(k) {}
  virtual ~HandleObject() = default;
  HandleObject(const HandleObject&) = delete;
  HandleObject& operator=(const HandleObject&) = delete;
  const Kind kind;
};
using ObjectPtr = std::shared_ptr<HandleObject>;

inline std::uint32_t handleValue(const void* h) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h));
}
// The entry of the handle table a handle names: as on Windows, the low two bits of a handle
// value are free for the caller and do not count.
inline std::uint32_t tableValue(const void* h) { return handleValue(h) & ~3u; }
inline HANDLE makeHandle(std::uint32_t v) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(v)); }

constexpr std::uint32_t kCurrentProcessValue = 0xFFFFFFFFu;
constexpr std::uint32_t kCurrentThreadValue = 0xFFFFFFFEu;
// Values given to duplicates made by other processes (see DuplicateHandle).
constexpr std::uint32_t kInboxFirst = 0x40000000u;
constexpr std::uint32_t kInboxLast = 0x7FFFFFFCu;

HANDLE insertHandle(ObjectPtr object);
// Inserts under a value chosen by another process (an adopted duplicate).
bool insertHandleAt(std::uint32_t value, ObjectPtr object);
ObjectPtr lookupHandle(const void* h);
ObjectPtr removeHandle(const void* h);

template <class T>
std::shared_ptr<T> lookupAs(const void* h, Kind kind) {
  ObjectPtr o = lookupHandle(h);
  if (!o || o->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(o);
}

// ---- process identity -------------------------------------------------------------------

// Start time of a process (clock ticks since boot, from /proc), 0 when it does not run.
std::uint64_t processStartTime(pid_t pid);
std::uint64_t selfStartTime();
pid_t currentTid();
// True while the process (with that start time, when not 0) runs.
bool processAlive(pid_t pid, std::uint64_t startTime);
bool threadAlive(pid_t pid, pid_t tid);

// ---- paths ----------------------------------------------------------------------------

// A path as this layer's file calls take it: '\' becomes '/'.
std::string hostPath(std::string_view windowsPath);
bool equalNoCase(std::string_view a, std::string_view b);
std::string lowerAscii(std::string_view s);

// ---- security ---------------------------------------------------------------------------

// File mode of an object created with these attributes (0600 when no descriptor is given).
mode_t modeFromSecurity(const SECURITY_ATTRIBUTES* attributes, mode_t defaultMode);
// False with ERROR_INVALID_SECURITY_DESCR when a descriptor is given and malformed.
bool checkSecurity(const SECURITY_ATTRIBUTES* attributes);

// ---- futex ------------------------------------------------------------------------------

// Waits while *word == expected, at most the given milliseconds; shared between processes.
void futexWait(std::atomic<std::uint32_t>* word, std::uint32_t expected, std::uint32_t milliseconds);
void futexWakeAll(std::atomic<std::uint32_t>* word);

struct ThreadState;

// A blocking step of this layer: while the scope lives the C library's cancellation is held
// off; block() waits like futexWait and ends the thread instead when TerminateThread has
// asked for it (before or during the wait).
class BlockingScope {
 public:
  BlockingScope();
  ~BlockingScope();
  BlockingScope(const BlockingScope&) = delete;
  BlockingScope& operator=(const BlockingScope&) = delete;
  void block(std::atomic<std::uint32_t>* word, std::uint32_t expected, std::uint32_t milliseconds);

 private:
  int oldState_ = 0;
};

// The ThreadState of the calling thread when CreateThread started it (else null).
void setCurrentThreadState(ThreadState* state);
// Marks the thread's termination as asked for and wakes the wait it is blocked in.
void wakeForTermination(ThreadState& state);

// A process-local counter bumped whenever a thread ends or a local state changes, for
// waits on several objects.
std::atomic<std::uint32_t>& localGeneration();

// ---- clocks ------------------------------------------------------------------------------

// Now as a FILETIME value (100 ns since 1601-01-01 UTC).
std::uint64_t fileTimeNow();

// ---- mapping of views --------------------------------------------------------------------

// Maps a file region below 4 GB; nullptr with errno set on failure.
void* mapBelow4G(std::size_t length, int prot, int fd, off_t offset);

}  // namespace hvx::win32::detail
