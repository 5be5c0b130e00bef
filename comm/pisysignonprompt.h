// The sign-on prompt: asks the user for a host user ID and password in the modal sign-on
// dialog "SIGNDLGX" of the resource module hvxsgn, with its texts from the message module hvxmsg.
#pragma once

#include <cstdint>

#include <pisysecure.h>
#include <windows.h>

#include "pinlstr.h"

// Control and string identifiers of the sign-on dialog.
enum : int {
  SIGNON_FIRST_TEXT = 14800,
  SIGNON_USERID = 14801,
  SIGNON_PASSWORD = 14803,
  SIGNON_SYSTEM = 14805,
  SIGNON_HIDDEN_1 = 14806,
  SIGNON_HIDDEN_2 = 14807,
  SIGNON_CAPTION = 14808,
  SIGNON_LABEL = 14809,
  SIGNON_OK = 10001,
  SIGNON_CANCEL = 10002,
  SIGNON_HELP = 10009,
  SIGNON_HELP_CONTEXT = 8600,
  SIGNON_FIELD_LIMIT = 10,
};

class PiSySignOnPrompt {
 public:
  enum Answer { CANCEL = 0, OK = 1 };

  PiSySignOnPrompt();
  virtual ~PiSySignOnPrompt();
  PiSySignOnPrompt(const PiSySignOnPrompt&) = delete;
  PiSySignOnPrompt& operator=(const PiSySignOnPrompt&) = delete;

  // Shows the dialog for system; afterwards userId and the password hold the values to use.
  Answer showPrompt(const PiNlString& system);

  const PiNlString& userId() const { return userId_; }
  void setUserId(const PiNlString& userId) { userId_ = userId; }
  // The last password typed, in clear; the caller wipes its copy.
  PiNlString password() const;

 private:
  PiNlString userId_;
  PiSySecureString password_;
  HANDLE dialogMutex_ = nullptr;
};
