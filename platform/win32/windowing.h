// What the window sources share: window classes, windows, the message queue of each thread
// and the sent messages waiting in it, all under one lock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"

namespace hvx::win32::detail {

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HBRUSH background = nullptr;
  int windows = 0;  // windows of the class that exist
};

struct MessageQueue;

// A message sent to a window of another thread, waiting for that thread to run it.
struct SentMessage {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  bool failed = false;  // the window or its thread went away first
  std::shared_ptr<MessageQueue> sender;
};

// The messages of one thread. It exists from the thread's first window or message call
// until the thread ends; wakeFd (an eventfd) wakes the thread while it waits.
struct MessageQueue {
  MessageQueue();
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;
  void wake();

  DWORD threadId = 0;
  int wakeFd = -1;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quit = false;
  int quitCode = 0;
  bool ended = false;
};

struct Window {
  std::uint32_t value = 0;
  std::shared_ptr<WindowClass> windowClass;
  WNDPROC proc = nullptr;
  std::vector<BYTE> extra;
  DWORD threadId = 0;
  std::shared_ptr<MessageQueue> queue;
  std::string title;
  LONG style = 0;
  LONG exStyle = 0;
  LONG id = 0;
  LONG userData = 0;
  HINSTANCE instance = nullptr;
  bool topLevel = false;
  int listenFd = -1;     // the endpoint other processes reach it at (top-level windows)
  std::string endpoint;  // the path of its socket file
};

// The one lock of windows, classes and queues; never held while a procedure runs.
std::mutex& windowingLock();
// By handle value; the lock is held.
std::map<std::uint32_t, std::shared_ptr<Window>>& windowTable();
std::shared_ptr<Window> findWindowLocked(HWND window);
// By name without regard to case, or by atom (a name whose high bits are 0); lock held.
std::shared_ptr<WindowClass> findClassLocked(LPCSTR name);
// The calling thread's queue, made on first use.
std::shared_ptr<MessageQueue> currentQueue();
// Takes a window out of the tables (lock held): its class count, its endpoint, its posted
// messages.
void forgetWindowLocked(const std::shared_ptr<Window>& window);

inline HWND asWindow(std::uint32_t value) { return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(value)); }

// True for a window made by CreateWindowExA (dialogs and their controls are not).
bool isClassWindow(HWND window);
// SendMessageA on a window made by CreateWindowExA. When timeoutMs is not INFINITE, a window
// of another thread that has not answered by then gives FALSE with ERROR_TIMEOUT (the message
// is dropped unless it already runs).
BOOL sendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result);
// Title access of windows made by CreateWindowExA; false for other handles.
bool windowTitle(HWND window, std::string& title);
bool setWindowTitle(HWND window, const std::string& title);

// ---- endpoints of top-level windows (windowendpoints.cpp) ---------------------------------

// Opens the endpoint of a new top-level window (lock held); a failure leaves the window
// without one (it does not hear the end of the session from other processes).
void openEndpointLocked(Window& window);
void closeEndpointLocked(Window& window);
// The listening sockets of the calling thread's windows (lock held).
std::vector<int> endpointsOfThreadLocked(DWORD threadId);
// Serves requests waiting on one endpoint of the calling thread (lock not held).
void serveEndpoint(int listenFd);

}  // namespace hvx::win32::detail
