// Named kernel objects (events, mutexes, semaphores, file mappings) shared between
// processes: one file per object in the namespace folder of the workstation root, holding
// a header page with a robust process-shared lock and the object's state, followed by the
// data of a mapping.
//
// Lifetime: every open of an object holds a shared flock on its file, which the system
// drops when the holder closes it or dies. Under the namespace lock, an object file whose
// exclusive flock can be taken has no holders and counts as gone. Duplicates made for
// another process are hard links in that process's inbox folder; they keep the object
// alive until the target adopts them or ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/types.h>

#include "internal.h"

namespace hvx::win32::detail {

struct RootState {
  std::filesystem::path dir;  // the namespace folder
  int globalFd = -1;
  std::atomic<std::uint32_t>* globalGen = nullptr;  // bumped by every signal in this root
};
std::shared_ptr<RootState> rootState();

constexpr std::uint32_t kObjectMagic = 0x4A424F48u;  // "HOBJ"
constexpr std::size_t kHeaderSize = 4096;

struct SharedHeader {
  std::uint32_t magic;
  std::uint32_t kind;  // Kind
  pthread_mutex_t lock;
  std::atomic<std::uint32_t> gen;
  // event
  std::uint32_t manualReset;
  std::uint32_t signaled;
  // mutex
  std::uint32_t ownerPid;
  std::uint32_t ownerTid;
  std::uint64_t ownerStart;
  std::uint32_t recursion;
  // semaphore
  std::int32_t count;
  std::int32_t maximum;
  // mapping
  std::uint32_t protect;
  std::uint64_t size;
  // the object's file name in the namespace folder
  char fileName[160];
};
static_assert(sizeof(SharedHeader) <= kHeaderSize);

// One open of an object file (one flock holder). Views keep it alive.
struct KCore {
  ~KCore();
  std::shared_ptr<RootState> root;
  int fd = -1;
  SharedHeader* hdr = nullptr;
  dev_t dev = 0;
  ino_t ino = 0;
  Kind kind = Kind::Event;
};

// A handle to a kernel object: the open it refers to and the access it was given.
struct KObject : HandleObject {
  KObject(Kind k, std::shared_ptr<KCore> c, DWORD a) : HandleObject(k), core(std::move(c)), access(a) {}
  std::shared_ptr<KCore> core;
  DWORD access;
};

// A handle of this process that a wait can test without a shared lock (processes, threads).
struct LocalWaitable : HandleObject {
  LocalWaitable(Kind k, DWORD a) : HandleObject(k), access(a) {}
  virtual bool signaled() = 0;
  // True when the state changes without a wake-up, so waits must look again now and then.
  virtual bool polled() const { return false; }
  DWORD access;  // the rights this handle was given (SYNCHRONIZE to wait on it)
};

void lockHeader(SharedHeader* h);
void unlockHeader(SharedHeader* h);
// Wakes every waiter of the object and of waits on several objects.
void signalChange(KCore& core);

// For mailslot messages that carry a mapping: a new open of the mapping's file holding
// its own flock (the caller closes it), or -1 with the last error set.
int exportMapping(HANDLE mapping);
// A new mapping handle of this process over a received open (which already holds its flock);
// the descriptor is taken over in every case. Null with the last error set on failure.
HANDLE importMapping(int fd);

}  // namespace hvx::win32::detail
