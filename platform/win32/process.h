// Process and thread handles of this layer.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include <pthread.h>
#include <sys/types.h>

#include "objects.h"

namespace hvx::win32::detail {

// What is known of a process: a child of ours (reaped here, with its exit code) or any
// other process of the workstation (found by id and start time).
struct ProcessState {
  pid_t pid = 0;
  std::uint64_t startTime = 0;
  bool child = false;
  std::mutex lock;
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  bool terminated = false;  // TerminateProcess gave the exit code
  DWORD terminateCode = 0;
  // Looks (without blocking) whether it has ended; true when it has.
  bool poll();
};

struct ProcessObject : LocalWaitable {
  explicit ProcessObject(std::shared_ptr<ProcessState> s, DWORD a = PROCESS_ALL_ACCESS)
      : LocalWaitable(Kind::Process, a), state(std::move(s)) {}
  bool signaled() override { return state->poll(); }
  bool polled() const override { return true; }
  std::shared_ptr<ProcessState> state;
};

struct ThreadState {
  pthread_t thread{};
  std::atomic<pid_t> tid{0};
  std::atomic<std::uint32_t> done{0};
  std::atomic<DWORD> exitCode{STILL_ACTIVE};
  // Held while the thread marks itself done and while TerminateThread cancels it, so a
  // cancel never reaches a detached thread that has already gone.
  std::mutex endLock;
  // Set once TerminateThread has cancelled the thread; the word its wait blocks on (if any),
  // and the word its Sleep blocks on.
  std::atomic<std::uint32_t> terminating{0};
  std::atomic<std::atomic<std::uint32_t>*> waitingOn{nullptr};
  std::atomic<std::uint32_t> sleepWord{0};
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
};

struct ThreadObject : LocalWaitable {
  explicit ThreadObject(std::shared_ptr<ThreadState> s, DWORD a = THREAD_ALL_ACCESS)
      : LocalWaitable(Kind::Thread, a), state(std::move(s)) {}
  bool signaled() override { return state->done.load() != 0; }
  std::shared_ptr<ThreadState> state;
};

}  // namespace hvx::win32::detail
