// SystemListFromRegistry: reads and rewrites the per-user host-system list under the registry
// semaphore.
#include "systemlist.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "pisysecure.h"

namespace syslist {
__attribute__((visibility("hidden"))) bool sameIgnoringCase(const std::string& a, const std::string& b);
}

namespace {

constexpr const char* semaphoreName = "Halvcom-NP-Exe-RegistrySemaphore";
constexpr const char* baseKeyName = "SOFTWARE\\Corvane\\Halvern\\CurrentVersion";
constexpr const char* listKeyName = "MX770 Systems";
constexpr const char* listPath = "SOFTWARE\\Corvane\\Halvern\\CurrentVersion\\MX770 Systems";
constexpr DWORD semaphoreWait = 10000;

// Names and values are read into buffers of this size, so each holds at most 19 characters.
constexpr DWORD fieldSize = 20;

// A text value of at most 19 characters up to its first NUL; absent, failed or too long reads
// as empty, so that a value that was cut never passes for the remembered one.
std::string readText(HKEY key, const char* valueName) {
  unsigned char buffer[fieldSize] = {};
  DWORD type = 0;
  DWORD count = fieldSize;
  if (RegQueryValueExA(key, valueName, nullptr, &type, buffer, &count) != ERROR_SUCCESS) return {};
  if (count > fieldSize) count = fieldSize;
  const std::size_t length = strnlen(reinterpret_cast<const char*>(buffer), count);
  if (length >= fieldSize) return {};
  return std::string(reinterpret_cast<const char*>(buffer), length);
}

bool writableName(const std::string& name) {
  return !name.empty() && name.size() < fieldSize && name.find('\\') == std::string::npos;
}

bool setText(HKEY key, const char* valueName, const std::string& text) {
  return RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                        static_cast<DWORD>(text.size())) == ERROR_SUCCESS;
}

bool removeValue(HKEY key, const char* valueName) {
  const LONG rc = RegDeleteValueA(key, valueName);
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

// The names of all subkeys that fit the name buffer, in enumeration order.
std::vector<std::string> subkeyNames(HKEY key) {
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    char name[fieldSize] = {};
    DWORD length = fieldSize;
    const LONG rc = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) break;
    names.emplace_back(name, strnlen(name, fieldSize - 1));
  }
  return names;
}

// The registry semaphore, obtained for one read or rewrite.
class RegistryLock {
 public:
  RegistryLock() {
    handle_ = CreateSemaphoreA(nullptr, 1, 1, semaphoreName);
    if (handle_ == nullptr) {
      status_ = SYSLIST_SEMAPHORE_FAILED;
    } else if (WaitForSingleObject(handle_, semaphoreWait) != WAIT_OBJECT_0) {
      status_ = SYSLIST_SEMAPHORE_TIMEOUT;
    } else {
      held_ = true;
    }
  }
  ~RegistryLock() {
    if (held_) ReleaseSemaphore(handle_, 1, nullptr);
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

  bool held() const { return held_; }
  std::uint32_t status() const { return status_; }
  // Releases now; false with the system's error when the release failed.
  bool release(DWORD& error) {
    held_ = false;
    if (ReleaseSemaphore(handle_, 1, nullptr)) return true;
    error = GetLastError();
    return false;
  }

 private:
  HANDLE handle_ = nullptr;
  bool held_ = false;
  std::uint32_t status_ = 0;
};

// Calls visit for each record of the list in order, walking at most count links; a visit that
// returns false ends the walk.
template <class Visit>
void forEachRecord(const SystemList& list, Visit visit) {
  std::uint32_t n = 0;
  for (auto* node = list.first(); node != nullptr && n < list.count(); node = node->next, ++n) {
    if (node->item != nullptr && !visit(*node->item)) return;
  }
}

// The first record of the list whose system name is exactly name, ignoring case.
const SystemRec* bySystemName(const SystemList& list, const std::string& name) {
  const SystemRec* found = nullptr;
  if (name.empty()) return found;
  forEachRecord(list, [&](const SystemRec& rec) {
    if (syslist::sameIgnoringCase(rec.systemName, name)) found = &rec;
    return found == nullptr;
  });
  return found;
}

}  // namespace

SystemListFromRegistry::SystemListFromRegistry() {
  decideProfiles();
  read();
}

SystemListFromRegistry::SystemListFromRegistry(SystemList& newList) {
  decideProfiles();
  read();
  if (status_ != 0) return;
  workingCopy_ = new SystemList;
  forEachRecord(newList, [this](const SystemRec& rec) {
    auto* copy = new SystemRec(rec);
    // Remembered credentials follow the exact system name, never an alias.
    const SystemRec* known = bySystemName(systems_, copy->systemName);
    copy->userId = known != nullptr ? known->userId : std::string();
    PiSySecureString::wipe(copy->password);
    if (known != nullptr && !known->userId.empty()) copy->password = known->password;
    workingCopy_->append(copy);
    return true;
  });
}

SystemListFromRegistry::~SystemListFromRegistry() { delete workingCopy_; }

void SystemListFromRegistry::decideProfiles() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (GetVersionExA(&info)) {
    versionInfo_.majorVersion = info.dwMajorVersion;
    versionInfo_.minorVersion = info.dwMinorVersion;
    versionInfo_.buildNumber = info.dwBuildNumber;
    versionInfo_.platformId = info.dwPlatformId;
  }
  if (versionInfo_.platformId != VER_PLATFORM_WIN32_WINDOWS) {
    perUserProfiles_ = 1;
    return;
  }
  platform_ = "WIN95";
  perUserProfiles_ = 0;
  HKEY logon = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Network\\Logon", 0, KEY_READ, &logon) != ERROR_SUCCESS) {
    return;
  }
  for (DWORD index = 0;; ++index) {
    char name[fieldSize] = {};
    unsigned char data[fieldSize] = {};
    DWORD nameLength = fieldSize;
    DWORD dataLength = fieldSize;
    DWORD type = 0;
    const LONG rc = RegEnumValueA(logon, index, name, &nameLength, nullptr, &type, data, &dataLength);
    if (rc == ERROR_MORE_DATA) continue;  // a value that does not fit is not the one sought
    if (rc != ERROR_SUCCESS) break;
    if (std::strcmp(name, "username") != 0) continue;
    if (dataLength > fieldSize) dataLength = fieldSize;
    const std::size_t length = strnlen(reinterpret_cast<const char*>(data), dataLength);
    if (length == 0 || length >= fieldSize) continue;
    const std::string user(reinterpret_cast<const char*>(data), length);
    HKEY profile = nullptr;
    if (RegOpenKeyExA(HKEY_USERS, user.c_str(), 0, KEY_READ, &profile) == ERROR_SUCCESS) {
      perUserProfiles_ = 1;
      RegCloseKey(profile);
    }
    break;
  }
  RegCloseKey(logon);
}

void SystemListFromRegistry::read() {
  status_ = 0;
  RegistryLock lock;
  if (!lock.held()) {
    status_ = lock.status();
    return;
  }
  HKEY base = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, baseKeyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &base, &disposition) != ERROR_SUCCESS) {
    status_ = SYSLIST_BASE_KEY_FAILED;
    return;
  }
  HKEY list = nullptr;
  if (RegCreateKeyExA(base, listKeyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &list, &disposition) !=
      ERROR_SUCCESS) {
    status_ = SYSLIST_LIST_KEY_FAILED;
    RegCloseKey(base);
    return;
  }
  // Names that do not fit the buffer are skipped; they never stop the read.
  for (const std::string& name : subkeyNames(list)) {
    HKEY sub = nullptr;
    if (RegOpenKeyExA(list, name.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) {
      status_ = SYSLIST_SUBKEY_FAILED;
      continue;
    }
    auto* rec = new SystemRec(readText(sub, "Alias"), name);
    rec->userId = readText(sub, "Userid");
    if (perUserProfiles_) {
      char scrambled[fieldSize] = {};
      DWORD type = 0;
      DWORD count = fieldSize;
      // A password that does not fit is treated as absent, so the user is asked again.
      if (RegQueryValueExA(sub, "Userpw", nullptr, &type, reinterpret_cast<BYTE*>(scrambled), &count) ==
              ERROR_SUCCESS &&
          count > 0 && count < fieldSize) {
        const PiSySecureString secure(scrambled, count);
        char clear[fieldSize + 1] = {};
        const std::size_t length = secure.getSecureString(clear, sizeof(clear));
        rec->password.assign(clear, length);
        PiSySecureString::wipe(clear, sizeof(clear));
      }
      PiSySecureString::wipe(scrambled, sizeof(scrambled));
    }
    systems_.append(rec);
    RegCloseKey(sub);
  }
  RegCloseKey(list);
  RegCloseKey(base);
  DWORD error = 0;
  if (!lock.release(error)) status_ = error;
}

void SystemListFromRegistry::rewrite(const SystemList& source) {
  RegistryLock lock;
  if (!lock.held()) {
    status_ = lock.status();
    return;
  }
  HKEY list = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, listPath, 0, KEY_ALL_ACCESS, &list) != ERROR_SUCCESS) {
    status_ = SYSLIST_LIST_OPEN_FAILED;
    return;
  }
  // Every listed system is written first and only then are the others deleted, so a rewrite
  // that stops half-way loses no system.
  std::vector<std::string> listed;
  forEachRecord(source, [&](const SystemRec& rec) {
    if (!writableName(rec.systemName)) return true;
    // A listed system stays, also when its subkey could not be written this time.
    listed.push_back(rec.systemName);
    HKEY sub = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(list, rec.systemName.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &sub, &disposition) != ERROR_SUCCESS) {
      status_ = SYSLIST_SUBKEY_FAILED;
      return true;
    }
    bool ok = true;
    bool userIdWritten = false;
    if (!rec.userId.empty()) {
      userIdWritten = setText(sub, "Userid", rec.userId);
      ok = userIdWritten;
    } else {
      ok = removeValue(sub, "Userid");
    }
    if (userIdWritten && !rec.password.empty()) {
      PiSySecureString secure;
      secure.setSecureString(rec.password);
      std::string scrambled = secure.getEncryptedString();
      ok = RegSetValueExA(sub, "Userpw", 0, REG_BINARY, reinterpret_cast<const BYTE*>(scrambled.data()),
                          static_cast<DWORD>(scrambled.size())) == ERROR_SUCCESS &&
           ok;
      PiSySecureString::wipe(scrambled);
    } else {
      ok = removeValue(sub, "Userpw") && ok;
    }
    if (!rec.alias.empty()) {
      ok = setText(sub, "Alias", rec.alias) && ok;
    } else {
      ok = removeValue(sub, "Alias") && ok;
    }
    RegCloseKey(sub);
    if (!ok) status_ = SYSLIST_SUBKEY_FAILED;
    return true;
  });
  for (const std::string& name : subkeyNames(list)) {
    bool keep = false;
    for (const std::string& w : listed) {
      if (syslist::sameIgnoringCase(w, name)) {
        keep = true;
        break;
      }
    }
    if (!keep) RegDeleteKeyA(list, name.c_str());
  }
  RegCloseKey(list);
  DWORD error = 0;
  if (!lock.release(error)) status_ = SYSLIST_SEMAPHORE_FAILED;
}

SystemList* SystemListFromRegistry::copyOf(const SystemList& list) const {
  auto* copy = new SystemList;
  forEachRecord(list, [copy](const SystemRec& rec) {
    copy->append(new SystemRec(rec));
    return true;
  });
  return copy;
}

unsigned char SystemListFromRegistry::populateEnum(SYSTEM_SET* set) {
  if (set == nullptr || set->names == nullptr) return 1;
  forEachRecord(systems_, [set](const SystemRec& rec) {
    set->names->insert(rec.alias.empty() ? rec.systemName : rec.alias);
    return true;
  });
  return 1;
}

SystemRec* SystemListFromRegistry::ValidSystem(const std::string& name) { return systems_.find(name); }

std::string SystemListFromRegistry::whatIsUserid(const std::string& name) {
  const SystemRec* rec = ValidSystem(name);
  return rec != nullptr ? rec->userId : std::string();
}

std::string SystemListFromRegistry::whatIsUserpw(const std::string& name) {
  const SystemRec* rec = ValidSystem(name);
  return rec != nullptr && !rec->userId.empty() ? rec->password : std::string();
}

SystemRec* SystemListFromRegistry::workingRecord(const std::string& system) {
  if (ValidSystem(system) == nullptr) return nullptr;
  if (workingCopy_ == nullptr) workingCopy_ = copyOf(systems_);
  return workingCopy_->find(system);
}

unsigned char SystemListFromRegistry::addUserId(const std::string& system, const std::string& userId,
                                                const std::string& password) {
  SystemRec* rec = workingRecord(system);
  if (rec == nullptr) return 0;
  rec->userId = userId;
  PiSySecureString::wipe(rec->password);
  if (perUserProfiles_) rec->password = password;
  return 1;
}

unsigned char SystemListFromRegistry::addUserId(const std::string& system, const std::string& userId) {
  SystemRec* rec = workingRecord(system);
  if (rec == nullptr) return 0;
  rec->userId = userId;
  return 1;
}

void SystemListFromRegistry::write() {
  if (status_ == 0 && workingCopy_ != nullptr) rewrite(*workingCopy_);
}

void SystemListFromRegistry::rollback() { rewrite(systems_); }
