// Libraries by their Windows names: LoadLibraryA, FreeLibrary, GetProcAddress (by name and
// by ordinal), GetModuleHandleA, GetModuleFileNameA, the missing-library controls, and the
// lookup of a module's string and dialog tables.
#include "modules.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include "hvxroot.h"

namespace fs = std::filesystem;

namespace hvx::win32::detail {
namespace {

struct Module {
  std::uint32_t value = 0;
  void* dl = nullptr;
  std::string path;         // the file loaded
  std::string windowsName;  // "konfig2.dll"
  int references = 0;       // LoadLibraryA calls not yet freed
  bool pinned = false;      // found by GetModuleHandleA or the program: never unloaded here
};

constexpr std::uint32_t kProgramModule = 0x00400000u;

std::recursive_mutex moduleLock;
std::map<std::uint32_t, Module>& modules() {
  static auto* m = new std::map<std::uint32_t, Module>;
  return *m;
}
std::set<std::string>& missing() {
  static auto* s = new std::set<std::string>;
  return *s;
}
std::uint32_t nextModuleValue = 0x10000000u;

struct Name {
  std::string key;          // "wappc32", or the file name when it ends in ".so"
  std::string windowsName;  // "wappc32.dll"
  std::string dir;          // empty: the library folder
};

Name parseName(std::string_view given) {
  std::string s = hostPath(given);
  Name n;
  auto slash = s.rfind('/');
  if (slash != std::string::npos) {
    n.dir = s.substr(0, slash);
    s = s.substr(slash + 1);
  }
  std::string lower = lowerAscii(s);
  if (lower.size() > 3 && lower.compare(lower.size() - 3, 3, ".so") == 0) {
    n.key = s;
    n.windowsName = s;
    return n;
  }
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0) lower.resize(lower.size() - 4);
  n.key = lower;
  n.windowsName = lower + ".dll";
  return n;
}

std::string fileFor(const Name& n) {
  fs::path dir = n.dir.empty() ? hvx::libraryDir() : fs::path(n.dir);
  std::string file = n.key.size() > 3 && n.key.compare(n.key.size() - 3, 3, ".so") == 0 ? n.key : "lib" + n.key + ".so";
  return (dir / file).string();
}

bool isMissing(const Name& n) {
  if (missing().count(n.key)) return true;
  std::string list = hvx::workstationSetting("missing_libraries", "");
  std::size_t pos = 0;
  while (pos <= list.size()) {
    std::size_t end = list.find(',', pos);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(pos, end - pos);
    auto first = item.find_first_not_of(" \t");
    auto last = item.find_last_not_of(" \t");
    if (first != std::string::npos) {
      if (parseName(item.substr(first, last - first + 1)).key == n.key) return true;
    }
    pos = end + 1;
  }
  return false;
}

Module* findByValue(const void* h) {
  auto& m = modules();
  std::uint32_t v = handleValue(h);
  if (v == kProgramModule && m.find(v) == m.end()) {
    Module prog;
    prog.value = kProgramModule;
    prog.dl = dlopen(nullptr, RTLD_NOW);
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    prog.path = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    prog.windowsName = prog.path.substr(prog.path.rfind('/') + 1);
    prog.pinned = true;
    m[kProgramModule] = prog;
  }
  auto it = m.find(v);
  return it == m.end() ? nullptr : &it->second;
}

Module* findByPath(const std::string& path) {
  for (auto& [v, mod] : modules()) {
    if (mod.path == path) return &mod;
  }
  return nullptr;
}

// Enters a freshly opened library under the next free module value: loaded by LoadLibraryA
// (one reference) or found by GetModuleHandleA (pinned, never unloaded here).
HMODULE addModule(void* dl, const std::string& path, const std::string& windowsName, bool pinned) {
  Module mod;
  mod.value = nextModuleValue;
  nextModuleValue += 0x10000u;
  mod.dl = dl;
  mod.path = path;
  mod.windowsName = windowsName;
  mod.references = pinned ? 0 : 1;
  mod.pinned = pinned;
  modules()[mod.value] = mod;
  return reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(mod.value));
}

// A symbol of the module itself, not of a library it depends on.
void* ownSymbol(const Module& mod, const char* name) {
  void* sym = dlsym(mod.dl, name);
  if (!sym || mod.value == kProgramModule) return sym;
  Dl_info info;
  link_map* map = nullptr;
  if (dladdr(sym, &info) == 0 || dlinfo(mod.dl, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  if (info.dli_fname == nullptr || map->l_name == nullptr || std::strcmp(info.dli_fname, map->l_name) != 0)
    return nullptr;
  return sym;
}

}  // namespace

const HvxDialogTemplate* findDialogTemplate(HINSTANCE instance, LPCSTR name) {
  std::lock_guard<std::recursive_mutex> g(moduleLock);
  Module* mod = findByValue(instance);
  if (!mod || name == nullptr) return nullptr;
  auto* table = static_cast<const HvxDialogTemplate*>(ownSymbol(*mod, "hvxDialogs"));
  if (!table) return nullptr;
  for (; table->name != nullptr; ++table) {
    if (IS_INTRESOURCE(name)) {
      if (table->id != 0 && table->id == static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name))) return table;
    } else if (equalNoCase(table->name, name)) {
      return table;
    }
  }
  return nullptr;
}

const char* findStringResource(HINSTANCE instance, UINT id) {
  std::lock_guard<std::recursive_mutex> g(moduleLock);
  Module* mod = findByValue(instance);
  if (!mod) return nullptr;
  auto* table = static_cast<const HvxStringResource*>(ownSymbol(*mod, "hvxStrings"));
  if (!table) return nullptr;
  for (; table->text != nullptr; ++table) {
    if (table->id == id) return table->text;
  }
  return nullptr;
}

bool isModule(HINSTANCE instance) {
  std::lock_guard<std::recursive_mutex> g(moduleLock);
  return findByValue(instance) != nullptr;
}

}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

namespace hvx::win32 {

void setLibraryMissing(std::string_view libraryName, bool missingNow) {
  std::lock_guard<std::recursive_mutex> g(moduleLock);
  std::string key = parseName(libraryName).key;
  if (missingNow) {
    missing().insert(key);
  } else {
    missing().erase(key);
  }
}

void clearMissingLibraries() {
  std::lock_guard<std::recursive_mutex> g(moduleLock);
  missing().clear();
}

}  // namespace hvx::win32

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR libraryName) {
  if (libraryName == nullptr || libraryName[0] == '\0') {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> g(moduleLock);
  Name n = parseName(libraryName);
  if (isMissing(n)) {
    setError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::string path = fileFor(n);
  if (Module* mod = findByPath(path)) {
    ++mod->references;
    return reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(mod->value));
  }
  if (access(path.c_str(), F_OK) != 0) {
    setError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    setError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  return addModule(dl, path, n.windowsName, false);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  std::lock_guard<std::recursive_mutex> g(moduleLock);
  Module* mod = findByValue(module);
  if (!mod) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (mod->references > 0) --mod->references;
  if (mod->references == 0 && !mod->pinned) {
    dlclose(mod->dl);
    modules().erase(mod->value);
  }
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  std::lock_guard<std::recursive_mutex> g(moduleLock);
  Module* mod = findByValue(module);
  if (!mod) {
    setError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (procName == nullptr) {
    setError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  const char* name = procName;
  if (IS_INTRESOURCE(procName)) {
    WORD ordinal = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(procName));
    auto* table = static_cast<const HvxOrdinal*>(ownSymbol(*mod, "hvxOrdinals"));
    name = nullptr;
    for (; table && table->name != nullptr; ++table) {
      if (table->ordinal == ordinal) {
        name = table->name;
        break;
      }
    }
    if (name == nullptr || ordinal == 0) {
      setError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
  }
  void* sym = ownSymbol(*mod, name);
  if (!sym) {
    setError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  std::lock_guard<std::recursive_mutex> g(moduleLock);
  if (moduleName == nullptr) {
    findByValue(reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(kProgramModule)));
    return reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(kProgramModule));
  }
  Name n = parseName(moduleName);
  std::string path = fileFor(n);
  if (Module* mod = findByPath(path)) return reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(mod->value));
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!dl) {
    setError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return addModule(dl, path, n.windowsName, true);
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  std::string name;
  {
    std::lock_guard<std::recursive_mutex> g(moduleLock);
    Module* mod =
        findByValue(module == nullptr ? reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(kProgramModule)) : module);
    if (!mod) {
      setError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    if (mod->value == kProgramModule) {
      name = mod->path;
    } else {
      name = mod->path.substr(0, mod->path.rfind('/') + 1) + mod->windowsName;
    }
  }
  if (fileName == nullptr || size == 0) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  DWORD n = static_cast<DWORD>(std::min<std::size_t>(name.size(), size - 1));
  std::memcpy(fileName, name.data(), n);
  fileName[n] = '\0';
  if (n < name.size()) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  return n;
}

}  // extern "C"
