// The watcher thread: waits for "HVX.CONFIG.APPLIED", then for "HVX.SF.MAINEXE.INITIALIZED",
// and reloads the singleton once per apply; "Death_Event" or a stop ends it at any wait.
#include "cfgwatcher.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "cfgstate.h"
#include "globalview.h"
#include "windows.h"

namespace {

constexpr DWORD kPassWait = 3000;
constexpr DWORD kInitializedWait = 30000;

struct WatcherState {
  std::mutex lock;  // serialises start and stop
  std::thread thread;
  std::atomic<bool> running{false};
  std::atomic<bool> stopFlag{false};
  HANDLE applied = nullptr;
  HANDLE death = nullptr;
  HANDLE stopEvent = nullptr;

  void closeHandles() {
    for (HANDLE* h : {&applied, &death, &stopEvent}) {
      if (*h != nullptr) CloseHandle(*h);
      *h = nullptr;
    }
  }
};

WatcherState& state() {
  static WatcherState s;
  return s;
}

// Joins a thread that has ended (or is being stopped) and closes its handles.
void reap(WatcherState& s) {
  if (s.thread.joinable()) s.thread.join();
  s.closeHandles();
}

}  // namespace

void PiCfWatcher::attach() { state(); }

bool PiCfWatcher::start() {
  WatcherState& s = state();
  std::lock_guard g(s.lock);
  if (s.running.load()) return false;
  reap(s);  // a watcher that ended on "Death_Event"
  s.applied = CreateEventA(nullptr, TRUE, FALSE, "HVX.CONFIG.APPLIED");
  s.death = CreateEventA(nullptr, TRUE, FALSE, "Death_Event");
  s.stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (s.applied == nullptr || s.death == nullptr || s.stopEvent == nullptr) {
    s.closeHandles();
    return false;
  }
  s.stopFlag = false;
  s.running = true;
  try {
    s.thread = std::thread(&PiCfWatcher::run);
  } catch (const std::system_error&) {
    s.running = false;
    s.closeHandles();
    return false;
  }
  return true;
}

void PiCfWatcher::stop() {
  WatcherState& s = state();
  std::lock_guard g(s.lock);
  if (!s.thread.joinable()) return;
  s.stopFlag = true;
  SetEvent(s.stopEvent);
  reap(s);
}

bool PiCfWatcher::running() { return state().running.load(); }

void PiCfWatcher::run() {
  TraceScope scope(CFG_TRACE_WATCHER);
  WatcherState& s = state();
  const HANDLE waits[3] = {s.applied, s.death, s.stopEvent};
  while (!s.stopFlag.load()) {
    DWORD r = WaitForMultipleObjects(3, waits, FALSE, kPassWait);
    if (r == WAIT_TIMEOUT) continue;
    if (r != WAIT_OBJECT_0) break;  // "Death_Event", a stop, or a failed wait

    HANDLE initialized = CreateEventA(nullptr, TRUE, FALSE, "HVX.SF.MAINEXE.INITIALIZED");
    if (initialized == nullptr) {
      scope.error(1);
      cfgLog().LogMessage(CFG_MSG_FAILURE, __LINE__, "ss", "0", "0");
      // The apply stays signalled; the next pass comes after one pause, not at once.
      DWORD p = WaitForMultipleObjects(2, waits + 1, FALSE, kPassWait);
      if (p != WAIT_TIMEOUT) break;
      continue;
    }
    const HANDLE ready[3] = {initialized, s.death, s.stopEvent};
    DWORD w = WaitForMultipleObjects(3, ready, FALSE, kInitializedWait);
    CloseHandle(initialized);
    if (w == WAIT_TIMEOUT) continue;  // not initialized yet: the apply stays for the next pass
    if (w != WAIT_OBJECT_0) break;
    // The apply is taken before the reload, so one that arrives during it brings another.
    ResetEvent(s.applied);
    cfgSingleton().reload();
  }
  s.running = false;
}
