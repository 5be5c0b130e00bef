// The process handle table, last error, process identity, path helpers, futex waits and
// the placement of views below 4 GB.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "internal.h"

namespace hvx::win32::detail {

std::shared_ptr<HandleObject> adoptInboxHandle(std::uint32_t value);  // objects.cpp

namespace {

thread_local DWORD lastError = 0;

struct HandleTable {
  std::mutex lock;
  std::unordered_map<std::uint32_t, ObjectPtr> entries;
  std::uint32_t next = 4;
};

HandleTable& table() {
  static HandleTable* t = new HandleTable;  // never destroyed: handles may be closed during exit
  return *t;
}

}  // namespace

void setError(DWORD error) { lastError = error; }

DWORD errnoToWin32(int e) {
  switch (e) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ECONNREFUSED: return ERROR_FILE_NOT_FOUND;
    case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
    case ESRCH: return ERROR_INVALID_PARAMETER;
    case EFAULT: return ERROR_NOACCESS;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    case EDEADLK: return ERROR_POSSIBLE_DEADLOCK;
    default: return ERROR_GEN_FAILURE;
  }
}

DWORD setErrorFromErrno() {
  DWORD e = errnoToWin32(errno);
  setError(e);
  return e;
}

HANDLE insertHandle(ObjectPtr object) {
  HandleTable& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  for (;;) {
    std::uint32_t v = t.next;
    t.next += 4;
    if (t.next >= kInboxFirst) t.next = 4;
    if (t.entries.find(v) == t.entries.end()) {
      t.entries.emplace(v, std::move(object));
      return makeHandle(v);
    }
  }
}

bool insertHandleAt(std::uint32_t value, ObjectPtr object) {
  HandleTable& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  return t.entries.emplace(value, std::move(object)).second;
}

ObjectPtr lookupHandle(const void* h) {
  std::uint32_t v = tableValue(h);
  {
    HandleTable& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.entries.find(v);
    if (it != t.entries.end()) return it->second;
  }
  if (v >= kInboxFirst && v <= kInboxLast) {
    ObjectPtr adopted = adoptInboxHandle(v);
    if (adopted) {
      HandleTable& t = table();
      std::lock_guard<std::mutex> g(t.lock);
      auto [it, inserted] = t.entries.emplace(v, adopted);
      return it->second;
    }
  }
  return nullptr;
}

ObjectPtr removeHandle(const void* h) {
  std::uint32_t v = tableValue(h);
  ObjectPtr o = lookupHandle(h);  // adopts a pending duplicate so that closing it releases it
  if (!o) return nullptr;
  HandleTable& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.entries.find(v);
  if (it == t.entries.end()) return nullptr;
  ObjectPtr out = std::move(it->second);
  t.entries.erase(it);
  return out;
}

// ---- identity ---------------------------------------------------------------------------

std::uint64_t processStartTime(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::ifstream in(path);
  if (!in) return 0;
  std::string line;
  std::getline(in, line);
  // The command name is in parentheses and may hold blanks; the fields after it are plain.
  auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  // Field 3 (state) is the first after the name; the start time is field 22.
  for (int i = 3; i < 22; ++i) {
    if (!(rest >> field)) return 0;
  }
  std::uint64_t start = 0;
  if (!(rest >> start)) return 0;
  // A zombie has ended: it no longer holds what it had.
  if (line.compare(close + 2, 1, "Z") == 0) return 0;
  return start;
}

std::uint64_t selfStartTime() {
  static std::atomic<pid_t> cachedPid{0};
  static std::atomic<std::uint64_t> cachedStart{0};
  pid_t pid = getpid();
  if (cachedPid.load() != pid) {
    cachedStart.store(processStartTime(pid));
    cachedPid.store(pid);
  }
  return cachedStart.load();
}

pid_t currentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

bool processAlive(pid_t pid, std::uint64_t startTime) {
  if (pid <= 0) return false;
  if (pid == getpid()) return startTime == 0 || startTime == selfStartTime();
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  std::uint64_t now = processStartTime(pid);
  if (now == 0) return false;
  return startTime == 0 || now == startTime;
}

bool threadAlive(pid_t pid, pid_t tid) {
  if (syscall(SYS_tgkill, pid, tid, 0) == 0) return true;
  return errno != ESRCH;
}

// ---- paths ------------------------------------------------------------------------------

std::string hostPath(std::string_view windowsPath) {
  std::string out(windowsPath);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// ---- futex ------------------------------------------------------------------------------

void futexWait(std::atomic<std::uint32_t>* word, std::uint32_t expected, std::uint32_t milliseconds) {
  timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT, expected, &ts, nullptr, 0);
}

void futexWakeAll(std::atomic<std::uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

std::atomic<std::uint32_t>& localGeneration() {
  static std::atomic<std::uint32_t> gen{0};
  return gen;
}

// ---- views ------------------------------------------------------------------------------

void* mapBelow4G(std::size_t length, int prot, int fd, off_t offset) {
#ifdef MAP_32BIT
  void* p = mmap(nullptr, length, prot, MAP_SHARED | MAP_32BIT, fd, offset);
  if (p != MAP_FAILED) {
    if (reinterpret_cast<std::uintptr_t>(p) + length <= 0x100000000ull) return p;
    munmap(p, length);
  }
#endif
  // Look for a free range between 2 GB and 4 GB by hints that must not replace anything.
  static std::atomic<std::uintptr_t> cursor{0x80000000u};
  std::size_t pageLength = (length + 0xFFFF) & ~static_cast<std::size_t>(0xFFFF);
  for (int attempt = 0; attempt < 4096; ++attempt) {
    std::uintptr_t hint = cursor.fetch_add(pageLength);
    if (hint + pageLength > 0xFFFF0000u) {
      cursor.store(0x80000000u);
      continue;
    }
    void* q = mmap(reinterpret_cast<void*>(hint), length, prot, MAP_SHARED | MAP_FIXED_NOREPLACE, fd, offset);
    if (q != MAP_FAILED) return q;
    if (errno != EEXIST) return nullptr;
  }
  errno = ENOMEM;
  return nullptr;
}

}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

extern "C" {

DWORD WINAPI GetLastError(void) { return lastError; }
void WINAPI SetLastError(DWORD error) { lastError = error; }

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }
DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(currentTid()); }
HANDLE WINAPI GetCurrentProcess(void) { return makeHandle(kCurrentProcessValue); }
HANDLE WINAPI GetCurrentThread(void) { return makeHandle(kCurrentThreadValue); }

LONG WINAPI InterlockedIncrement(LONG volatile* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG WINAPI InterlockedDecrement(LONG volatile* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG WINAPI InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG WINAPI InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  LONG expected = comparand;
  __atomic_compare_exchange_n(target, &expected, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return expected;
}

}  // extern "C"
