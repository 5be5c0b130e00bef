// WaitForSingleObject and WaitForMultipleObjects over shared objects (events, mutexes,
// semaphores) and local ones (processes, threads).
#include <algorithm>
#include <chrono>
#include <vector>

#include <unistd.h>

#include "objects.h"

namespace hvx::win32::detail {
namespace {

enum class State { NotSignaled, Signaled, Abandoned };

bool ownedByMe(const SharedHeader* h) {
  return h->recursion > 0 && h->ownerPid == static_cast<std::uint32_t>(getpid()) &&
         h->ownerTid == static_cast<std::uint32_t>(currentTid());
}

bool ownerGone(const SharedHeader* h) {
  pid_t pid = static_cast<pid_t>(h->ownerPid);
  pid_t tid = static_cast<pid_t>(h->ownerTid);
  if (pid == getpid()) return !threadAlive(pid, tid);
  if (!processAlive(pid, h->ownerStart)) return true;
  return !threadAlive(pid, tid);
}

// With the object's lock held.
State test(const KObject& o) {
  const SharedHeader* h = o.core->hdr;
  switch (o.kind) {
    case Kind::Event: return h->signaled ? State::Signaled : State::NotSignaled;
    case Kind::Semaphore: return h->count > 0 ? State::Signaled : State::NotSignaled;
    case Kind::Mutex:
      if (h->recursion == 0 || ownedByMe(h)) return State::Signaled;
      return ownerGone(h) ? State::Abandoned : State::NotSignaled;
    default: return State::NotSignaled;
  }
}

void consume(const KObject& o) {
  SharedHeader* h = o.core->hdr;
  switch (o.kind) {
    case Kind::Event:
      if (!h->manualReset) h->signaled = 0;
      break;
    case Kind::Semaphore: --h->count; break;
    case Kind::Mutex:
      if (ownedByMe(h)) {
        ++h->recursion;
      } else {
        h->ownerPid = static_cast<std::uint32_t>(getpid());
        h->ownerTid = static_cast<std::uint32_t>(currentTid());
        h->ownerStart = selfStartTime();
        h->recursion = 1;
      }
      break;
    default: break;
  }
}

struct Entry {
  std::shared_ptr<KObject> shared;
  std::shared_ptr<LocalWaitable> local;
};

// With the locks of the shared objects held.
State stateOf(const Entry& e) {
  if (e.shared) return test(*e.shared);
  return e.local->signaled() ? State::Signaled : State::NotSignaled;
}

// The current thread's own handle: waiting on it never ends, but it must be a valid handle.
struct SelfThread : LocalWaitable {
  SelfThread() : LocalWaitable(Kind::Thread, THREAD_ALL_ACCESS) {}
  bool signaled() override { return false; }
};

DWORD waitEntries(std::vector<Entry>& entries, bool waitAll, DWORD milliseconds) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds == INFINITE ? 0 : milliseconds);
  // Lock order: by file identity; one lock per object even when it is listed twice.
  std::vector<KCore*> cores;
  bool anyMutex = false;
  bool anyLocal = false;
  bool anyPolled = false;
  for (auto& e : entries) {
    if (e.shared) {
      cores.push_back(e.shared->core.get());
      anyMutex = anyMutex || e.shared->kind == Kind::Mutex;
    } else {
      anyLocal = true;
      anyPolled = anyPolled || e.local->polled();
    }
  }
  std::sort(cores.begin(), cores.end(),
            [](KCore* a, KCore* b) { return a->dev != b->dev ? a->dev < b->dev : a->ino < b->ino; });
  cores.erase(
      std::unique(cores.begin(), cores.end(), [](KCore* a, KCore* b) { return a->dev == b->dev && a->ino == b->ino; }),
      cores.end());
  std::size_t locals = 0;
  for (auto& e : entries) locals += e.local ? 1 : 0;
  if (waitAll && cores.size() + locals < entries.size()) {
    setError(ERROR_INVALID_PARAMETER);  // the same object listed twice in a wait for all
    return WAIT_FAILED;
  }
  BlockingScope scope;
  RootState* root = cores.empty() ? nullptr : cores.front()->root.get();
  bool oneRoot = root != nullptr;
  for (KCore* c : cores) oneRoot = oneRoot && c->root.get() == root;

  for (;;) {
    std::uint32_t localSeen = localGeneration().load();
    std::uint32_t globalSeen = root ? root->globalGen->load() : 0;
    std::uint32_t objectSeen = cores.size() == 1 ? cores.front()->hdr->gen.load() : 0;
    for (KCore* c : cores) lockHeader(c->hdr);
    DWORD result = WAIT_TIMEOUT;
    if (waitAll) {
      bool all = true;
      int abandoned = -1;
      for (std::size_t i = 0; i < entries.size() && all; ++i) {
        State s = stateOf(entries[i]);
        if (s == State::NotSignaled) all = false;
        if (s == State::Abandoned && abandoned < 0) abandoned = static_cast<int>(i);
      }
      if (all) {
        for (auto& e : entries) {
          if (e.shared) consume(*e.shared);
        }
        result = abandoned >= 0 ? WAIT_ABANDONED_0 + static_cast<DWORD>(abandoned) : WAIT_OBJECT_0;
      }
    } else {
      for (std::size_t i = 0; i < entries.size(); ++i) {
        State s = stateOf(entries[i]);
        if (s == State::NotSignaled) continue;
        if (entries[i].shared) consume(*entries[i].shared);
        result = (s == State::Abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
        break;
      }
    }
    for (auto it = cores.rbegin(); it != cores.rend(); ++it) unlockHeader((*it)->hdr);
    if (result != WAIT_TIMEOUT) return result;
    std::uint32_t slice = 1000;
    if (milliseconds != INFINITE) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return WAIT_TIMEOUT;
      slice = static_cast<std::uint32_t>(std::min<long long>(left, slice));
    }
    // Dead mutex owners and ended processes send no wake-up: look again every 50 ms.
    if (anyMutex || anyPolled) slice = std::min<std::uint32_t>(slice, 50);
    if (anyLocal && !cores.empty()) slice = std::min<std::uint32_t>(slice, 20);
    if (cores.size() == 1 && !anyLocal) {
      scope.block(&cores.front()->hdr->gen, objectSeen, slice);
    } else if (!cores.empty() && oneRoot && !anyLocal) {
      scope.block(root->globalGen, globalSeen, slice);
    } else {
      scope.block(&localGeneration(), localSeen, slice);
    }
  }
}

// The object a wait handle names; the error number when it names none a wait can use, or
// when the handle lacks SYNCHRONIZE.
DWORD collect(const void* h, Entry& e) {
  std::uint32_t v = handleValue(h);
  if (v == kCurrentThreadValue) {
    e.local = std::make_shared<SelfThread>();
    return ERROR_SUCCESS;
  }
  ObjectPtr o = lookupHandle(h);
  if (!o) return ERROR_INVALID_HANDLE;
  DWORD access = 0;
  switch (o->kind) {
    case Kind::Event:
    case Kind::Mutex:
    case Kind::Semaphore:
      e.shared = std::static_pointer_cast<KObject>(o);
      access = e.shared->access;
      break;
    case Kind::Process:
    case Kind::Thread:
      e.local = std::static_pointer_cast<LocalWaitable>(o);
      access = e.local->access;
      break;
    default: return ERROR_INVALID_HANDLE;
  }
  return (access & SYNCHRONIZE) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

}  // namespace

// The current process's own handle: a wait on it never ends (it is running).
struct SelfProcess : LocalWaitable {
  SelfProcess() : LocalWaitable(Kind::Process, PROCESS_ALL_ACCESS) {}
  bool signaled() override { return false; }
};

}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

extern "C" {

DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || objects == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<Entry> entries(count);
  for (DWORD i = 0; i < count; ++i) {
    if (handleValue(objects[i]) == kCurrentProcessValue) {
      entries[i].local = std::make_shared<SelfProcess>();
      continue;
    }
    DWORD error = collect(objects[i], entries[i]);
    if (error != ERROR_SUCCESS) {
      setError(error);
      return WAIT_FAILED;
    }
  }
  return waitEntries(entries, waitAll != FALSE, milliseconds);
}

}  // extern "C"
