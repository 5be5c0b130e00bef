// Modal dialogs from the dialog tables of our modules, their controls and the window calls
// a dialog procedure makes (which also take the windows of windows.cpp); message boxes, help
// and string loading.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"
#include "modules.h"
#include "prompt.h"
#include "windowing.h"

namespace hvx::win32::detail {
namespace {

struct Control {
  WORD id = 0;
  PromptControl::Kind kind = PromptControl::Static;
  std::string text;
  bool visible = true;
  bool enabled = true;
  std::size_t limit = 0;
  std::uint32_t hwnd = 0;
  RECT rect{};
};

struct Dialog {
  std::uint32_t hwnd = 0;
  std::string templateName;
  std::string caption;
  std::vector<Control> controls;
  int focusId = 0;
  bool ended = false;
  INT_PTR result = 0;
  DLGPROC proc = nullptr;
  RECT rect{0, 0, 320, 200};
  bool visible = true;
};

struct WindowRef {
  Dialog* dialog;
  int control;  // index into controls, -1 for the dialog itself
};

constexpr std::uint32_t kDesktop = 0x00010010u;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kMaxRounds = 64;

std::mutex windowLock;
std::map<std::uint32_t, WindowRef>& windows() {
  static auto* m = new std::map<std::uint32_t, WindowRef>;
  return *m;
}
std::uint32_t nextWindow = 0x00020000u;

HWND asHwnd(std::uint32_t v) { return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(v)); }

bool find(HWND h, WindowRef& out) {
  auto it = windows().find(handleValue(h));
  if (it == windows().end()) return false;
  out = it->second;
  return true;
}

// find() for the calls that fail on an unknown window with ERROR_INVALID_WINDOW_HANDLE.
bool findOrFail(HWND h, WindowRef& out) {
  if (find(h, out)) return true;
  setError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

// The place of a dialog or of one of its controls.
RECT& rectOf(const WindowRef& r) {
  return r.control < 0 ? r.dialog->rect : r.dialog->controls[static_cast<std::size_t>(r.control)].rect;
}

Control* controlOf(HWND dialog, int id) {
  WindowRef r;
  if (!find(dialog, r) || r.control >= 0) return nullptr;
  for (auto& c : r.dialog->controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

PromptDialog snapshot(const Dialog& d, int round) {
  PromptDialog p;
  p.templateName = d.templateName;
  p.caption = d.caption;
  p.focusId = d.focusId;
  p.round = round;
  for (const auto& c : d.controls) {
    PromptControl pc;
    pc.id = c.id;
    pc.kind = c.kind;
    pc.text = c.text;
    pc.visible = c.visible && d.visible;
    pc.enabled = c.enabled;
    pc.limit = c.limit;
    p.controls.push_back(pc);
  }
  return p;
}

// What the person typed goes back into the edit controls, cut at their limits.
void applyTyping(Dialog& d, const PromptDialog& p) {
  for (auto& c : d.controls) {
    if ((c.kind != PromptControl::Edit && c.kind != PromptControl::Password) || !c.visible || !c.enabled) continue;
    const PromptControl* pc = p.control(c.id);
    if (!pc || pc->text == c.text) continue;
    c.text = c.limit > 0 && pc->text.size() > c.limit ? pc->text.substr(0, c.limit) : pc->text;
  }
}

std::string* textOf(HWND h) {
  WindowRef r;
  if (!find(h, r)) return nullptr;
  return r.control < 0 ? &r.dialog->caption : &r.dialog->controls[static_cast<std::size_t>(r.control)].text;
}

int copyOut(const std::string& s, LPSTR buffer, int maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  int n = static_cast<int>(std::min<std::size_t>(s.size(), static_cast<std::size_t>(maxCount - 1)));
  std::memcpy(buffer, s.data(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

LRESULT controlMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> g(windowLock);
  WindowRef r;
  if (!findOrFail(window, r)) return 0;
  std::string& text = r.control < 0 ? r.dialog->caption : r.dialog->controls[static_cast<std::size_t>(r.control)].text;
  switch (message) {
    case WM_SETTEXT: text = lParam ? reinterpret_cast<const char*>(lParam) : ""; return TRUE;
    case WM_GETTEXT: return copyOut(text, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(text.size());
    case EM_LIMITTEXT:
      if (r.control >= 0) {
        auto& c = r.dialog->controls[static_cast<std::size_t>(r.control)];
        if (c.kind == PromptControl::Edit || c.kind == PromptControl::Password)
          c.limit = static_cast<std::size_t>(wParam);
      }
      return 0;
    default: return 0;
  }
}

}  // namespace
}  // namespace hvx::win32::detail

using namespace hvx::win32;
using namespace hvx::win32::detail;

extern "C" {

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND, DLGPROC dialogProc, LPARAM initParam) {
  if (dialogProc == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!isModule(instance)) {
    setError(ERROR_MOD_NOT_FOUND);
    return -1;
  }
  const HvxDialogTemplate* tpl = findDialogTemplate(instance, templateName);
  if (!tpl) {
    setError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  Dialog d;
  d.templateName = tpl->name;
  d.caption = tpl->caption ? tpl->caption : "";
  d.proc = dialogProc;
  {
    std::lock_guard<std::mutex> g(windowLock);
    d.hwnd = nextWindow++;
    windows()[d.hwnd] = WindowRef{&d, -1};
    for (DWORD i = 0; i < tpl->controlCount; ++i) {
      const HvxDialogControl& tc = tpl->controls[i];
      Control c;
      c.id = tc.id;
      c.kind = tc.kind == HVX_CONTROL_EDIT       ? PromptControl::Edit
               : tc.kind == HVX_CONTROL_PASSWORD ? PromptControl::Password
               : tc.kind == HVX_CONTROL_BUTTON   ? PromptControl::Button
                                                 : PromptControl::Static;
      c.text = tc.text ? tc.text : "";
      c.visible = tc.visible != FALSE;
      c.hwnd = nextWindow++;
      c.rect = RECT{10, static_cast<LONG>(10 + 24 * i), 300, static_cast<LONG>(30 + 24 * i)};
      d.controls.push_back(c);
    }
    for (std::size_t i = 0; i < d.controls.size(); ++i)
      windows()[d.controls[i].hwnd] = WindowRef{&d, static_cast<int>(i)};
    for (const auto& c : d.controls) {
      if (c.visible && c.kind != PromptControl::Static) {
        d.focusId = c.id;
        break;
      }
    }
  }
  HWND self = asHwnd(d.hwnd);
  HWND firstFocus = d.focusId ? GetDlgItem(self, d.focusId) : nullptr;
  dialogProc(self, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstFocus), initParam);
  for (int round = 0; !d.ended; ++round) {
    PromptDialog shown;
    {
      std::lock_guard<std::mutex> g(windowLock);
      shown = snapshot(d, round);
    }
    int answer = round < kMaxRounds ? askDialog(shown) : IDCANCEL;
    HWND button = nullptr;
    {
      std::lock_guard<std::mutex> g(windowLock);
      applyTyping(d, shown);
      for (const auto& c : d.controls) {
        if (c.id == answer) button = asHwnd(c.hwnd);
      }
    }
    dialogProc(self, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    // Nobody answers a dialog whose procedure ignores Cancel: it ends with IDCANCEL.
    if (!d.ended && (answer == IDCANCEL || round >= kMaxRounds)) {
      d.ended = true;
      d.result = IDCANCEL;
    }
  }
  dialogProc(self, WM_DESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> g(windowLock);
    windows().erase(d.hwnd);
    for (const auto& c : d.controls) windows().erase(c.hwnd);
  }
  return d.result;
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  std::lock_guard<std::mutex> g(windowLock);
  WindowRef r;
  if (!find(dialog, r) || r.control >= 0) {
    setError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  r.dialog->ended = true;
  r.dialog->result = result;
  return TRUE;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
  std::lock_guard<std::mutex> g(windowLock);
  Control* c = controlOf(dialog, id);
  if (!c) {
    setError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
  }
  return asHwnd(c->hwnd);
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  std::lock_guard<std::mutex> g(windowLock);
  Control* c = controlOf(dialog, id);
  if (!c) {
    setError(ERROR_CONTROL_ID_NOT_FOUND);
    return FALSE;
  }
  c->text = text ? text : "";
  return TRUE;
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount) {
  std::lock_guard<std::mutex> g(windowLock);
  Control* c = controlOf(dialog, id);
  if (!c) {
    if (text && maxCount > 0) text[0] = '\0';
    setError(ERROR_CONTROL_ID_NOT_FOUND);
    return 0;
  }
  return static_cast<UINT>(copyOut(c->text, text, maxCount));
}

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return 0;
  return SendMessageA(item, message, wParam, lParam);
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (isClassWindow(window)) {
    LRESULT result = 0;
    sendToWindow(window, message, wParam, lParam, INFINITE, &result);
    return result;
  }
  DLGPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> g(windowLock);
    WindowRef r;
    if (!findOrFail(window, r)) return 0;
    if (r.control < 0) proc = r.dialog->proc;
  }
  if (proc) {
    // A dialog gets the message first; what it leaves is handled as a dialog would.
    if (proc(window, message, wParam, lParam)) return TRUE;
    if (message == WM_CLOSE) return proc(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }
  return controlMessage(window, message, wParam, lParam);
}

BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
  if (setWindowTitle(window, text ? text : "")) return TRUE;
  std::lock_guard<std::mutex> g(windowLock);
  std::string* s = textOf(window);
  if (!s) {
    setError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *s = text ? text : "";
  return TRUE;
}

int WINAPI GetWindowTextA(HWND window, LPSTR text, int maxCount) {
  std::string title;
  if (windowTitle(window, title)) return copyOut(title, text, maxCount);
  std::lock_guard<std::mutex> g(windowLock);
  std::string* s = textOf(window);
  if (!s) {
    if (text && maxCount > 0) text[0] = '\0';
    setError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return copyOut(*s, text, maxCount);
}

BOOL WINAPI ShowWindow(HWND window, int command) {
  // Windows made from classes are never shown: nothing here draws.
  if (isClassWindow(window)) return FALSE;
  std::lock_guard<std::mutex> g(windowLock);
  WindowRef r;
  if (!findOrFail(window, r)) return FALSE;
  bool& visible = r.control < 0 ? r.dialog->visible : r.dialog->controls[static_cast<std::size_t>(r.control)].visible;
  bool was = visible;
  visible = command != SW_HIDE;
  return was ? TRUE : FALSE;
}

BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
  std::lock_guard<std::mutex> g(windowLock);
  WindowRef r;
  if (!findOrFail(window, r)) return FALSE;
  if (r.control < 0) return FALSE;
  auto& c = r.dialog->controls[static_cast<std::size_t>(r.control)];
  bool wasDisabled = !c.enabled;
  c.enabled = enable != FALSE;
  return wasDisabled ? TRUE : FALSE;
}

HWND WINAPI SetFocus(HWND window) {
  std::lock_guard<std::mutex> g(windowLock);
  WindowRef r;
  if (!findOrFail(window, r)) return nullptr;
  Dialog& d = *r.dialog;
  HWND previous = nullptr;
  for (const auto& c : d.controls) {
    if (c.id == d.focusId) previous = asHwnd(c.hwnd);
  }
  if (r.control >= 0) d.focusId = d.controls[static_cast<std::size_t>(r.control)].id;
  return previous;
}

BOOL WINAPI SetForegroundWindow(HWND window) { return IsWindow(window); }
BOOL WINAPI BringWindowToTop(HWND window) { return IsWindow(window); }

BOOL WINAPI IsWindow(HWND window) {
  if (handleValue(window) == kDesktop || isClassWindow(window)) return TRUE;
  std::lock_guard<std::mutex> g(windowLock);
  WindowRef r;
  if (!findOrFail(window, r)) return FALSE;
  return TRUE;
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
  if (rect == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (handleValue(window) == kDesktop) {
    *rect = RECT{0, 0, kScreenWidth, kScreenHeight};
    return TRUE;
  }
  std::lock_guard<std::mutex> g(windowLock);
  WindowRef r;
  if (!findOrFail(window, r)) return FALSE;
  *rect = rectOf(r);
  return TRUE;
}

BOOL WINAPI SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
  std::lock_guard<std::mutex> g(windowLock);
  WindowRef r;
  if (!findOrFail(window, r)) return FALSE;
  RECT& rc = rectOf(r);
  LONG w = rc.right - rc.left;
  LONG h = rc.bottom - rc.top;
  if (!(flags & SWP_NOSIZE)) {
    w = cx;
    h = cy;
  }
  if (!(flags & SWP_NOMOVE)) {
    rc.left = x;
    rc.top = y;
  }
  rc.right = rc.left + w;
  rc.bottom = rc.top + h;
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER);
}

HWND WINAPI GetDesktopWindow(void) { return asHwnd(kDesktop); }

int WINAPI GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return kScreenWidth;
    case SM_CYSCREEN: return kScreenHeight;
    default: return 0;
  }
}

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  buffer[0] = '\0';
  if (!isModule(instance)) {
    setError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const char* text = findStringResource(instance, id);
  if (!text) {
    setError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  return copyOut(text, buffer, size);
}

BOOL WINAPI WinHelpA(HWND, LPCSTR helpFile, UINT command, ULONG_PTR data) {
  PromptHelp help;
  help.file = helpFile ? helpFile : "";
  help.command = command;
  help.data = static_cast<unsigned long>(data);
  askHelp(help);
  return TRUE;
}

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  PromptMessageBox box;
  box.text = text ? text : "";
  box.caption = caption ? caption : "Error";
  box.type = type;
  return askMessageBox(box);
}

}  // extern "C"
