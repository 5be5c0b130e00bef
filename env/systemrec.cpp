// SystemRec: one configured host system, and how a name finds it.
#include <cctype>

#include "pisysecure.h"
#include "systemlist.h"

SystemRec::SystemRec(const SystemRec& other)
    : alias(other.alias), systemName(other.systemName), userId(other.userId), password(other.password) {}

SystemRec& SystemRec::operator=(const SystemRec& other) {
  if (this != &other) {
    alias = other.alias;
    systemName = other.systemName;
    userId = other.userId;
    PiSySecureString::wipe(password);
    password = other.password;
  }
  return *this;
}

SystemRec::~SystemRec() { PiSySecureString::wipe(password); }

namespace syslist {

__attribute__((visibility("hidden"))) bool sameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace syslist

int operator==(const SystemRec& rec, const std::string& name) {
  if (name.empty()) return 0;
  const std::string& own = name.find('.') != std::string::npos ? rec.systemName : rec.alias;
  return syslist::sameIgnoringCase(own, name) ? 1 : 0;
}
