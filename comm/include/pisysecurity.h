// The security object: system name, user ID and password for one host system, and their
// verification by a sign-on to the host.
#pragma once

#include <cstdint>
#include <memory>

#include "pinlstr.h"

class PiSySecurityImpl;

class PiSySecurity {
 public:
  PiSySecurity();
  PiSySecurity(const PiSySecurity& other);
  PiSySecurity& operator=(const PiSySecurity& other);
  virtual ~PiSySecurity();

  // 0 when verified, else a code: 14 empty system name; 17 sign-on conversation failed; 19 bad
  // reply; the host's reply code; after a registry lookup or a prompt 13, 3 or 0xFFFF.
  unsigned verifySignOnData(const PiNlString& system);
  unsigned getRC() const;

  // Upper-cased; a value different from the current one makes the object unverified.
  void setSystemName(const PiNlString& name);
  void setUserId(const PiNlString& userId);
  void setPassword(const PiNlString& password);

  // Used by the queue and the conversation of this library.
  std::uint32_t isVerified() const;
  std::uint32_t isWarning() const;
  PiNlString getSystemName() const;
  PiNlString getUserID() const;
  // The clear password; the caller wipes its copy after use.
  PiNlString getPassword() const;

 private:
  std::unique_ptr<PiSySecurityImpl> impl_;
};
