// DuplicateHandle: into this process (a second handle to the same object) or into another
// process of the workstation (a link in the target's inbox folder, adopted on first use).
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "objects.h"
#include "process.h"

namespace fs = std::filesystem;
using namespace hvx::win32::detail;

namespace {

// The namespace lock of objects.cpp is private to it; the inbox counter has its own lock.
class InboxLock {
 public:
  explicit InboxLock(const fs::path& dir) {
    fd_ = open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~InboxLock() {
    if (fd_ >= 0) close(fd_);
  }
  InboxLock(const InboxLock&) = delete;
  InboxLock& operator=(const InboxLock&) = delete;

 private:
  int fd_ = -1;
};

BOOL duplicateLocal(const ObjectPtr& source, DWORD access, DWORD options, LPHANDLE target) {
  ObjectPtr copy = source;
  bool same = (options & DUPLICATE_SAME_ACCESS) != 0;
  if (source->kind == Kind::Event || source->kind == Kind::Mutex || source->kind == Kind::Semaphore ||
      source->kind == Kind::Mapping) {
    auto k = std::static_pointer_cast<KObject>(source);
    copy = std::make_shared<KObject>(k->kind, k->core, same ? k->access : access);
  } else if (source->kind == Kind::Process) {
    auto p = std::static_pointer_cast<ProcessObject>(source);
    copy = std::make_shared<ProcessObject>(p->state, same ? p->access : access);
  } else if (source->kind == Kind::Thread) {
    auto t = std::static_pointer_cast<ThreadObject>(source);
    copy = std::make_shared<ThreadObject>(t->state, same ? t->access : access);
  }
  *target = insertHandle(copy);
  return TRUE;
}

BOOL duplicateRemote(const std::shared_ptr<KObject>& source, const ProcessState& process, DWORD access,
                     LPHANDLE target) {
  if (!processAlive(process.pid, process.startTime)) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  fs::path inbox =
      source->core->root->dir / "inbox" / (std::to_string(process.pid) + "-" + std::to_string(process.startTime));
  std::error_code ec;
  fs::create_directories(inbox, ec);
  InboxLock lock(inbox);
  std::uint32_t seq = 0;
  {
    std::ifstream in(inbox / ".next");
    in >> seq;
  }
  std::uint32_t value = kInboxFirst + 4 * seq;
  if (value > kInboxLast) {
    setError(ERROR_NO_SYSTEM_RESOURCES);
    return FALSE;
  }
  {
    std::ofstream out(inbox / ".next", std::ios::trunc);
    out << (seq + 1);
  }
  char name[64];
  std::snprintf(name, sizeof name, "h%u-%x", value, access);
  char from[64];
  std::snprintf(from, sizeof from, "/proc/self/fd/%d", source->core->fd);
  if (linkat(AT_FDCWD, from, AT_FDCWD, (inbox / name).c_str(), AT_SYMLINK_FOLLOW) != 0) {
    setErrorFromErrno();
    return FALSE;
  }
  *target = makeHandle(value);
  return TRUE;
}

}  // namespace

extern "C" BOOL WINAPI DuplicateHandle(HANDLE sourceProcess, HANDLE sourceHandle, HANDLE targetProcess,
                                       LPHANDLE targetHandle, DWORD desiredAccess, BOOL, DWORD options) {
  if (handleValue(sourceProcess) != kCurrentProcessValue) {
    auto p = lookupAs<ProcessObject>(sourceProcess, Kind::Process);
    if (!p || p->state->pid != getpid()) {
      setError(p ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  if (targetHandle == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ObjectPtr source = lookupHandle(sourceHandle);
  if (!source || source->kind == Kind::Key || source->kind == Kind::Search) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  BOOL ok = FALSE;
  std::shared_ptr<ProcessObject> target;
  if (handleValue(targetProcess) != kCurrentProcessValue) {
    target = lookupAs<ProcessObject>(targetProcess, Kind::Process);
    if (!target) {
      setError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  if (!target || target->state->pid == getpid()) {
    ok = duplicateLocal(source, desiredAccess, options, targetHandle);
  } else {
    bool kernel = source->kind == Kind::Event || source->kind == Kind::Mutex || source->kind == Kind::Semaphore ||
                  source->kind == Kind::Mapping;
    if (!kernel) {
      setError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    auto k = std::static_pointer_cast<KObject>(source);
    ok =
        duplicateRemote(k, *target->state, (options & DUPLICATE_SAME_ACCESS) ? k->access : desiredAccess, targetHandle);
  }
  if (ok && (options & DUPLICATE_CLOSE_SOURCE)) CloseHandle(sourceHandle);
  return ok;
}

extern "C" BOOL WINAPI CompareObjectHandles(HANDLE first, HANDLE second) {
  ObjectPtr a = lookupHandle(first);
  ObjectPtr b = lookupHandle(second);
  if (!a || !b || a->kind != b->kind) return FALSE;
  if (a == b) return TRUE;
  switch (a->kind) {
    case Kind::Event:
    case Kind::Mutex:
    case Kind::Semaphore:
    case Kind::Mapping: {
      auto& x = *static_cast<KObject*>(a.get())->core;
      auto& y = *static_cast<KObject*>(b.get())->core;
      return x.dev == y.dev && x.ino == y.ino ? TRUE : FALSE;
    }
    case Kind::Process:
      return static_cast<ProcessObject*>(a.get())->state == static_cast<ProcessObject*>(b.get())->state ? TRUE : FALSE;
    case Kind::Thread:
      return static_cast<ThreadObject*>(a.get())->state == static_cast<ThreadObject*>(b.get())->state ? TRUE : FALSE;
    default: return FALSE;
  }
}
