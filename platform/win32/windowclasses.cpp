// Window classes, registered per process by name (case does not matter), and the stock
// objects a class names as its background.
#include <algorithm>
#include <map>

#include "windowing.h"

namespace hvx::win32::detail {
namespace {

constexpr ATOM kFirstAtom = 0xC000;
constexpr int kLargestExtra = 1024;
constexpr int kStockObjects = 20;
constexpr std::uint32_t kStockBase = 0x00900000u;

std::map<std::string, std::shared_ptr<WindowClass>>& classTable() {
  static auto* m = new std::map<std::string, std::shared_ptr<WindowClass>>;
  return *m;
}
ATOM nextAtom = kFirstAtom;

}  // namespace

std::shared_ptr<WindowClass> findClassLocked(LPCSTR name) {
  if (name == nullptr) return nullptr;
  if (IS_INTRESOURCE(name)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    for (const auto& [key, c] : classTable()) {
      if (c->atom == atom) return c;
    }
    return nullptr;
  }
  auto it = classTable().find(lowerAscii(name));
  return it == classTable().end() ? nullptr : it->second;
}

}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
  if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
      IS_INTRESOURCE(windowClass->lpszClassName) || windowClass->lpszClassName[0] == '\0' ||
      windowClass->cbWndExtra < 0 || windowClass->cbWndExtra > kLargestExtra) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> g(windowingLock());
  std::string key = lowerAscii(windowClass->lpszClassName);
  if (classTable().count(key)) {
    setError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = windowClass->lpszClassName;
  c->atom = nextAtom++;
  if (nextAtom == 0) nextAtom = kFirstAtom;
  c->style = windowClass->style;
  c->proc = windowClass->lpfnWndProc;
  c->wndExtra = windowClass->cbWndExtra;
  c->instance = windowClass->hInstance;
  c->background = windowClass->hbrBackground;
  classTable()[key] = c;
  return c->atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE) {
  std::lock_guard<std::mutex> g(windowingLock());
  std::shared_ptr<WindowClass> c = findClassLocked(className);
  if (!c) {
    setError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    setError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  classTable().erase(lowerAscii(c->name));
  return TRUE;
}

HGDIOBJ WINAPI GetStockObject(int index) {
  if (index < 0 || index >= kStockObjects) return nullptr;
  return reinterpret_cast<HGDIOBJ>(static_cast<ULONG_PTR>(kStockBase + static_cast<std::uint32_t>(index)));
}

}  // extern "C"
