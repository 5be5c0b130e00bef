// Processes and threads: the system process, the contexts that stand for callers, the
// current thread, process teardown, and the caller arenas with their transfer buffers.
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <hvxarena.h>

#include "internal.h"

namespace hvx::ntos::detail {
namespace {

thread_local PKTHREAD tlsThread = nullptr;

// Ends an OS thread's implicit system-thread record with the thread.
struct ImplicitThread {
  PKTHREAD thread = nullptr;
  ~ImplicitThread() {
    if (thread) deleteThread(thread);
  }
};
thread_local ImplicitThread tlsImplicit;

void* mapLow(std::size_t length, int fd) {
#ifdef MAP_32BIT
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_32BIT, fd, 0);
  if (p != MAP_FAILED) {
    if (reinterpret_cast<std::uintptr_t>(p) + length <= 0x100000000ull) return p;
    munmap(p, length);
  }
#endif
  for (std::uintptr_t hint = 0x60000000u; hint + length < 0xF0000000u; hint += 0x1000000u) {
    void* q =
        mmap(reinterpret_cast<void*>(hint), length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED_NOREPLACE, fd, 0);
    if (q != MAP_FAILED) return q;
  }
  return nullptr;
}

void deleteProcess(void* body) {
  auto* p = static_cast<PEPROCESS>(body);
  unmapArena(p);
  if (p->primaryToken) ObDereferenceObject(p->primaryToken);
  p->~_KPROCESS();
}

}  // namespace

PEPROCESS systemProcess() {
  static PEPROCESS system = [] {
    auto* p = new (obAllocate(ObType::Process, sizeof(_KPROCESS), deleteProcess)) _KPROCESS;
    p->pid = 4;
    p->system = true;
    p->primaryToken = createToken(0, true);
    return p;
  }();
  return system;
}

PKTHREAD newThread(PEPROCESS process, std::uint32_t tid) {
  auto* t = new _KTHREAD;
  t->process = process;
  t->tid = tid;
  ObReferenceObject(process);
  std::lock_guard<std::mutex> g(process->lock);
  process->threads.insert(t);
  return t;
}

void deleteThread(PKTHREAD thread) {
  PEPROCESS p = thread->process;
  {
    std::lock_guard<std::mutex> g(p->lock);
    p->threads.erase(thread);
  }
  if (thread->impersonation) ObDereferenceObject(thread->impersonation);
  delete thread;
  ObDereferenceObject(p);
}

PKTHREAD currentThread() {
  if (tlsThread) return tlsThread;
  if (!tlsImplicit.thread) tlsImplicit.thread = newThread(systemProcess(), 0);
  return tlsImplicit.thread;
}

PKTHREAD setCurrentThread(PKTHREAD thread) {
  PKTHREAD previous = tlsThread;
  tlsThread = thread;
  return previous;
}

PEPROCESS currentUserProcess() {
  PEPROCESS p = currentThread()->process;
  return p->system ? nullptr : p;
}

bool beginCall(PEPROCESS process) {
  std::lock_guard<std::mutex> g(process->lock);
  if (process->gone) return false;
  process->activeCalls++;
  return true;
}

void endCall(PEPROCESS process) {
  std::lock_guard<std::mutex> g(process->lock);
  if (--process->activeCalls == 0) process->callsDone.notify_all();
}

void* resolveUserIn(PEPROCESS process, std::uint32_t address, std::uint32_t length) {
  if (!process || !process->arena.kernel || process->arena.userBase == 0) return nullptr;
  hvx::win32::ArenaMap map{process->arena.userBase, process->arena.size, process->arena.kernel};
  const hvx::win32::ArenaMap* previous = hvx::win32::attachArena(&map);
  void* p = hvx::win32::resolveAddress32(address, length);
  hvx::win32::attachArena(previous);
  return p;
}

void* resolveUser(std::uint32_t address, std::uint32_t length) {
  return resolveUserIn(currentUserProcess(), address, length);
}

void unmapArena(PEPROCESS process) {
  if (process->arena.kernel) munmap(process->arena.kernel, process->arenaMapped);
  if (process->simulatedUserView) munmap(process->simulatedUserView, process->arenaMapped);
  process->arena.kernel = nullptr;
  process->simulatedUserView = nullptr;
}

}  // namespace hvx::ntos::detail

using namespace hvx::ntos::detail;

namespace hvx::ntos {

PSID kernelUserSid() {
  // Made once and kept for the process's life (threads may still ask while it ends).
  static auto* sid = [] {
    PACCESS_TOKEN t = detail::createToken(static_cast<std::uint32_t>(getuid()), false);
    auto* copy = new std::vector<std::uint8_t>(static_cast<detail::KToken*>(t)->userSid);
    ObDereferenceObject(t);
    return copy;
  }();
  return sid->data();
}

PEPROCESS createProcess(std::uint32_t pid, std::uint32_t uid, int arenaFd) {
  kernelStart();
  int fd = arenaFd;
  bool simulated = arenaFd < 0;
  if (simulated) {
    fd = memfd_create("hvx-arena", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, kArenaSize) != 0) {
      if (fd >= 0) close(fd);
      return nullptr;
    }
  } else {
    struct stat st;
    if (fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != kArenaSize) return nullptr;
    int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || !(seals & F_SEAL_SHRINK)) return nullptr;  // a shrunk arena would fault the kernel
  }
  void* kernelView = mmap(nullptr, kArenaSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  void* userView = simulated ? mapLow(kArenaSize, fd) : nullptr;
  if (simulated) close(fd);
  if (kernelView == MAP_FAILED || (simulated && !userView)) {
    if (kernelView != MAP_FAILED) munmap(kernelView, kArenaSize);
    return nullptr;
  }
  auto* p = new (obAllocate(ObType::Process, sizeof(_KPROCESS), deleteProcess)) _KPROCESS;
  p->pid = pid;
  p->uid = uid;
  p->primaryToken = createToken(uid, false);
  p->arena.kernel = static_cast<std::uint8_t*>(kernelView);
  p->arena.size = kArenaSize;
  p->arenaMapped = kArenaSize;
  if (simulated) {
    p->simulatedUserView = static_cast<std::uint8_t*>(userView);
    p->arena.userBase = userAddress(userView);
  }
  return p;
}

bool setArenaUserBase(PEPROCESS process, std::uint32_t userBase) {
  if (userBase == 0 || std::uint64_t{userBase} + kArenaSize > 0x100000000ull || userBase % PAGE_SIZE != 0) return false;
  process->arena.userBase = userBase;
  return true;
}

ArenaInfo arenaOf(PEPROCESS process) { return process->arena; }

}  // namespace hvx::ntos

namespace hvx::ntos::detail {

void interruptProcess(PEPROCESS process) {
  std::vector<PIRP> irps;
  {
    std::lock_guard<std::mutex> g(process->lock);
    for (PIRP irp : process->irps)
      if (pinIrp(irp)) irps.push_back(irp);
  }
  for (PIRP irp : irps) {
    IoCancelIrp(irp);
    unpinIrp(irp);
  }
  // Under the process's lock, so that no thread record goes away meanwhile.
  std::lock_guard<std::mutex> g(process->lock);
  for (PKTHREAD t : process->threads) deliverUserApc(t);
}

}  // namespace hvx::ntos::detail

namespace hvx::ntos {

void processGone(PEPROCESS process) {
  {
    std::lock_guard<std::mutex> g(process->lock);
    if (process->gone) return;
    process->gone = true;
  }
  interruptProcess(process);
  {
    // A call still blocked after cancel and the user APC gets them again until it ends.
    std::unique_lock<std::mutex> g(process->lock);
    while (process->activeCalls > 0) {
      if (!process->callsDone.wait_for(g, std::chrono::milliseconds(200), [&] { return process->activeCalls == 0; })) {
        g.unlock();
        interruptProcess(process);
        g.lock();
      }
    }
  }
  // Close every handle as the process would, in its own context (CLEANUP sees its thread).
  PKTHREAD closer = newThread(process, 0);
  PKTHREAD previous = setCurrentThread(closer);
  for (;;) {
    std::uint32_t value;
    {
      std::lock_guard<std::mutex> g(process->lock);
      if (process->handles.empty()) break;
      value = process->handles.begin()->first;
    }
    obCloseHandle(process, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value)));
  }
  setCurrentThread(previous);
  deleteThread(closer);
}

void releaseProcess(PEPROCESS process) { ObDereferenceObject(process); }

std::uint32_t processId(PEPROCESS process) { return process->pid; }

std::uint32_t processHandleCount(PEPROCESS process) {
  std::lock_guard<std::mutex> g(process->lock);
  return static_cast<std::uint32_t>(process->handles.size());
}

ThreadScope::ThreadScope(PEPROCESS process, std::uint32_t tid)
    : process_(process),
      thread_(newThread(process, tid)),
      previous_(setCurrentThread(thread_)),
      admitted_(beginCall(process)) {
  thread_->previousMode = UserMode;
}

ThreadScope::~ThreadScope() {
  setCurrentThread(previous_);
  deleteThread(thread_);
  if (admitted_) endCall(process_);
}

void* resolveCallerAddress(PEPROCESS process, std::uint32_t address, std::uint32_t length) {
  return resolveUserIn(process, address, length);
}

std::uint32_t arenaTransferAllocate(PEPROCESS process, std::uint32_t length) {
  if (length == 0) length = 1;
  std::uint32_t rounded = (length + 15u) & ~15u;
  std::uint32_t start = process->arena.userBase + kArenaClientPart;
  std::uint32_t end = process->arena.userBase + process->arena.size;
  if (process->arena.userBase == 0 || rounded > end - start) return 0;
  std::lock_guard<std::mutex> g(process->lock);
  std::uint32_t at = start;
  for (auto& [address, size] : process->transfers) {
    if (address - at >= rounded) break;
    at = address + size;
  }
  if (end - at < rounded) return 0;
  process->transfers[at] = rounded;
  return at;
}

void arenaTransferFree(PEPROCESS process, std::uint32_t address) {
  std::lock_guard<std::mutex> g(process->lock);
  process->transfers.erase(address);
}

}  // namespace hvx::ntos

extern "C" {

PEPROCESS PsGetCurrentProcess(void) { return currentThread()->process; }
PETHREAD PsGetCurrentThread(void) { return currentThread(); }
PEPROCESS IoGetCurrentProcess(void) { return currentThread()->process; }
HANDLE PsGetCurrentProcessId(void) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(currentThread()->process->pid));
}
HANDLE PsGetCurrentThreadId(void) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(currentThread()->tid));
}

BOOLEAN PsIsThreadTerminating(PETHREAD thread) {
  std::lock_guard<std::mutex> g(thread->process->lock);
  return thread->process->gone ? TRUE : FALSE;
}

KPROCESSOR_MODE ExGetPreviousMode(void) { return currentThread()->previousMode; }
KPROCESSOR_MODE KeGetPreviousMode(void) { return currentThread()->previousMode; }

NTSTATUS PsCreateSystemThread(PHANDLE thread, ULONG, POBJECT_ATTRIBUTES, HANDLE, PVOID, PWORKER_THREAD_ROUTINE routine,
                              PVOID context) {
  if (thread) *thread = nullptr;
  std::thread([routine, context] {
    PKTHREAD self = newThread(systemProcess(), 0);
    setCurrentThread(self);
    try {
      routine(context);
    } catch (const hvx::ntos::NtStatusError& e) {
      if (e.status() != STATUS_SUCCESS) klog("system thread raised 0x%08X", static_cast<unsigned>(e.status()));
    }
    setCurrentThread(nullptr);
    deleteThread(self);
  }).detach();
  return STATUS_SUCCESS;
}

// Ends the system thread (raised through its routine and caught where the thread began).
NTSTATUS PsTerminateSystemThread(NTSTATUS status) { throw hvx::ntos::NtStatusError(status == 0 ? 0 : status); }

}  // extern "C"
