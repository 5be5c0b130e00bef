// Message queues, one per thread: posted messages, messages sent from other threads (run
// on the owner thread while it waits in GetMessageA, PeekMessageA or its own SendMessageA),
// WM_QUIT, and the end of a thread, which takes its windows with it.
#include <algorithm>
#include <cerrno>
#include <chrono>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "windowing.h"

namespace hvx::win32::detail {
namespace {

constexpr DWORD kLongestNap = 1000;

std::map<DWORD, std::weak_ptr<MessageQueue>>& queueTable() {
  static auto* m = new std::map<DWORD, std::weak_ptr<MessageQueue>>;
  return *m;
}

// The end of the thread: what was sent to it fails, its windows are gone.
void threadEnded(const std::shared_ptr<MessageQueue>& q) {
  std::lock_guard<std::mutex> g(windowingLock());
  q->ended = true;
  for (auto& sm : q->sent) {
    sm->failed = true;
    sm->done = true;
    sm->sender->wake();
  }
  q->sent.clear();
  std::vector<std::shared_ptr<Window>> owned;
  for (const auto& [value, w] : windowTable()) {
    if (w->queue == q) owned.push_back(w);
  }
  for (const auto& w : owned) forgetWindowLocked(w);
  auto it = queueTable().find(q->threadId);
  if (it != queueTable().end() && it->second.lock() == q) queueTable().erase(it);
}

struct QueueHolder {
  std::shared_ptr<MessageQueue> queue;
  ~QueueHolder() {
    if (queue) threadEnded(queue);
  }
};

bool matches(const MSG& m, HWND window, UINT filterMin, UINT filterMax) {
  if (window != nullptr && m.hwnd != window) return false;
  if (filterMin == 0 && filterMax == 0) return true;
  return m.message >= filterMin && m.message <= filterMax;
}

// Runs the messages other threads sent to this one, each on this thread.
void runSentMessages(MessageQueue& q) {
  for (;;) {
    std::shared_ptr<SentMessage> sm;
    WNDPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> g(windowingLock());
      if (q.sent.empty()) return;
      sm = q.sent.front();
      q.sent.pop_front();
      std::shared_ptr<Window> w = findWindowLocked(sm->window);
      if (w && w->threadId == q.threadId) proc = w->proc;
    }
    LRESULT result = proc ? proc(sm->window, sm->message, sm->wParam, sm->lParam) : 0;
    std::lock_guard<std::mutex> g(windowingLock());
    sm->result = result;
    sm->failed = proc == nullptr;
    sm->done = true;
    sm->sender->wake();
  }
}

// Waits at most the milliseconds for a wake-up or a request on one of the thread's
// endpoints, and serves the requests.
void waitForInput(MessageQueue& q, DWORD milliseconds) {
  std::vector<pollfd> fds{{q.wakeFd, POLLIN, 0}};
  {
    std::lock_guard<std::mutex> g(windowingLock());
    for (int fd : endpointsOfThreadLocked(q.threadId)) fds.push_back({fd, POLLIN, 0});
  }
  int n = poll(fds.data(), fds.size(), static_cast<int>(milliseconds));
  if (n <= 0) return;
  if (fds[0].revents & POLLIN) {
    eventfd_t value = 0;
    eventfd_read(q.wakeFd, &value);
  }
  for (std::size_t i = 1; i < fds.size(); ++i) {
    if (!(fds[i].revents & POLLIN)) continue;
    {
      // An earlier procedure may have destroyed this window meanwhile.
      std::lock_guard<std::mutex> g(windowingLock());
      auto live = endpointsOfThreadLocked(q.threadId);
      if (std::find(live.begin(), live.end(), fds[i].fd) == live.end()) continue;
    }
    serveEndpoint(fds[i].fd);
  }
}

// Takes the next message for the filter (lock held); false when there is none.
bool takePosted(MessageQueue& q, LPMSG msg, HWND window, UINT filterMin, UINT filterMax, bool remove) {
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!matches(*it, window, filterMin, filterMax)) continue;
    *msg = *it;
    if (remove) q.posted.erase(it);
    return true;
  }
  if (q.quit) {
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(q.quitCode);
    msg->time = GetTickCount();
    if (remove) q.quit = false;
    return true;
  }
  return false;
}

// A window filter must name a window of the calling thread.
bool filterValid(HWND window) {
  if (window == nullptr) return true;
  std::lock_guard<std::mutex> g(windowingLock());
  std::shared_ptr<Window> w = findWindowLocked(window);
  return w && w->threadId == static_cast<DWORD>(currentTid());
}

bool postTo(const std::shared_ptr<MessageQueue>& q, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  q->posted.push_back(m);
  q->wake();
  return true;
}

}  // namespace

MessageQueue::MessageQueue() : wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
MessageQueue::~MessageQueue() {
  if (wakeFd >= 0) close(wakeFd);
}
void MessageQueue::wake() {
  if (wakeFd >= 0) eventfd_write(wakeFd, 1);
}

std::shared_ptr<MessageQueue> currentQueue() {
  thread_local QueueHolder holder;
  if (!holder.queue) {
    auto q = std::make_shared<MessageQueue>();
    q->threadId = static_cast<DWORD>(currentTid());
    std::lock_guard<std::mutex> g(windowingLock());
    queueTable()[q->threadId] = q;
    holder.queue = q;
  }
  return holder.queue;
}

BOOL sendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result) {
  *result = 0;
  std::shared_ptr<MessageQueue> me = currentQueue();
  auto sm = std::make_shared<SentMessage>();
  std::shared_ptr<MessageQueue> target;
  {
    std::unique_lock<std::mutex> g(windowingLock());
    std::shared_ptr<Window> w = findWindowLocked(window);
    if (!w || w->queue->ended) {
      setError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->queue == me) {
      WNDPROC proc = w->proc;
      g.unlock();
      *result = proc(window, message, wParam, lParam);
      return TRUE;
    }
    target = w->queue;
    sm->window = window;
    sm->message = message;
    sm->wParam = wParam;
    sm->lParam = lParam;
    sm->sender = me;
    target->sent.push_back(sm);
    target->wake();
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    runSentMessages(*me);
    DWORD nap = kLongestNap;
    {
      std::lock_guard<std::mutex> g(windowingLock());
      if (sm->done) {
        if (sm->failed) {
          setError(ERROR_INVALID_WINDOW_HANDLE);
          return FALSE;
        }
        *result = sm->result;
        return TRUE;
      }
      if (timeoutMs != INFINITE) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
          auto it = std::find(target->sent.begin(), target->sent.end(), sm);
          if (it != target->sent.end()) target->sent.erase(it);
          setError(ERROR_TIMEOUT);
          return FALSE;
        }
        nap = std::min<DWORD>(nap, static_cast<DWORD>(left.count()));
      }
    }
    waitForInput(*me, nap);
  }
}

}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

extern "C" {

BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  if (msg == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!filterValid(window)) {
    setError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  std::shared_ptr<MessageQueue> q = currentQueue();
  for (;;) {
    runSentMessages(*q);
    {
      std::lock_guard<std::mutex> g(windowingLock());
      if (takePosted(*q, msg, window, filterMin, filterMax, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    waitForInput(*q, kLongestNap);
  }
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (msg == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!filterValid(window)) {
    setError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::shared_ptr<MessageQueue> q = currentQueue();
  waitForInput(*q, 0);
  runSentMessages(*q);
  std::lock_guard<std::mutex> g(windowingLock());
  return takePosted(*q, msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WINAPI TranslateMessage(const MSG*) { return TRUE; }

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr) return 0;
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> g(windowingLock());
    std::shared_ptr<Window> w = findWindowLocked(msg->hwnd);
    if (!w) {
      setError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->threadId != static_cast<DWORD>(currentTid())) {
      setError(ERROR_WINDOW_OF_OTHER_THREAD);
      return 0;
    }
    proc = w->proc;
  }
  return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == nullptr) {
    std::shared_ptr<MessageQueue> q = currentQueue();
    std::lock_guard<std::mutex> g(windowingLock());
    return postTo(q, nullptr, message, wParam, lParam);
  }
  std::lock_guard<std::mutex> g(windowingLock());
  std::shared_ptr<Window> w = findWindowLocked(window);
  if (!w || w->queue->ended) {
    setError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return postTo(w->queue, window, message, wParam, lParam);
}

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> g(windowingLock());
  auto it = queueTable().find(threadId);
  std::shared_ptr<MessageQueue> q = it == queueTable().end() ? nullptr : it->second.lock();
  if (!q || q->ended) {
    setError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return postTo(q, nullptr, message, wParam, lParam);
}

VOID WINAPI PostQuitMessage(int exitCode) {
  std::shared_ptr<MessageQueue> q = currentQueue();
  std::lock_guard<std::mutex> g(windowingLock());
  q->quit = true;
  q->quitCode = exitCode;
  q->wake();
}

}  // extern "C"
