// The object manager: object headers and references, the namespace of directories, devices
// and symbolic links, and the per-process handle tables.
#include <cstdlib>
#include <new>

#include "internal.h"

struct _OBJECT_TYPE {
  hvx::ntos::detail::ObType type;
};

namespace {
_OBJECT_TYPE fileType{hvx::ntos::detail::ObType::File};
_OBJECT_TYPE deviceType{hvx::ntos::detail::ObType::Device};
_OBJECT_TYPE driverType{hvx::ntos::detail::ObType::Driver};
_OBJECT_TYPE tokenType{hvx::ntos::detail::ObType::Token};
_OBJECT_TYPE processType{hvx::ntos::detail::ObType::Process};
_OBJECT_TYPE threadType{hvx::ntos::detail::ObType::Thread};
_OBJECT_TYPE eventType{hvx::ntos::detail::ObType::Event};
}  // namespace

extern "C" {
POBJECT_TYPE IoFileObjectType = &fileType;
POBJECT_TYPE IoDeviceObjectType = &deviceType;
POBJECT_TYPE IoDriverObjectType = &driverType;
POBJECT_TYPE SeTokenObjectType = &tokenType;
POBJECT_TYPE PsProcessType = &processType;
POBJECT_TYPE PsThreadType = &threadType;
POBJECT_TYPE ExEventObjectType = &eventType;
}

namespace hvx::ntos::detail {
namespace {

constexpr int kMaxReparse = 32;

void deleteDirectory(void* body) { static_cast<ObDirectory*>(body)->~ObDirectory(); }

// Walks the directory part of a path (following links), leaving the last component.
NTSTATUS walk(std::u16string path, bool stopAtLeaf, void** found, std::u16string* rest, std::u16string* leaf) {
  for (int reparse = 0; reparse < kMaxReparse; ++reparse) {
    if (path.empty() || path[0] != u'\\') return STATUS_OBJECT_PATH_SYNTAX_BAD;
    void* cur = rootDirectory();
    std::size_t pos = 1;
    bool relinked = false;
    while (!relinked) {
      if (pos >= path.size()) {
        if (stopAtLeaf) return STATUS_OBJECT_NAME_INVALID;
        *found = cur;
        return STATUS_SUCCESS;
      }
      std::size_t end = path.find(u'\\', pos);
      if (end == std::u16string::npos) end = path.size();
      std::u16string component = path.substr(pos, end - pos);
      if (component.empty()) return STATUS_OBJECT_NAME_INVALID;
      bool last = end == path.size();
      if (!obIsType(cur, ObType::Directory)) return STATUS_OBJECT_PATH_NOT_FOUND;
      if (stopAtLeaf && last) {
        *found = cur;
        *leaf = component;
        return STATUS_SUCCESS;
      }
      auto& entries = static_cast<ObDirectory*>(cur)->entries;
      auto it = entries.find(upcase(component));
      if (it == entries.end()) return last ? STATUS_OBJECT_NAME_NOT_FOUND : STATUS_OBJECT_PATH_NOT_FOUND;
      void* child = it->second;
      if (obIsType(child, ObType::SymbolicLink)) {
        auto* link = static_cast<ObSymbolicLink*>(child);
        if (link->targets.empty()) return STATUS_OBJECT_NAME_NOT_FOUND;
        path = link->targets.back() + path.substr(end);
        relinked = true;
        continue;
      }
      if (obIsType(child, ObType::Device)) {
        if (stopAtLeaf) return STATUS_OBJECT_PATH_NOT_FOUND;
        *found = child;
        *rest = path.substr(end);
        return STATUS_SUCCESS;
      }
      cur = child;
      pos = end + 1;
    }
  }
  return STATUS_OBJECT_PATH_NOT_FOUND;  // links that go round
}

}  // namespace

void* obAllocate(ObType type, std::size_t bodySize, ObDeleteRoutine deleteRoutine) {
  void* storage = std::calloc(1, sizeof(ObHeader) + bodySize);
  if (!storage) return nullptr;
  auto* h = new (storage) ObHeader;
  h->type = type;
  h->deleteRoutine = deleteRoutine;
  return obBody(h);
}

bool obIsType(const void* body, ObType type) { return body && obHeader(body)->type == type; }

std::recursive_mutex& namespaceLock() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

void* rootDirectory() {
  static void* root = new (obAllocate(ObType::Directory, sizeof(ObDirectory), deleteDirectory)) ObDirectory;
  return root;
}

std::u16string upcase(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = RtlUpcaseUnicodeChar(c);
  return r;
}

NTSTATUS obInsertNamed(std::u16string_view path, void* body, bool permanent) {
  std::lock_guard<std::recursive_mutex> g(namespaceLock());
  void* dir = nullptr;
  std::u16string leaf;
  NTSTATUS s = walk(std::u16string(path), true, &dir, nullptr, &leaf);
  if (!NT_SUCCESS(s)) return s == STATUS_OBJECT_NAME_NOT_FOUND ? STATUS_OBJECT_PATH_NOT_FOUND : s;
  auto& entries = static_cast<ObDirectory*>(dir)->entries;
  std::u16string key = upcase(leaf);
  if (entries.count(key)) return STATUS_OBJECT_NAME_COLLISION;
  ObHeader* h = obHeader(body);
  h->name = leaf;
  h->directory = dir;
  h->permanent = permanent;
  ObReferenceObject(body);
  entries[key] = body;
  return STATUS_SUCCESS;
}

void obRemoveName(void* body) {
  void* release = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(namespaceLock());
    ObHeader* h = obHeader(body);
    if (!h->directory) return;
    auto& entries = static_cast<ObDirectory*>(h->directory)->entries;
    auto it = entries.find(upcase(h->name));
    if (it != entries.end() && it->second == body) {
      entries.erase(it);
      release = body;
    }
    h->directory = nullptr;
  }
  if (release) ObDereferenceObject(release);
}

NTSTATUS obLookup(std::u16string_view path, void** object, std::u16string* remaining) {
  std::lock_guard<std::recursive_mutex> g(namespaceLock());
  void* found = nullptr;
  std::u16string rest;
  NTSTATUS s = walk(std::u16string(path), false, &found, &rest, nullptr);
  if (!NT_SUCCESS(s)) return s;
  ObReferenceObject(found);
  *object = found;
  if (remaining) *remaining = rest;
  return STATUS_SUCCESS;
}

// The directory holding a path's last component and that component (links in the directory
// part are followed, the last component is not).
NTSTATUS obLookupParent(std::u16string_view path, void** directory, std::u16string* leaf) {
  return walk(std::u16string(path), true, directory, nullptr, leaf);
}

NTSTATUS obInsertHandle(PEPROCESS process, void* object, ACCESS_MASK granted, HANDLE* handle) {
  std::lock_guard<std::mutex> g(process->lock);
  if (process->gone && !process->system) return STATUS_PROCESS_IS_TERMINATING;
  if (process->handles.size() >= 65536) return STATUS_INSUFFICIENT_RESOURCES;
  std::uint32_t value = process->nextHandle;
  while (process->handles.count(value) || value == 0) value = (value + 4) & 0x00FFFFFCu;
  process->nextHandle = (value + 4) & 0x00FFFFFCu;
  process->handles[value] = HandleEntry{object, granted};
  obHeader(object)->handleCount++;
  *handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
  return STATUS_SUCCESS;
}

NTSTATUS obCloseHandle(PEPROCESS process, HANDLE handle) {
  void* object;
  {
    std::lock_guard<std::mutex> g(process->lock);
    auto it = process->handles.find(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle)));
    if (it == process->handles.end()) return STATUS_INVALID_HANDLE;
    object = it->second.object;
    process->handles.erase(it);
  }
  long left = --obHeader(object)->handleCount;
  obHandleClosed(object, left);
  ObDereferenceObject(object);
  return STATUS_SUCCESS;
}

// The handle table a call in this mode uses: user mode the current process's, kernel mode
// the system process's (kernel handles).
PEPROCESS handleTableFor(KPROCESSOR_MODE mode) {
  if (mode == UserMode) {
    PEPROCESS p = currentUserProcess();
    if (p) return p;
  }
  return systemProcess();
}

}  // namespace hvx::ntos::detail

using namespace hvx::ntos::detail;

extern "C" {

VOID ObReferenceObject(PVOID object) { obHeader(object)->pointerCount++; }

VOID ObDereferenceObject(PVOID object) {
  ObHeader* h = obHeader(object);
  long left = --h->pointerCount;
  if (left > 0) return;
  if (left < 0) KeBugCheckEx(0x18, reinterpret_cast<ULONG_PTR>(object), 0, 0, 0);
  if (h->deleteRoutine) h->deleteRoutine(object);
  h->~ObHeader();
  std::free(h);
}

NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK access, POBJECT_TYPE type, KPROCESSOR_MODE mode,
                                   PVOID* object, POBJECT_HANDLE_INFORMATION info) {
  *object = nullptr;
  auto value = reinterpret_cast<std::intptr_t>(handle);
  if (value == -1 || value == -2) {
    void* body = value == -1 ? static_cast<void*>(PsGetCurrentProcess()) : nullptr;
    if (!body || (type && type->type != ObType::Process)) return STATUS_OBJECT_TYPE_MISMATCH;
    ObReferenceObject(body);
    *object = body;
    return STATUS_SUCCESS;
  }
  PEPROCESS p = handleTableFor(mode);
  std::lock_guard<std::mutex> g(p->lock);
  auto it = p->handles.find(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle)));
  if (it == p->handles.end()) return STATUS_INVALID_HANDLE;
  if (type && !obIsType(it->second.object, type->type)) return STATUS_OBJECT_TYPE_MISMATCH;
  if (mode == UserMode && (access & ~it->second.granted) != 0) return STATUS_ACCESS_DENIED;
  ObReferenceObject(it->second.object);
  *object = it->second.object;
  if (info) {
    info->HandleAttributes = 0;
    info->GrantedAccess = it->second.granted;
  }
  return STATUS_SUCCESS;
}

NTSTATUS ObReferenceObjectByPointer(PVOID object, ACCESS_MASK, POBJECT_TYPE type, KPROCESSOR_MODE) {
  if (type && !obIsType(object, type->type)) return STATUS_OBJECT_TYPE_MISMATCH;
  ObReferenceObject(object);
  return STATUS_SUCCESS;
}

NTSTATUS ObOpenObjectByPointer(PVOID object, ULONG, PACCESS_STATE, ACCESS_MASK access, POBJECT_TYPE type,
                               KPROCESSOR_MODE mode, PHANDLE handle) {
  if (type && !obIsType(object, type->type)) return STATUS_OBJECT_TYPE_MISMATCH;
  ObReferenceObject(object);
  NTSTATUS s = obInsertHandle(handleTableFor(mode), object, access, handle);
  if (!NT_SUCCESS(s)) ObDereferenceObject(object);
  return s;
}

NTSTATUS ZwClose(HANDLE handle) { return obCloseHandle(systemProcess(), handle); }

NTSTATUS NtClose(HANDLE handle) { return obCloseHandle(handleTableFor(ExGetPreviousMode()), handle); }

}  // extern "C"
