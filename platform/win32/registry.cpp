// The registry calls over the hive files of the workstation root.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hive.h"
#include "hvxroot.h"

namespace hvx::win32::detail {
namespace {

constexpr std::size_t kMaxKeyName = 255;
constexpr std::size_t kMaxValueName = 16383;
constexpr DWORD kMaxData = 1u << 20;
constexpr DWORD kMaximumAllowed = 0x02000000u;

struct KeyObject : HandleObject {
  KeyObject() : HandleObject(Kind::Key) {}
  std::string hive;
  std::vector<std::string> path;  // names as stored
  REGSAM access = 0;
  std::uint64_t openedAt = 0;  // the deletion serial when it was opened
};

// Keys deleted through this process, by hive and path, with the serial of their deletion: a
// handle opened before a deletion of its key answers ERROR_KEY_DELETED, also once a key of
// that name has been made again.
class DeletedKeys {
 public:
  std::uint64_t now() {
    std::lock_guard<std::mutex> g(lock_);
    return serial_;
  }
  void deleted(const std::string& hive, const std::vector<std::string>& path) {
    std::lock_guard<std::mutex> g(lock_);
    at_[name(hive, path)] = ++serial_;
  }
  bool deletedSince(const std::string& hive, const std::vector<std::string>& path, std::uint64_t openedAt) {
    std::lock_guard<std::mutex> g(lock_);
    if (at_.empty()) return false;
    auto it = at_.find(name(hive, path));
    return it != at_.end() && it->second > openedAt;
  }

 private:
  static std::string name(const std::string& hive, const std::vector<std::string>& path) {
    std::string n = hive;
    for (const auto& p : path) n += "\\" + lowerAscii(p);
    return n;
  }
  std::mutex lock_;
  std::map<std::string, std::uint64_t> at_;
  std::uint64_t serial_ = 0;
};

DeletedKeys& deletedKeys() {
  static auto* d = new DeletedKeys;  // never destroyed: keys may be closed during exit
  return *d;
}

std::string hiveFile(std::uint32_t root) {
  const char* name = nullptr;
  switch (root) {
    case 0x80000000u: name = "HKEY_CLASSES_ROOT.hive"; break;
    case 0x80000001u: name = "HKEY_CURRENT_USER.hive"; break;
    case 0x80000002u: name = "HKEY_LOCAL_MACHINE.hive"; break;
    case 0x80000003u: name = "HKEY_USERS.hive"; break;
    default: return {};
  }
  return (hvx::workstationDir("registry") / name).string();
}

REGSAM normalise(REGSAM a) {
  if (a & (GENERIC_ALL | kMaximumAllowed)) a |= KEY_ALL_ACCESS;
  if (a & GENERIC_READ) a |= KEY_READ;
  if (a & GENERIC_WRITE) a |= KEY_WRITE;
  if (a & GENERIC_EXECUTE) a |= KEY_EXECUTE;
  return a;
}

// The key a handle stands for: a predefined root or an open key.
struct Target {
  std::string hive;
  std::vector<std::string> path;
  REGSAM access = 0;
};

LONG target(HKEY key, Target& t) {
  std::uint32_t v = handleValue(key);
  std::string root = hiveFile(v);
  if (!root.empty()) {
    t.hive = root;
    t.path.clear();
    t.access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  auto k = lookupAs<KeyObject>(key, Kind::Key);
  if (!k) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  if (deletedKeys().deletedSince(k->hive, k->path, k->openedAt)) return static_cast<LONG>(ERROR_KEY_DELETED);
  t.hive = k->hive;
  t.path = k->path;
  t.access = k->access;
  return ERROR_SUCCESS;
}

// Splits "a\b\c"; trailing backslashes are allowed (one or more, as Windows takes them),
// empty components elsewhere are not.
LONG splitPath(LPCSTR subKey, std::vector<std::string>& parts) {
  parts.clear();
  if (subKey == nullptr) return ERROR_SUCCESS;
  std::string_view s(subKey);
  while (!s.empty() && s.back() == '\\') s.remove_suffix(1);
  if (s.empty()) return ERROR_SUCCESS;
  std::size_t pos = 0;
  while (pos <= s.size()) {
    std::size_t end = s.find('\\', pos);
    if (end == std::string_view::npos) end = s.size();
    std::string_view part = s.substr(pos, end - pos);
    if (part.empty()) return static_cast<LONG>(ERROR_BAD_PATHNAME);
    if (part.size() > kMaxKeyName) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    parts.emplace_back(part);
    pos = end + 1;
  }
  return ERROR_SUCCESS;
}

const RegKey* walk(const RegKey& root, const std::vector<std::string>& path) {
  const RegKey* k = &root;
  for (const auto& p : path) {
    k = k->child(p);
    if (!k) return nullptr;
  }
  return k;
}

RegKey* walk(RegKey& root, const std::vector<std::string>& path) {
  return const_cast<RegKey*>(walk(static_cast<const RegKey&>(root), path));
}

// Walks from the key at `base` down `parts`, appending each name as stored to `stored`:
// ERROR_KEY_DELETED when the base key is gone, ERROR_FILE_NOT_FOUND when a part is missing.
LONG findKey(const RegKey& root, const std::vector<std::string>& base, const std::vector<std::string>& parts,
             std::vector<std::string>& stored) {
  const RegKey* k = walk(root, base);
  if (!k) return static_cast<LONG>(ERROR_KEY_DELETED);
  for (const auto& p : parts) {
    k = k->child(p);
    if (!k) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    stored.push_back(k->name);
  }
  return ERROR_SUCCESS;
}

HKEY newKeyHandle(const std::string& hive, std::vector<std::string> path, REGSAM access) {
  auto k = std::make_shared<KeyObject>();
  k->hive = hive;
  k->path = std::move(path);
  k->access = access;
  k->openedAt = deletedKeys().now();
  return static_cast<HKEY>(insertHandle(k));
}

bool isStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// True when the value's bytes fit the caller's buffer (or there is none, a size query).
bool dataFits(const RegValue& v, LPBYTE data, LPDWORD dataSize) {
  return dataSize == nullptr || data == nullptr || *dataSize >= v.data.size();
}

// A value's bytes as RegQueryValueExA and RegEnumValueA hand them out: only the size when
// there is no buffer, ERROR_MORE_DATA with the size needed when the buffer is too small. A
// string that was stored without its terminating NUL gets one in the buffer when there is
// room for it; the size reported stays the size stored.
LONG copyData(const RegValue& v, LPBYTE data, LPDWORD dataSize) {
  DWORD size = static_cast<DWORD>(v.data.size());
  if (dataSize == nullptr) return ERROR_SUCCESS;
  if (!dataFits(v, data, dataSize)) {
    *dataSize = size;
    return static_cast<LONG>(ERROR_MORE_DATA);
  }
  if (data != nullptr) {
    if (size) std::memcpy(data, v.data.data(), size);
    if (isStringType(v.type) && *dataSize > size && (size == 0 || v.data.back() != 0)) data[size] = 0;
  }
  *dataSize = size;
  return ERROR_SUCCESS;
}

bool nameFits(const std::string& stored, LPDWORD outSize) { return stored.size() + 1 <= *outSize; }

// An enumerated name with its NUL; false, and nothing written, when it does not fit.
bool copyName(const std::string& stored, LPSTR out, LPDWORD outSize) {
  if (!nameFits(stored, outSize)) return false;
  std::memcpy(out, stored.c_str(), stored.size() + 1);
  *outSize = static_cast<DWORD>(stored.size());
  return true;
}

std::string valueName(LPCSTR n) { return n ? std::string(n) : std::string(); }

// The calls on the values and subkeys of an open key: the handle's key must exist and the
// handle must carry `needed`; ERROR_KEY_DELETED when the key went away under the handle.
LONG readOpenKey(HKEY key, REGSAM needed, const std::function<LONG(const RegKey&)>& read) {
  Target t;
  LONG rc = target(key, t);
  if (rc != ERROR_SUCCESS) return rc;
  if (needed != 0 && !(t.access & needed)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
  return readHive(t.hive, [&](const RegKey& root) -> LONG {
    const RegKey* k = walk(root, t.path);
    if (!k) return static_cast<LONG>(ERROR_KEY_DELETED);
    return read(*k);
  });
}

LONG changeOpenKey(HKEY key, REGSAM needed, const std::function<LONG(RegKey&)>& change) {
  Target t;
  LONG rc = target(key, t);
  if (rc != ERROR_SUCCESS) return rc;
  if (!(t.access & needed)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
  return changeHive(t.hive, [&](RegKey& root) -> LONG {
    RegKey* k = walk(root, t.path);
    if (!k) return static_cast<LONG>(ERROR_KEY_DELETED);
    return change(*k);
  });
}

}  // namespace
}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

extern "C" {

LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD options, REGSAM desired, LPSECURITY_ATTRIBUTES,
                            PHKEY result, LPDWORD disposition) {
  if (result == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  if (subKey == nullptr) return static_cast<LONG>(ERROR_BADKEY);
  if (options & REG_OPTION_VOLATILE) return static_cast<LONG>(ERROR_CALL_NOT_IMPLEMENTED);
  if (subKey[0] == '\\') return static_cast<LONG>(ERROR_BAD_PATHNAME);
  Target t;
  LONG rc = target(key, t);
  if (rc != ERROR_SUCCESS) return rc;
  std::vector<std::string> parts;
  rc = splitPath(subKey, parts);
  if (rc != ERROR_SUCCESS) return rc;
  std::vector<std::string> stored = t.path;
  bool created = false;
  auto ensure = [&](RegKey& root) -> LONG {
    RegKey* k = walk(root, t.path);
    if (!k) return static_cast<LONG>(ERROR_KEY_DELETED);
    for (const auto& p : parts) {
      RegKey* c = k->child(p);
      if (!c) {
        if (!created && !(t.access & KEY_CREATE_SUB_KEY)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
        c = k->addChild(p);
        k->lastWrite = fileTimeNow();
        created = true;
      }
      stored.push_back(c->name);
      k = c;
    }
    return ERROR_SUCCESS;
  };
  // First without changing anything: an existing key is opened under a shared lock.
  rc = readHive(t.hive, [&](const RegKey& root) -> LONG { return findKey(root, t.path, parts, stored); });
  if (rc == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) {
    stored = t.path;
    rc = changeHive(t.hive, ensure);
  }
  if (rc != ERROR_SUCCESS) return rc;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = newKeyHandle(t.hive, std::move(stored), normalise(desired));
  return ERROR_SUCCESS;
}

LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result) {
  if (result == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  if (subKey && subKey[0] == '\\') return static_cast<LONG>(ERROR_BAD_PATHNAME);
  Target t;
  LONG rc = target(key, t);
  if (rc != ERROR_SUCCESS) return rc;
  std::vector<std::string> parts;
  rc = splitPath(subKey, parts);
  if (rc != ERROR_SUCCESS) return rc;
  std::vector<std::string> stored = t.path;
  rc = readHive(t.hive, [&](const RegKey& root) -> LONG { return findKey(root, t.path, parts, stored); });
  if (rc != ERROR_SUCCESS) return rc;
  *result = newKeyHandle(t.hive, std::move(stored), normalise(desired));
  return ERROR_SUCCESS;
}

LONG WINAPI RegCloseKey(HKEY key) {
  if (!hiveFile(handleValue(key)).empty()) return ERROR_SUCCESS;
  if (!lookupAs<KeyObject>(key, Kind::Key)) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  removeHandle(key);
  return ERROR_SUCCESS;
}

LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR valueNameIn, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (data != nullptr && dataSize == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  std::string name = valueName(valueNameIn);
  return readOpenKey(key, KEY_QUERY_VALUE, [&](const RegKey& k) -> LONG {
    const RegValue* v = const_cast<RegKey&>(k).value(name);
    if (!v) {
      if (data == nullptr && dataSize != nullptr) *dataSize = 0;
      return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    }
    if (type) *type = v->type;
    return copyData(*v, data, dataSize);
  });
}

LONG WINAPI RegSetValueExA(HKEY key, LPCSTR valueNameIn, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  if (dataSize > 0 && data == nullptr) return static_cast<LONG>(ERROR_NOACCESS);
  if (dataSize > kMaxData) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  std::string name = valueName(valueNameIn);
  if (name.size() > kMaxValueName) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  return changeOpenKey(key, KEY_SET_VALUE, [&](RegKey& found) -> LONG {
    RegKey* k = &found;
    RegValue* v = k->value(name);
    if (!v) {
      k->values.push_back(RegValue{name, type, {}});
      v = &k->values.back();
    }
    v->type = type;
    v->data.assign(data, data + dataSize);
    k->lastWrite = fileTimeNow();
    return ERROR_SUCCESS;
  });
}

LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR className,
                          LPDWORD classSize, PFILETIME lastWriteTime) {
  if (name == nullptr || nameSize == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  return readOpenKey(key, KEY_ENUMERATE_SUB_KEYS, [&](const RegKey& found) -> LONG {
    const RegKey* k = &found;
    if (index >= k->subkeys.size()) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
    const RegKey& c = *k->subkeys[index];
    if (!copyName(c.name, name, nameSize)) return static_cast<LONG>(ERROR_MORE_DATA);
    if (className && classSize && *classSize > 0) className[0] = '\0';
    if (classSize) *classSize = 0;
    if (lastWriteTime)
      *lastWriteTime = FILETIME{static_cast<DWORD>(c.lastWrite), static_cast<DWORD>(c.lastWrite >> 32)};
    return ERROR_SUCCESS;
  });
}

LONG WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueNameOut, LPDWORD valueNameSize, LPDWORD, LPDWORD type,
                          LPBYTE data, LPDWORD dataSize) {
  if (valueNameOut == nullptr || valueNameSize == nullptr || (data != nullptr && dataSize == nullptr)) {
    return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  }
  return readOpenKey(key, KEY_QUERY_VALUE, [&](const RegKey& found) -> LONG {
    const RegKey* k = &found;
    if (index >= k->values.size()) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
    const RegValue& v = k->values[index];
    // Either part too small: ERROR_MORE_DATA with the type and the data size, and neither the
    // name, its count nor the data touched.
    if (!nameFits(v.name, valueNameSize) || !dataFits(v, data, dataSize)) {
      if (type) *type = v.type;
      if (dataSize) *dataSize = static_cast<DWORD>(v.data.size());
      return static_cast<LONG>(ERROR_MORE_DATA);
    }
    copyName(v.name, valueNameOut, valueNameSize);
    if (type) *type = v.type;
    return copyData(v, data, dataSize);
  });
}

LONG WINAPI RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classSize, LPDWORD, LPDWORD subKeys,
                             LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                             LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptorSize,
                             PFILETIME lastWriteTime) {
  return readOpenKey(key, KEY_QUERY_VALUE, [&](const RegKey& found) -> LONG {
    const RegKey* k = &found;
    DWORD maxKey = 0;
    DWORD maxName = 0;
    DWORD maxData = 0;
    for (const auto& s : k->subkeys) maxKey = std::max<DWORD>(maxKey, static_cast<DWORD>(s->name.size()));
    for (const auto& v : k->values) {
      maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
      maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
    }
    if (className && classSize && *classSize > 0) className[0] = '\0';
    if (classSize) *classSize = 0;
    if (subKeys) *subKeys = static_cast<DWORD>(k->subkeys.size());
    if (maxSubKeyLength) *maxSubKeyLength = maxKey;
    if (maxClassLength) *maxClassLength = 0;
    if (values) *values = static_cast<DWORD>(k->values.size());
    if (maxValueNameLength) *maxValueNameLength = maxName;
    if (maxValueLength) *maxValueLength = maxData;
    if (securityDescriptorSize) *securityDescriptorSize = 0;
    if (lastWriteTime)
      *lastWriteTime = FILETIME{static_cast<DWORD>(k->lastWrite), static_cast<DWORD>(k->lastWrite >> 32)};
    return ERROR_SUCCESS;
  });
}

// An empty subkey deletes the key the handle names (not a predefined root); its handles then
// answer ERROR_KEY_DELETED.
LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  if (subKey == nullptr) return static_cast<LONG>(ERROR_BADKEY);
  if (subKey[0] == '\\') return static_cast<LONG>(ERROR_BAD_PATHNAME);
  Target t;
  LONG rc = target(key, t);
  if (rc != ERROR_SUCCESS) return rc;
  std::vector<std::string> parts;
  rc = splitPath(subKey, parts);
  if (rc != ERROR_SUCCESS) return rc;
  std::vector<std::string> full = t.path;
  const bool itself = parts.empty();
  if (itself) {
    if (full.empty()) return static_cast<LONG>(ERROR_ACCESS_DENIED);  // a root is never deleted
    parts.push_back(full.back());
    full.pop_back();
  }
  const std::vector<std::string> parent = full;
  rc = changeHive(t.hive, [&](RegKey& root) -> LONG {
    full = parent;
    RegKey* k = walk(root, parent);
    if (!k) return static_cast<LONG>(ERROR_KEY_DELETED);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      k = k->child(parts[i]);
      if (!k) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
      full.push_back(k->name);
    }
    RegKey* victim = k->child(parts.back());
    if (!victim) return static_cast<LONG>(itself ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND);
    if (!victim->subkeys.empty()) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    full.push_back(victim->name);
    for (auto it = k->subkeys.begin(); it != k->subkeys.end(); ++it) {
      if (it->get() == victim) {
        k->subkeys.erase(it);
        break;
      }
    }
    k->lastWrite = fileTimeNow();
    return ERROR_SUCCESS;
  });
  if (rc == ERROR_SUCCESS) deletedKeys().deleted(t.hive, full);
  return rc;
}

LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR valueNameIn) {
  std::string name = valueName(valueNameIn);
  return changeOpenKey(key, KEY_SET_VALUE, [&](RegKey& found) -> LONG {
    RegKey* k = &found;
    for (auto it = k->values.begin(); it != k->values.end(); ++it) {
      if (equalNoCase(it->name, name)) {
        k->values.erase(it);
        k->lastWrite = fileTimeNow();
        return ERROR_SUCCESS;
      }
    }
    return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  });
}

// Every change is on disk when its call returns; this only checks that the key still exists.
LONG WINAPI RegFlushKey(HKEY key) {
  return readOpenKey(key, 0, [](const RegKey&) -> LONG { return ERROR_SUCCESS; });
}

}  // extern "C"
