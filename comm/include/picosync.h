// Synchronisation objects of the work queue's threaded mode: an auto-reset event, a mutex and a
// receiver thread. Each wraps one platform object; a failing call writes a trace record.
#pragma once

#include <cstdint>
#include <thread>

#include <windows.h>

class PiCoEventSem {
 public:
  PiCoEventSem() = default;
  ~PiCoEventSem();
  PiCoEventSem(const PiCoEventSem&) = delete;
  PiCoEventSem& operator=(const PiCoEventSem&) = delete;

  // Auto-reset, unnamed, initially unsignalled; true on success.
  bool create();
  void close();
  void post();
  void reset();
  // Waits until posted (no time-out).
  void wait();
  bool isCreated() const { return handle_ != nullptr; }

 private:
  HANDLE handle_ = nullptr;
};

class PiCoMutexSem {
 public:
  PiCoMutexSem() = default;
  ~PiCoMutexSem();
  PiCoMutexSem(const PiCoMutexSem&) = delete;
  PiCoMutexSem& operator=(const PiCoMutexSem&) = delete;

  // Unnamed, not owned at creation; true on success.
  bool create();
  void close();
  void request();
  void release();
  bool isCreated() const { return handle_ != nullptr; }

 private:
  HANDLE handle_ = nullptr;
};

// Holds a mutex for one scope; a null or uncreated mutex is not taken.
class PiCoMutexLock {
 public:
  explicit PiCoMutexLock(PiCoMutexSem* mutex) : mutex_(mutex && mutex->isCreated() ? mutex : nullptr) {
    if (mutex_) mutex_->request();
  }
  ~PiCoMutexLock() {
    if (mutex_) mutex_->release();
  }
  PiCoMutexLock(const PiCoMutexLock&) = delete;
  PiCoMutexLock& operator=(const PiCoMutexLock&) = delete;

 private:
  PiCoMutexSem* mutex_;
};

// One thread running a routine with one parameter. The routine ends by itself (its owner sets a
// stop flag and wakes it); the thread is joined, never terminated.
class PiCoThread {
 public:
  using Routine = void (*)(void*);
  PiCoThread() = default;
  ~PiCoThread();
  PiCoThread(const PiCoThread&) = delete;
  PiCoThread& operator=(const PiCoThread&) = delete;

  bool start(Routine routine, void* parameter);
  // Waits for the routine to end (no time-out).
  void wait();
  bool isRunning() const { return thread_.joinable(); }

 private:
  std::thread thread_;
};
