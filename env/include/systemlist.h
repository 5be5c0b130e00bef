// The per-user list of configured host systems in the registry: SystemRec, the list class
// SystemListFromRegistry and the name set that network providers enumerate.
//
// Registry layout under HKEY_CURRENT_USER "SOFTWARE\Corvane\Halvern\CurrentVersion\MX770 Systems":
// one subkey per host system named after the system (at most 19 characters), holding "Alias"
// and "Userid" (REG_SZ, no terminating NUL) and "Userpw" (REG_BINARY, the scrambled password).
// Every read and rewrite, in every process, holds the semaphore
// "Halvcom-NP-Exe-RegistrySemaphore", waiting for it at most 10 seconds.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "linkedptrlist.h"

// One configured host system.
class SystemRec {
 public:
  SystemRec(const std::string& aliasName, const std::string& name) : alias(aliasName), systemName(name) {}
  SystemRec(const SystemRec& other);
  SystemRec& operator=(const SystemRec& other);
  ~SystemRec();  // wipes the clear password

  std::string alias;       // the name the user sees; may be empty
  std::string systemName;  // the fully qualified name (it contains a dot)
  std::string userId;      // remembered user ID; empty when none
  std::string password;    // remembered password in clear; empty when none
};

// A name with a dot is compared with systemName, any other with alias, both ignoring case;
// an empty name matches nothing. Non-zero when equal.
int operator==(const SystemRec& rec, const std::string& name);

using SystemList = LinkedPtrList<SystemRec, const std::string&>;

// The enumeration state of a network provider: the set of system names, an iterator over it,
// and whether the iterator must advance before the next name is taken.
struct SYSTEM_SET {
  std::unordered_set<std::string>* names = nullptr;
  std::unordered_set<std::string>::iterator* iterator = nullptr;
  std::uint8_t ready = 0;
};

// Values of SystemListFromRegistry::status besides 0 (and, after a failed release of the
// semaphore by a read, the system's error number).
enum SYSTEM_LIST_STATUS : std::uint32_t {
  SYSLIST_OK = 0,
  SYSLIST_SUBKEY_FAILED = 64,      // a system's subkey would not open, or not be written
  SYSLIST_LIST_OPEN_FAILED = 65,   // rewrite: the systems key would not open; nothing written
  SYSLIST_BASE_KEY_FAILED = 66,    // read: "SOFTWARE\Corvane\Halvern\CurrentVersion"
  SYSLIST_LIST_KEY_FAILED = 67,    // read: "MX770 Systems"
  SYSLIST_SEMAPHORE_FAILED = 68,   // creating, opening or (rewrite) releasing the semaphore
  SYSLIST_SEMAPHORE_TIMEOUT = 69,  // the semaphore was not obtained within 10 seconds
};

class SystemListFromRegistry {
 public:
  // Reads the registry list; callers test status.
  SystemListFromRegistry();
  // Reads it, then (status 0) makes the working copy from newList, carrying over the user IDs
  // and passwords remembered for the same system names. The caller keeps its list.
  explicit SystemListFromRegistry(SystemList& newList);
  SystemListFromRegistry(const SystemListFromRegistry&) = delete;
  SystemListFromRegistry& operator=(const SystemListFromRegistry&) = delete;
  ~SystemListFromRegistry();  // writes nothing

  unsigned long status() const { return status_; }

  // Inserts each system's alias, or its name when the alias is empty, into *set->names; 1.
  unsigned char populateEnum(SYSTEM_SET* set);
  // The first system equal to name (operator==), or null; owned by the list.
  SystemRec* ValidSystem(const std::string& name);
  std::string whatIsUserid(const std::string& name);
  // The remembered password when the system also has a user ID, else empty.
  std::string whatIsUserpw(const std::string& name);
  // Remembers user ID and password (without per-user profiles an empty password) in the
  // working copy; 1 when the system is listed, else 0.
  unsigned char addUserId(const std::string& system, const std::string& userId, const std::string& password);
  // The same, leaving the password unchanged.
  unsigned char addUserId(const std::string& system, const std::string& userId);
  // Rewrites the registry list from the working copy when status is 0 and there is one.
  void write();
  // Rewrites the registry list from the list as read.
  void rollback();

  // The list as read and the working copy (null until made).
  const SystemList& systems() const { return systems_; }
  const SystemList* workingCopy() const { return workingCopy_; }
  bool perUserProfiles() const { return perUserProfiles_ != 0; }
  const std::string& platform() const { return platform_; }

  // The operating system's version as read at construction.
  struct VersionInfo {
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 0;
    std::uint32_t platformId = 0;
  };
  const VersionInfo& versionInfo() const { return versionInfo_; }

 private:
  void read();
  void rewrite(const SystemList& source);
  void decideProfiles();
  SystemList* copyOf(const SystemList& list) const;
  // The working-copy record of a listed system, making the working copy first; null when the
  // system is not listed.
  SystemRec* workingRecord(const std::string& system);

  std::uint32_t status_ = 0;
  SystemList systems_;
  SystemList* workingCopy_ = nullptr;
  std::uint8_t perUserProfiles_ = 0;
  std::string platform_;
  VersionInfo versionInfo_;
};
