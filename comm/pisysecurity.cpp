// The security object: keeps the credentials of one host system and verifies them by a sign-on,
// finding them in the object, in the registry list or through the sign-on prompt.
#include "pisysecurity.h"

#include <memory>
#include <new>
#include <string>

#include <pisysecure.h>
#include <systemlist.h>

#include "comminternal.h"
#include "pisysignon.h"
#include "pisysignonprompt.h"

namespace {
constexpr unsigned kEmptySystem = 14;
constexpr unsigned kSignOnFailed = 17;
constexpr unsigned kWarning = 21;
constexpr unsigned kCancelled = 0xFFFF;

PiNlString upper(const PiNlString& value) { return toUpper(value); }

using hvxcomm::clearText;

unsigned mapSignOnRC(unsigned code) {
  switch (code) {
    case 0: return 0;
    case 1: return 13;
    case 2: return 3;
    default: return kCancelled;
  }
}
}  // namespace

class PiSySecurityImpl {
 public:
  PiSySignOnPrompt prompt;
  PiNlString systemName;
  PiNlString userId;
  PiSySecureString password;
  std::uint32_t verified = 0;
  std::uint32_t lastRC = 0;
  std::uint32_t warningFlag = 0;
  std::uint32_t prompting = 0;

  void copyFrom(const PiSySecurityImpl& other) {
    systemName = other.systemName;
    userId = other.userId;
    password = other.password;
    verified = other.verified;
    lastRC = other.lastRC;
    warningFlag = other.warningFlag;
  }

  void setSystemName(const PiNlString& value) {
    PiNlString v = upper(value);
    if (v != systemName) verified = 0;
    systemName = v;
  }

  void setUserId(const PiNlString& value) {
    PiNlString v = upper(value);
    if (v != userId) verified = 0;
    userId = v;
  }

  void setPassword(const PiNlString& value) {
    PiNlString v = upper(value);
    PiNlString current = clearText(password);
    if (v != current || password.isSet() == 0) verified = 0;
    hvxcomm::wipe(current);
    password.setSecureString(v.str());
    hvxcomm::wipe(v);
  }

  unsigned signOn();
  unsigned promptFor(bool passwordOnly);
  unsigned verifyCredentials();
};

unsigned PiSySecurityImpl::signOn() {
  std::unique_ptr<PiSyAppcSignOnConversation> conversation =
      hvxcomm::makeOrNull<PiSyAppcSignOnConversation>(systemName);
  unsigned result = kSignOnFailed;
  if (conversation) {
    PiNlString clear = clearText(password);
    result = conversation->verify(userId, clear);
    hvxcomm::wipe(clear);
  }
  if (result == 0 || result == kWarning) {
    verified = 1;
    if (result == kWarning) {
      warningFlag = 1;
      result = 0;
    }
  }
  lastRC = result;
  return result;
}

unsigned PiSySecurityImpl::promptFor(bool passwordOnly) {
  PiNlString rememberedUser = userId;
  PiNlString rememberedPassword = clearText(password);
  prompting = 1;
  if (passwordOnly) this->prompt.setUserId(userId);
  if (this->prompt.showPrompt(systemName) != PiSySignOnPrompt::OK) {
    // Cancel: nobody asked for a sign-on, so none is attempted.
    prompting = 0;
    hvxcomm::wipe(rememberedPassword);
    return kCancelled;
  }
  setUserId(this->prompt.userId());
  PiNlString typed = this->prompt.password();
  setPassword(typed);
  hvxcomm::wipe(typed);
  unsigned result = mapSignOnRC(signOn());
  if (result == 0) {
    // Remembered only once the host accepted them.
    PiNlString clear = clearText(password);
    if (userId.compareTo(rememberedUser, PiNlString::ignoreCase) != 0 ||
        clear.compareTo(rememberedPassword, PiNlString::ignoreCase) != 0) {
      SystemListFromRegistry list;
      if (list.addUserId(systemName.str(), userId.str(), clear.str()) == 1) list.write();
    }
    hvxcomm::wipe(clear);
  }
  hvxcomm::wipe(rememberedPassword);
  prompting = 0;
  return result;
}

unsigned PiSySecurityImpl::verifyCredentials() {
  unsigned result = kEmptySystem;
  if (systemName.isNull()) return result;
  if (!userId.isNull()) {
    if (password.length() > 0) {
      result = signOn();
    } else {
      result = promptFor(true);
    }
  } else {
    std::string rememberedUser;
    std::string rememberedPassword;
    {
      SystemListFromRegistry list;
      if (list.status() == 0) {
        rememberedUser = list.whatIsUserid(systemName.str());
        if (!rememberedUser.empty()) rememberedPassword = list.whatIsUserpw(systemName.str());
      }
    }
    if (!rememberedUser.empty()) {
      setUserId(PiNlString(rememberedUser));
      if (!rememberedPassword.empty()) {
        setPassword(PiNlString(rememberedPassword));
        PiSySecureString::wipe(rememberedPassword);
        result = mapSignOnRC(signOn());
        if (result == 3) result = promptFor(true);
        prompting = 0;
      } else {
        result = promptFor(true);
      }
    } else {
      result = promptFor(false);
    }
  }
  if (result == 0) verified = 1;
  return result;
}

PiSySecurity::PiSySecurity() : impl_(std::make_unique<PiSySecurityImpl>()) {}

PiSySecurity::PiSySecurity(const PiSySecurity& other) : impl_(std::make_unique<PiSySecurityImpl>()) {
  impl_->copyFrom(*other.impl_);
}

PiSySecurity& PiSySecurity::operator=(const PiSySecurity& other) {
  if (this != &other) impl_->copyFrom(*other.impl_);
  return *this;
}

PiSySecurity::~PiSySecurity() = default;

unsigned PiSySecurity::verifySignOnData(const PiNlString& system) {
  if (system.isNull()) {
    impl_->lastRC = kEmptySystem;
    return kEmptySystem;
  }
  impl_->setSystemName(system);
  unsigned result = impl_->verifyCredentials();
  impl_->lastRC = result;
  return result;
}

unsigned PiSySecurity::getRC() const { return impl_->lastRC; }
void PiSySecurity::setSystemName(const PiNlString& name) { impl_->setSystemName(name); }
void PiSySecurity::setUserId(const PiNlString& userId) { impl_->setUserId(userId); }
void PiSySecurity::setPassword(const PiNlString& password) { impl_->setPassword(password); }
std::uint32_t PiSySecurity::isVerified() const { return impl_->verified; }
std::uint32_t PiSySecurity::isWarning() const { return impl_->warningFlag; }
PiNlString PiSySecurity::getSystemName() const { return impl_->systemName; }
PiNlString PiSySecurity::getUserID() const { return impl_->userId; }
PiNlString PiSySecurity::getPassword() const { return clearText(impl_->password); }
