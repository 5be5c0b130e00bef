// Windows made from registered classes: creation and destruction on the owner thread, the
// default procedure, the extra window bytes and the other window longs, and the title.
#include <cstring>

#include "hvxbyteorder.h"
#include "windowing.h"

namespace hvx::win32::detail {
namespace {

// Dialogs and their controls take handles from 0x00020000 up; these windows stand apart.
constexpr std::uint32_t kFirstWindow = 0x01000000u;
constexpr std::uint32_t kLastWindow = 0x3FFFFFF0u;
std::uint32_t nextWindow = kFirstWindow;

std::uint32_t newWindowValueLocked() {
  for (;;) {
    std::uint32_t v = nextWindow;
    nextWindow = nextWindow >= kLastWindow ? kFirstWindow : nextWindow + 4;
    if (!windowTable().count(v)) return v;
  }
}

// Where a window long lives; null with the last error set for a bad index.
LONG* longOf(Window& w, int index) {
  switch (index) {
    case GWL_STYLE: return &w.style;
    case GWL_EXSTYLE: return &w.exStyle;
    case GWL_ID: return &w.id;
    case GWL_USERDATA: return &w.userData;
    default: setError(ERROR_INVALID_INDEX); return nullptr;
  }
}

bool extraIndexValid(const Window& w, int index) {
  if (index < 0 || static_cast<std::size_t>(index) + 4 > w.extra.size()) {
    setError(ERROR_INVALID_INDEX);
    return false;
  }
  return true;
}

// A window long, replaced by *newLong when given: the old value, or 0 with the last error
// for a bad window or index. A replacement clears the last error, so an old 0 tells apart.
LONG windowLong(HWND window, int index, const LONG* newLong) {
  std::lock_guard<std::mutex> g(windowingLock());
  std::shared_ptr<Window> w = findWindowLocked(window);
  if (!w) {
    setError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG old = 0;
  if (index >= 0) {
    if (!extraIndexValid(*w, index)) return 0;
    auto at = static_cast<std::size_t>(index);
    old = static_cast<LONG>(hvx::byteorder::getLe32(w->extra.data(), at));
    if (newLong) hvx::byteorder::putLe32(w->extra.data(), at, static_cast<std::uint32_t>(*newLong));
  } else {
    LONG* field = longOf(*w, index);
    if (!field) return 0;
    old = *field;
    if (newLong) *field = *newLong;
  }
  if (newLong) setError(ERROR_SUCCESS);
  return old;
}

// Ends a window on its owner thread: WM_DESTROY, WM_NCDESTROY, then out of the tables.
void destroyOnOwner(HWND window, WNDPROC proc) {
  proc(window, WM_DESTROY, 0, 0);
  proc(window, WM_NCDESTROY, 0, 0);
  std::lock_guard<std::mutex> g(windowingLock());
  std::shared_ptr<Window> w = findWindowLocked(window);
  if (w) forgetWindowLocked(w);
}

}  // namespace

std::mutex& windowingLock() {
  static auto* m = new std::mutex;
  return *m;
}

std::map<std::uint32_t, std::shared_ptr<Window>>& windowTable() {
  static auto* m = new std::map<std::uint32_t, std::shared_ptr<Window>>;
  return *m;
}

std::shared_ptr<Window> findWindowLocked(HWND window) {
  auto it = windowTable().find(handleValue(window));
  return it == windowTable().end() ? nullptr : it->second;
}

void forgetWindowLocked(const std::shared_ptr<Window>& window) {
  if (windowTable().erase(window->value) == 0) return;
  window->windowClass->windows--;
  closeEndpointLocked(*window);
  auto& posted = window->queue->posted;
  HWND h = asWindow(window->value);
  std::erase_if(posted, [h](const MSG& m) { return m.hwnd == h; });
}

bool isClassWindow(HWND window) {
  std::lock_guard<std::mutex> g(windowingLock());
  return findWindowLocked(window) != nullptr;
}

bool windowTitle(HWND window, std::string& title) {
  std::lock_guard<std::mutex> g(windowingLock());
  std::shared_ptr<Window> w = findWindowLocked(window);
  if (!w) return false;
  title = w->title;
  return true;
}

bool setWindowTitle(HWND window, const std::string& title) {
  std::lock_guard<std::mutex> g(windowingLock());
  std::shared_ptr<Window> w = findWindowLocked(window);
  if (!w) return false;
  w->title = title;
  return true;
}

}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

extern "C" {

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  std::shared_ptr<MessageQueue> q = currentQueue();
  auto w = std::make_shared<Window>();
  {
    std::lock_guard<std::mutex> g(windowingLock());
    std::shared_ptr<WindowClass> c = findClassLocked(className);
    if (!c) {
      setError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (parent != nullptr && !findWindowLocked(parent)) {
      setError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    w->value = newWindowValueLocked();
    w->windowClass = c;
    w->proc = c->proc;
    w->extra.assign(static_cast<std::size_t>(c->wndExtra), 0);
    w->threadId = q->threadId;
    w->queue = q;
    w->title = windowName ? windowName : "";
    w->style = static_cast<LONG>(style);
    w->exStyle = static_cast<LONG>(exStyle);
    w->instance = instance;
    w->topLevel = parent == nullptr && (style & WS_CHILD) == 0;
    c->windows++;
    windowTable()[w->value] = w;
  }
  HWND h = asWindow(w->value);
  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cy = height;
  cs.cx = width;
  cs.y = y;
  cs.x = x;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  LPARAM create = reinterpret_cast<LPARAM>(&cs);
  if (!w->proc(h, WM_NCCREATE, 0, create)) {
    std::lock_guard<std::mutex> g(windowingLock());
    forgetWindowLocked(w);
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (w->proc(h, WM_CREATE, 0, create) == -1) {
    destroyOnOwner(h, w->proc);
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(windowingLock());
  // The procedure may have destroyed the window while it was being made.
  if (!findWindowLocked(h)) {
    setError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (w->topLevel) openEndpointLocked(*w);
  return h;
}

BOOL WINAPI DestroyWindow(HWND window) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> g(windowingLock());
    std::shared_ptr<Window> w = findWindowLocked(window);
    if (!w) {
      setError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->threadId != static_cast<DWORD>(currentTid())) {
      setError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    proc = w->proc;
  }
  destroyOnOwner(window, proc);
  return TRUE;
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_NCCREATE:
    case WM_QUERYENDSESSION: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    default: return 0;
  }
}

LONG WINAPI GetWindowLongA(HWND window, int index) { return windowLong(window, index, nullptr); }

LONG WINAPI SetWindowLongA(HWND window, int index, LONG newLong) { return windowLong(window, index, &newLong); }

}  // extern "C"
