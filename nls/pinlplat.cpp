// The platform calls behind pinlplat.h: GetOEMCP, GetACP, and HVXW32X loaded by name with its
// table-directory function found by ordinal.
#include "pinlplat.h"

#include <cstring>
#include <mutex>

#include "windows.h"

namespace pinl {
namespace {

enum { TABLE_DIRECTORY_ORDINAL = 8 };
using TableDirectoryFn = int (*)(char*);

// Found once; a library that is missing is looked for again at the next call.
TableDirectoryFn tableDirectoryFunction() {
  static std::mutex mutex;
  static TableDirectoryFn fn = nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  if (fn == nullptr) {
    HMODULE module = LoadLibraryA("hvxw32x.dll");
    if (module != nullptr) {
      FARPROC proc = GetProcAddress(module, MAKEINTRESOURCEA(TABLE_DIRECTORY_ORDINAL));
      fn = reinterpret_cast<TableDirectoryFn>(reinterpret_cast<void*>(proc));
      if (fn == nullptr) FreeLibrary(module);
    }
  }
  return fn;
}

}  // namespace

int oemCodePage() { return static_cast<int>(GetOEMCP()); }
int ansiCodePage() { return static_cast<int>(GetACP()); }

std::string tableDirectory() {
  TableDirectoryFn fn = tableDirectoryFunction();
  if (fn == nullptr) return {};
  char buffer[256];
  std::memset(buffer, 0, sizeof buffer);
  fn(buffer);
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

}  // namespace pinl
