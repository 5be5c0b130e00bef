// The threaded mode's event, mutex and receiver thread over the platform's objects.
#include "picosync.h"

#include "comminternal.h"

namespace {
constexpr std::uint32_t id(std::uint32_t unit, std::uint32_t method) { return traceId(TRACE_COMP_COMM, unit, method); }
}  // namespace

PiCoEventSem::~PiCoEventSem() { close(); }

bool PiCoEventSem::create() {
  TraceScope scope(id(3, 1));
  if (handle_ != nullptr) return true;
  handle_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (handle_ == nullptr) scope.error(1);
  return handle_ != nullptr;
}

void PiCoEventSem::close() {
  if (handle_ == nullptr) return;
  TraceScope scope(id(3, 2));
  if (!CloseHandle(handle_)) scope.error(1);
  handle_ = nullptr;
}

void PiCoEventSem::post() {
  TraceScope scope(id(3, 3));
  if (handle_ == nullptr || !SetEvent(handle_)) scope.error(1);
}

void PiCoEventSem::reset() {
  TraceScope scope(id(3, 4));
  if (handle_ == nullptr || !ResetEvent(handle_)) scope.error(1);
}

void PiCoEventSem::wait() {
  TraceScope scope(id(3, 5));
  if (handle_ == nullptr || WaitForSingleObject(handle_, INFINITE) == WAIT_FAILED) scope.error(1);
}

PiCoMutexSem::~PiCoMutexSem() { close(); }

bool PiCoMutexSem::create() {
  TraceScope scope(id(4, 1));
  if (handle_ != nullptr) return true;
  handle_ = CreateMutexA(nullptr, FALSE, nullptr);
  if (handle_ == nullptr) scope.error(1);
  return handle_ != nullptr;
}

void PiCoMutexSem::close() {
  if (handle_ == nullptr) return;
  TraceScope scope(id(4, 2));
  if (!CloseHandle(handle_)) scope.error(1);
  handle_ = nullptr;
}

void PiCoMutexSem::request() {
  TraceScope scope(id(4, 3));
  if (handle_ == nullptr) return;
  DWORD rc = WaitForSingleObject(handle_, INFINITE);
  if (rc != WAIT_OBJECT_0 && rc != WAIT_ABANDONED) scope.error(1);
}

void PiCoMutexSem::release() {
  TraceScope scope(id(4, 4));
  if (handle_ == nullptr || !ReleaseMutex(handle_)) scope.error(1);
}

PiCoThread::~PiCoThread() { wait(); }

bool PiCoThread::start(Routine routine, void* parameter) {
  TraceScope scope(id(5, 1));
  if (thread_.joinable()) return false;
  try {
    thread_ = std::thread(routine, parameter);
  } catch (...) {
    scope.error(1);
    return false;
  }
  return true;
}

void PiCoThread::wait() {
  TraceScope scope(id(5, 3));
  if (thread_.joinable()) thread_.join();
}
