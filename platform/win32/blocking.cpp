// Where the threads of this layer block (waits on a futex word, Sleep) and how TerminateThread
// ends a thread of CreateThread that is blocked there: the block holds the C library's
// cancellation off, and the thread leaves through a cancellation point of its own when it
// wakes with a termination pending.
#include <algorithm>
#include <cerrno>

#include <time.h>
#include <unistd.h>

#include "process.h"

namespace hvx::win32::detail {

namespace {

thread_local ThreadState* currentState = nullptr;

// Ends the calling thread here when TerminateThread has asked for it (the cancellation it
// sent is pending by then).
void terminationPoint() {
  ThreadState* self = currentState;
  if (self == nullptr || self->terminating.load() == 0) return;
  pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
  pthread_testcancel();
}

}  // namespace

void setCurrentThreadState(ThreadState* state) { currentState = state; }

BlockingScope::BlockingScope() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &oldState_); }

BlockingScope::~BlockingScope() {
  if (currentState != nullptr) currentState->waitingOn.store(nullptr);
  pthread_setcancelstate(oldState_, nullptr);
}

void BlockingScope::block(std::atomic<std::uint32_t>* word, std::uint32_t expected, std::uint32_t milliseconds) {
  // Published before the termination flag is read: TerminateThread either sees the word and
  // changes it, or set the flag before this looks.
  if (currentState != nullptr) currentState->waitingOn.store(word);
  terminationPoint();
  futexWait(word, expected, milliseconds);
  if (currentState != nullptr) currentState->waitingOn.store(nullptr);
  terminationPoint();
}

void wakeForTermination(ThreadState& state) {
  state.terminating.store(1);
  std::atomic<std::uint32_t>* word = state.waitingOn.load();
  if (word == nullptr) return;
  // A spurious change: every waiter on the word looks at its objects again.
  word->fetch_add(1);
  futexWakeAll(word);
}

}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

extern "C" void WINAPI Sleep(DWORD milliseconds) {
  if (currentState != nullptr && milliseconds != 0) {
    // A thread of CreateThread sleeps on its own word, so that TerminateThread can end it.
    BlockingScope scope;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
      std::uint32_t slice = 1000;
      if (milliseconds != INFINITE) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long passed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
        if (passed >= static_cast<long long>(milliseconds)) return;
        slice = static_cast<std::uint32_t>(std::min<long long>(slice, milliseconds - passed));
      }
      scope.block(&currentState->sleepWord, currentState->sleepWord.load(), slice);
    }
  }
  if (milliseconds == INFINITE) {
    for (;;) pause();
  }
  timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
