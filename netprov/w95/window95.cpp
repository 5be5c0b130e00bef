// The window thread: the class, the hidden window titled by setupaid's string 498, and the
// message loop that serves the end-of-session messages until WM_QUIT.
#include "window95.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "messages95.h"
#include "npmessages.h"
#include "session95.h"

namespace hvx::np9 {

namespace {

constexpr const char* kClassName = "TqmNetPrClass";
constexpr const char* kTitleLibrary = "setupaid";
constexpr UINT kTitleString = 498;
constexpr int kTitleRoom = 1024;
constexpr ULONG_PTR kBackgroundBrush = 13;
constexpr auto kStopWait = std::chrono::seconds(5);
constexpr DWORD kQuitRetryMs = 10;

// The thread of this process, if any. Kept on the heap: it must outlive the library's other
// objects until the detach has stopped it.
struct WindowThread {
  std::mutex mutex;
  std::condition_variable endedSignal;
  std::thread thread;
  bool running = false;
  bool ended = false;
  std::atomic<DWORD> threadId{0};
  std::atomic<HWND> window{nullptr};
  std::atomic<bool> stopping{false};
};

WindowThread& windowThread() {
  static auto* state = new WindowThread;
  return *state;
}

HWND createWindow(HINSTANCE module) {
  char title[kTitleRoom] = {};
  HMODULE strings = LoadLibraryA(kTitleLibrary);
  if (strings != nullptr) LoadStringA(strings, kTitleString, title, kTitleRoom);
  HWND window = CreateWindowExA(0, kClassName, title, WS_OVERLAPPED | WS_CLIPCHILDREN, 0, 0, 0, 0, nullptr, nullptr,
                                module, nullptr);
  if (strings != nullptr) FreeLibrary(strings);
  return window;
}

void runWindowThread() {
  WindowThread& state = windowThread();
  HINSTANCE module = GetModuleHandleA(nullptr);  // the process's module
  state.threadId.store(GetCurrentThreadId());
  WNDCLASSA windowClass{};
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.cbWndExtra = 4;
  windowClass.hInstance = module;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(kBackgroundBrush);
  windowClass.lpszClassName = kClassName;
  const bool registered = RegisterClassA(&windowClass) != 0;
  HWND window = createWindow(module);
  if (window == nullptr) logMessage(hvx::np::kMsgFailure, 356, "0", "0");
  state.window.store(window);
  MSG message{};
  while (!state.stopping.load() && GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  state.window.store(nullptr);
  if (window != nullptr) DestroyWindow(window);
  if (registered) UnregisterClassA(kClassName, module);
  std::lock_guard<std::mutex> lock(state.mutex);
  state.ended = true;
  state.endedSignal.notify_all();
}

}  // namespace

void startWindowThread() {
  WindowThread& state = windowThread();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.running) return;
  state.running = true;
  state.ended = false;
  state.stopping.store(false);
  state.threadId.store(0);
  state.thread = std::thread(runWindowThread);
}

void stopWindowThread() {
  WindowThread& state = windowThread();
  std::unique_lock<std::mutex> lock(state.mutex);
  if (!state.running) return;
  state.stopping.store(true);
  // The thread may not have its queue yet: the quit message is posted until it ends.
  const auto deadline = std::chrono::steady_clock::now() + kStopWait;
  while (!state.ended && std::chrono::steady_clock::now() < deadline) {
    if (DWORD id = state.threadId.load(); id != 0) PostThreadMessageA(id, WM_QUIT, 0, 0);
    state.endedSignal.wait_for(lock, std::chrono::milliseconds(kQuitRetryMs));
  }
  if (state.ended) {
    state.thread.join();
  } else {
    // A loop that does not end in time is left to the process's end.
    state.thread.detach();
  }
  state.running = false;
}

bool windowThreadRunning() {
  WindowThread& state = windowThread();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.running;
}

HWND providerWindow() { return windowThread().window.load(); }

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_QUERYENDSESSION:
      if (wParam == 0) {
        cancelAllConnections(true);
        if (lParam != 0) startHelperProcess();
      }
      return 1;
    case WM_ENDSESSION: return 1;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace hvx::np9
