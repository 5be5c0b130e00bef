// The kernel-object namespace: creating, opening, duplicating and closing events, mutexes,
// semaphores and file mappings shared between the processes of a workstation root.
#include "objects.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hvxroot.h"

namespace fs = std::filesystem;

namespace hvx::win32::detail {

namespace {

thread_local int nsLockDepth = 0;

// The namespace lock: serialises creates, opens, duplicates and last closes of one root
// across processes (flock on a lock file) and threads (each holder opens its own file).
class NsLock {
 public:
  explicit NsLock(const RootState& root) {
    if (nsLockDepth++ > 0) return;
    fd_ = open((root.dir / ".nslock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~NsLock() {
    if (--nsLockDepth > 0) return;
    if (fd_ >= 0) close(fd_);
  }
  NsLock(const NsLock&) = delete;
  NsLock& operator=(const NsLock&) = delete;

 private:
  int fd_ = -1;
};

std::string selfInboxName() { return std::to_string(getpid()) + "-" + std::to_string(selfStartTime()); }

void sweepDeadInboxes(const RootState& root) {
  std::error_code ec;
  fs::path inbox = root.dir / "inbox";
  for (const auto& entry : fs::directory_iterator(inbox, ec)) {
    std::string name = entry.path().filename().string();
    auto dash = name.find('-');
    if (dash == std::string::npos) continue;
    pid_t pid = static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10));
    std::uint64_t start = std::strtoull(name.c_str() + dash + 1, nullptr, 10);
    if (!processAlive(pid, start)) fs::remove_all(entry.path(), ec);
  }
}

// Removes object files that nobody holds and nothing links (left by ended processes).
void sweepObjects(const RootState& root) {
  NsLock ns(root);
  sweepDeadInboxes(root);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root.dir, ec)) {
    std::string name = entry.path().filename().string();
    if (name.size() < 2 || (name[0] != 'n' && name[0] != 'u' && name[0] != 'g') || name[1] != '-') continue;
    int fd = open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && st.st_nlink == 1) unlink(entry.path().c_str());
    close(fd);
  }
}

// The header page of an object file; null for a file too short to hold one (left by a
// creator that ended half-way), which must not be touched.
SharedHeader* mapHeader(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kHeaderSize)) return nullptr;
  void* p = mmap(nullptr, kHeaderSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return nullptr;
  return static_cast<SharedHeader*>(p);
}

// True when the object is alive: another process holds it, or a duplicate of it waits in an
// inbox; the caller's descriptor then holds a shared flock. False when nobody holds it: the
// descriptor keeps the exclusive flock and the caller treats the file as stale. The caller
// holds the namespace lock.
bool takeIfAlive(const RootState& root, int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Held by others. An exclusive holder is only ever one of the namespace-locked steps,
    // which cannot run now, so this does not wait.
    while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    return true;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_nlink > 1) {
    sweepDeadInboxes(root);
    if (fstat(fd, &st) == 0 && st.st_nlink > 1) {
      flock(fd, LOCK_SH);
      return true;  // duplicates wait in an inbox
    }
  }
  return false;
}

std::atomic<std::uint32_t> unnamedCounter{0};

// The file name of a named object, or an error.
DWORD objectFileName(LPCSTR name, std::string& out) {
  std::string_view n(name);
  std::string prefix = "n-";
  if (n.size() >= 6 && equalNoCase(n.substr(0, 6), "Local\\")) {
    n.remove_prefix(6);
  } else if (n.size() >= 7 && equalNoCase(n.substr(0, 7), "Global\\")) {
    n.remove_prefix(7);
    prefix = "g-";
  }
  if (n.find('\\') != std::string_view::npos) return ERROR_INVALID_NAME;
  if (n.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  out = prefix;
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : n) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                 c == '@' || c == '-';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  if (out.size() > 150) return ERROR_FILENAME_EXCED_RANGE;
  return ERROR_SUCCESS;
}

std::shared_ptr<KCore> makeCore(std::shared_ptr<RootState> root, int fd, SharedHeader* hdr) {
  auto core = std::make_shared<KCore>();
  core->root = std::move(root);
  core->fd = fd;
  core->hdr = hdr;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    core->dev = st.st_dev;
    core->ino = st.st_ino;
  }
  core->kind = static_cast<Kind>(hdr->kind);
  return core;
}

}  // namespace

std::shared_ptr<RootState> rootState() {
  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<RootState>>* roots =
      new std::map<std::string, std::shared_ptr<RootState>>;
  fs::path dir = hvx::workstationDir("objects");
  std::lock_guard<std::mutex> g(lock);
  auto& slot = (*roots)[dir.string()];
  if (slot) return slot;
  auto root = std::make_shared<RootState>();
  root->dir = dir;
  std::error_code ec;
  fs::create_directories(dir / "inbox", ec);
  root->globalFd = open((dir / ".global").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (root->globalFd >= 0 && ftruncate(root->globalFd, 4096) == 0) {
    void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, root->globalFd, 0);
    if (p != MAP_FAILED) root->globalGen = static_cast<std::atomic<std::uint32_t>*>(p);
  }
  if (!root->globalGen) {
    static std::atomic<std::uint32_t> fallback{0};
    root->globalGen = &fallback;
  }
  sweepObjects(*root);
  slot = root;
  return root;
}

KCore::~KCore() {
  if (fd < 0) return;
  {
    NsLock ns(*root);
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat st;
      struct stat named;
      if (fstat(fd, &st) == 0 && st.st_nlink == 1) {
        fs::path path = root->dir / std::string(hdr->fileName, strnlen(hdr->fileName, sizeof hdr->fileName));
        if (stat(path.c_str(), &named) == 0 && named.st_ino == st.st_ino && named.st_dev == st.st_dev) {
          unlink(path.c_str());
        }
      }
    }
    munmap(hdr, kHeaderSize);
    close(fd);
  }
}

void lockHeader(SharedHeader* h) {
  int r = pthread_mutex_lock(&h->lock);
  if (r == EOWNERDEAD) pthread_mutex_consistent(&h->lock);
}

void unlockHeader(SharedHeader* h) { pthread_mutex_unlock(&h->lock); }

void signalChange(KCore& core) {
  futexWakeAll(&core.hdr->gen);
  core.root->globalGen->fetch_add(1);
  futexWakeAll(core.root->globalGen);
  localGeneration().fetch_add(1);
  futexWakeAll(&localGeneration());
}

namespace {

using Init = void (*)(SharedHeader*, const void*);

// Creates or opens the object; on success *existed tells which.
std::shared_ptr<KCore> createObject(Kind kind, LPCSTR name, const SECURITY_ATTRIBUTES* sa, std::uint64_t dataSize,
                                    Init init, const void* initArg, bool* existed) {
  *existed = false;
  if (!checkSecurity(sa)) return nullptr;
  bool named = name != nullptr && name[0] != '\0';
  std::string fileName;
  if (named) {
    DWORD e = objectFileName(name, fileName);
    if (e != ERROR_SUCCESS) {
      setError(e);
      return nullptr;
    }
  } else {
    fileName = "u-" + selfInboxName() + "-" + std::to_string(unnamedCounter.fetch_add(1));
  }
  std::shared_ptr<RootState> root = rootState();
  NsLock ns(*root);
  fs::path path = root->dir / fileName;
  if (named) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      SharedHeader* hdr = mapHeader(fd);
      if (hdr && hdr->magic == kObjectMagic && takeIfAlive(*root, fd)) {
        if (static_cast<Kind>(hdr->kind) != kind) {
          munmap(hdr, kHeaderSize);
          close(fd);  // drops this open's flock only
          setError(ERROR_INVALID_HANDLE);
          return nullptr;
        }
        *existed = true;
        return makeCore(root, fd, hdr);
      }
      // Nobody holds it (its holders ended) or it was never completed: it is gone.
      if (hdr) munmap(hdr, kHeaderSize);
      unlink(path.c_str());
      close(fd);
    }
  }
  mode_t mode = modeFromSecurity(sa, 0600);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    setErrorFromErrno();
    return nullptr;
  }
  fchmod(fd, mode);
  std::uint64_t pages = (dataSize + 4095) / 4096 * 4096;
  if (ftruncate(fd, static_cast<off_t>(kHeaderSize + pages)) != 0) {
    DWORD e = errno == EFBIG || errno == EINVAL ? ERROR_NOT_ENOUGH_MEMORY : errnoToWin32(errno);
    unlink(path.c_str());
    close(fd);
    setError(e);
    return nullptr;
  }
  SharedHeader* hdr = mapHeader(fd);
  if (!hdr) {
    setErrorFromErrno();
    unlink(path.c_str());
    close(fd);
    return nullptr;
  }
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&hdr->lock, &attr);
  pthread_mutexattr_destroy(&attr);
  hdr->kind = static_cast<std::uint32_t>(kind);
  std::snprintf(hdr->fileName, sizeof hdr->fileName, "%s", fileName.c_str());
  if (init) init(hdr, initArg);
  flock(fd, LOCK_SH);
  __atomic_store_n(&hdr->magic, kObjectMagic, __ATOMIC_RELEASE);
  return makeCore(root, fd, hdr);
}

std::shared_ptr<KCore> openObject(Kind kind, LPCSTR name) {
  if (name == nullptr || name[0] == '\0') {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string fileName;
  DWORD e = objectFileName(name, fileName);
  if (e != ERROR_SUCCESS) {
    setError(e);
    return nullptr;
  }
  std::shared_ptr<RootState> root = rootState();
  NsLock ns(*root);
  fs::path path = root->dir / fileName;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    setError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : errnoToWin32(errno));
    return nullptr;
  }
  SharedHeader* hdr = mapHeader(fd);
  if (!hdr || hdr->magic != kObjectMagic || !takeIfAlive(*root, fd)) {
    if (hdr) munmap(hdr, kHeaderSize);
    unlink(path.c_str());
    close(fd);
    setError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (static_cast<Kind>(hdr->kind) != kind) {
    munmap(hdr, kHeaderSize);
    close(fd);
    setError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return makeCore(root, fd, hdr);
}

HANDLE finishCreate(Kind kind, std::shared_ptr<KCore> core, bool existed, DWORD access) {
  if (!core) return nullptr;
  HANDLE h = insertHandle(std::make_shared<KObject>(kind, std::move(core), access));
  setError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE finishOpen(Kind kind, std::shared_ptr<KCore> core, DWORD access) {
  if (!core) return nullptr;
  if (access == 0) {
    setError(ERROR_ACCESS_DENIED);  // a handle that may do nothing is not handed out
    return nullptr;
  }
  return insertHandle(std::make_shared<KObject>(kind, std::move(core), access));
}

struct EventInit {
  BOOL manual;
  BOOL initial;
};
struct MutexInit {
  BOOL owned;
};
struct SemInit {
  LONG initial;
  LONG maximum;
};
struct MapInit {
  std::uint64_t size;
  DWORD protect;
};

DWORD mapAccess(DWORD access, DWORD all) {
  if (access & GENERIC_ALL) access |= all;
  return access;
}

}  // namespace

std::shared_ptr<HandleObject> adoptInboxHandle(std::uint32_t value) {
  std::shared_ptr<RootState> root = rootState();
  NsLock ns(*root);
  fs::path inbox = root->dir / "inbox" / selfInboxName();
  std::string prefix = "h" + std::to_string(value) + "-";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(inbox, ec)) {
    std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    DWORD access = static_cast<DWORD>(std::strtoul(name.c_str() + prefix.size(), nullptr, 16));
    int fd = open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    unlink(entry.path().c_str());
    if (fd < 0) return nullptr;
    SharedHeader* hdr = mapHeader(fd);
    if (!hdr || hdr->magic != kObjectMagic) {
      if (hdr) munmap(hdr, kHeaderSize);
      close(fd);
      return nullptr;
    }
    flock(fd, LOCK_SH);
    auto core = makeCore(root, fd, hdr);
    return std::make_shared<KObject>(core->kind, core, access);
  }
  return nullptr;
}

int exportMapping(HANDLE mapping) {
  auto obj = lookupAs<KObject>(mapping, Kind::Mapping);
  if (!obj) {
    setError(ERROR_INVALID_HANDLE);
    return -1;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", obj->core->fd);
  int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    setErrorFromErrno();
    return -1;
  }
  flock(fd, LOCK_SH);
  return fd;
}

HANDLE importMapping(int fd) {
  SharedHeader* hdr = mapHeader(fd);
  if (!hdr || hdr->magic != kObjectMagic || static_cast<Kind>(hdr->kind) != Kind::Mapping) {
    if (hdr) munmap(hdr, kHeaderSize);
    close(fd);
    setError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto core = makeCore(rootState(), fd, hdr);
  return insertHandle(std::make_shared<KObject>(Kind::Mapping, core, FILE_MAP_ALL_ACCESS));
}

}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

// SetEvent and ResetEvent: a set wakes the waiters, a reset only clears the state.
static BOOL setEventState(HANDLE event, bool signaled) {
  auto obj = lookupAs<KObject>(event, Kind::Event);
  if (!obj) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!(obj->access & EVENT_MODIFY_STATE)) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  SharedHeader* h = obj->core->hdr;
  lockHeader(h);
  h->signaled = signaled ? 1 : 0;
  if (signaled) h->gen.fetch_add(1);
  unlockHeader(h);
  if (signaled) signalChange(*obj->core);
  return TRUE;
}

extern "C" {

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name) {
  EventInit init{manualReset, initialState};
  bool existed = false;
  auto core = createObject(
      Kind::Event, name, attributes, 0,
      [](SharedHeader* h, const void* a) {
        auto* e = static_cast<const EventInit*>(a);
        h->manualReset = e->manual ? 1 : 0;
        h->signaled = e->initial ? 1 : 0;
      },
      &init, &existed);
  return finishCreate(Kind::Event, core, existed, EVENT_ALL_ACCESS);
}

HANDLE WINAPI OpenEventA(DWORD desiredAccess, BOOL, LPCSTR name) {
  return finishOpen(Kind::Event, openObject(Kind::Event, name), mapAccess(desiredAccess, EVENT_ALL_ACCESS));
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name) {
  MutexInit init{initialOwner};
  bool existed = false;
  auto core = createObject(
      Kind::Mutex, name, attributes, 0,
      [](SharedHeader* h, const void* a) {
        if (static_cast<const MutexInit*>(a)->owned) {
          h->ownerPid = static_cast<std::uint32_t>(getpid());
          h->ownerTid = static_cast<std::uint32_t>(currentTid());
          h->ownerStart = selfStartTime();
          h->recursion = 1;
        }
      },
      &init, &existed);
  return finishCreate(Kind::Mutex, core, existed, MUTEX_ALL_ACCESS);
}

HANDLE WINAPI OpenMutexA(DWORD desiredAccess, BOOL, LPCSTR name) {
  return finishOpen(Kind::Mutex, openObject(Kind::Mutex, name), mapAccess(desiredAccess, MUTEX_ALL_ACCESS));
}

HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCSTR name) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SemInit init{initialCount, maximumCount};
  bool existed = false;
  auto core = createObject(
      Kind::Semaphore, name, attributes, 0,
      [](SharedHeader* h, const void* a) {
        auto* s = static_cast<const SemInit*>(a);
        h->count = s->initial;
        h->maximum = s->maximum;
      },
      &init, &existed);
  return finishCreate(Kind::Semaphore, core, existed, SEMAPHORE_ALL_ACCESS);
}

HANDLE WINAPI OpenSemaphoreA(DWORD desiredAccess, BOOL, LPCSTR name) {
  return finishOpen(Kind::Semaphore, openObject(Kind::Semaphore, name), mapAccess(desiredAccess, SEMAPHORE_ALL_ACCESS));
}

BOOL WINAPI SetEvent(HANDLE event) { return setEventState(event, true); }

BOOL WINAPI ResetEvent(HANDLE event) { return setEventState(event, false); }

BOOL WINAPI ReleaseMutex(HANDLE mutex) {
  auto obj = lookupAs<KObject>(mutex, Kind::Mutex);
  if (!obj) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  SharedHeader* h = obj->core->hdr;
  lockHeader(h);
  bool mine = h->recursion > 0 && h->ownerPid == static_cast<std::uint32_t>(getpid()) &&
              h->ownerTid == static_cast<std::uint32_t>(currentTid());
  if (!mine) {
    unlockHeader(h);
    setError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--h->recursion == 0) {
    h->ownerPid = 0;
    h->ownerTid = 0;
    h->ownerStart = 0;
    h->gen.fetch_add(1);
  }
  unlockHeader(h);
  signalChange(*obj->core);
  return TRUE;
}

BOOL WINAPI ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  auto obj = lookupAs<KObject>(semaphore, Kind::Semaphore);
  if (!obj) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (releaseCount <= 0) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!(obj->access & SEMAPHORE_MODIFY_STATE)) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  SharedHeader* h = obj->core->hdr;
  lockHeader(h);
  if (static_cast<std::int64_t>(h->count) + releaseCount > h->maximum) {
    unlockHeader(h);
    setError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (previousCount) *previousCount = h->count;
  h->count += releaseCount;
  h->gen.fetch_add(1);
  unlockHeader(h);
  signalChange(*obj->core);
  return TRUE;
}

HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximumSizeHigh,
                                 DWORD maximumSizeLow, LPCSTR name) {
  if (handleValue(file) != handleValue(INVALID_HANDLE_VALUE)) {
    setError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  DWORD page = protect & 0xFF;
  if (page != PAGE_READONLY && page != PAGE_READWRITE && page != PAGE_WRITECOPY) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::uint64_t size = (static_cast<std::uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  if (size == 0) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (size > (1ull << 31)) {
    setError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  MapInit init{size, page};
  bool existed = false;
  auto core = createObject(
      Kind::Mapping, name, attributes, size,
      [](SharedHeader* h, const void* a) {
        auto* m = static_cast<const MapInit*>(a);
        h->size = m->size;
        h->protect = m->protect;
      },
      &init, &existed);
  DWORD access = page == PAGE_READONLY ? (FILE_MAP_READ | STANDARD_RIGHTS_REQUIRED) : FILE_MAP_ALL_ACCESS;
  return finishCreate(Kind::Mapping, core, existed, access);
}

HANDLE WINAPI OpenFileMappingA(DWORD desiredAccess, BOOL, LPCSTR name) {
  DWORD access = mapAccess(desiredAccess, FILE_MAP_ALL_ACCESS);
  if (access & FILE_MAP_WRITE) access |= FILE_MAP_READ;
  auto core = openObject(Kind::Mapping, name);
  if (core && (access & FILE_MAP_WRITE) && core->hdr->protect == PAGE_READONLY) {
    setError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return finishOpen(Kind::Mapping, core, access);
}

BOOL WINAPI CloseHandle(HANDLE object) {
  std::uint32_t v = handleValue(object);
  if (v == kCurrentProcessValue || v == kCurrentThreadValue) return TRUE;
  ObjectPtr o = lookupHandle(object);
  if (!o || o->kind == Kind::Key || o->kind == Kind::Search) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  removeHandle(object);
  return TRUE;
}

}  // extern "C"
