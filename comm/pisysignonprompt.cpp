// The sign-on prompt: runs the sign-on dialog through the platform's dialog support and hands
// back the user ID and password typed.
#include "pisysignonprompt.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "comminternal.h"

namespace {

// What the dialog shows and hands back; the password only as a secure string.
struct SignOnRecord {
  PiNlString userId;
  PiSySecureString password;
  PiNlString systemName;
};

// The resource module with the template and the message module with the texts, loaded by the
// first prompt of the process and kept.
struct PromptModules {
  HMODULE resources = nullptr;
  HMODULE messages = nullptr;
};

PromptModules& promptModules() {
  static std::once_flag once;
  static PromptModules modules;
  std::call_once(once, [] {
    modules.resources = LoadLibraryA("hvxsgn");
    modules.messages = LoadLibraryA("hvxmsg");
  });
  return modules;
}

// The record of the open dialog (one sign-on dialog at a time in a process).
std::atomic<SignOnRecord*> openRecord{nullptr};

constexpr int kStringBuffer = 512;
constexpr int kReadLimit = 20;  // up to 19 characters are read from a field

void setFromString(HWND dialog, int id) {
  char text[kStringBuffer];
  if (LoadStringA(promptModules().messages, static_cast<UINT>(id), text, kStringBuffer) > 0) {
    SetDlgItemTextA(dialog, id, text);
  }
}

INT_PTR CALLBACK signOnDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* record = reinterpret_cast<SignOnRecord*>(lParam);
      openRecord.store(record);
      for (int id : {SIGNON_HIDDEN_1, SIGNON_HIDDEN_2}) {
        if (HWND control = GetDlgItem(dialog, id)) ShowWindow(control, SW_HIDE);
      }
      for (int id = SIGNON_FIRST_TEXT; id <= SIGNON_HIDDEN_2; ++id) {
        if (GetDlgItem(dialog, id) != nullptr) setFromString(dialog, id);
      }
      char caption[kStringBuffer];
      if (LoadStringA(promptModules().messages, SIGNON_CAPTION, caption, kStringBuffer) > 0) {
        SetWindowTextA(dialog, caption);
      }
      for (int id : {static_cast<int>(SIGNON_LABEL), static_cast<int>(SIGNON_OK), static_cast<int>(SIGNON_CANCEL),
                     static_cast<int>(SIGNON_HELP)}) {
        if (GetDlgItem(dialog, id) != nullptr) setFromString(dialog, id);
      }
      SendDlgItemMessageA(dialog, SIGNON_USERID, EM_LIMITTEXT, SIGNON_FIELD_LIMIT, 0);
      SendDlgItemMessageA(dialog, SIGNON_PASSWORD, EM_LIMITTEXT, SIGNON_FIELD_LIMIT, 0);
      SetDlgItemTextA(dialog, SIGNON_USERID, record != nullptr ? record->userId.data() : "");
      SetDlgItemTextA(dialog, SIGNON_PASSWORD, "");
      SetDlgItemTextA(dialog, SIGNON_SYSTEM, record != nullptr ? record->systemName.data() : "");
      SetFocus(GetDlgItem(dialog, SIGNON_USERID));
      BringWindowToTop(dialog);
      SetForegroundWindow(dialog);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      int id = static_cast<int>(wParam & 0xFFFF);
      SignOnRecord* record = openRecord.load();
      if (id == SIGNON_OK) {
        char password[kReadLimit] = {};
        char userId[kReadLimit] = {};
        GetDlgItemTextA(dialog, SIGNON_PASSWORD, password, kReadLimit);
        GetDlgItemTextA(dialog, SIGNON_USERID, userId, kReadLimit);
        if (record != nullptr) {
          record->password.setSecureString(password, std::strlen(password));
          record->userId = userId;
        }
        PiSySecureString::wipe(password, sizeof password);
        SetDlgItemTextA(dialog, SIGNON_PASSWORD, "");
        openRecord.store(nullptr);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (id == IDCANCEL || id == SIGNON_CANCEL) {
        openRecord.store(nullptr);
        EndDialog(dialog, 0);
        return TRUE;
      }
      if (id == SIGNON_HELP) {
        WinHelpA(dialog, "hvxhelp.hlp", HELP_CONTEXT, SIGNON_HELP_CONTEXT);
        return TRUE;
      }
      return FALSE;
    }
    case WM_DESTROY: openRecord.store(nullptr); return FALSE;
    default: return FALSE;
  }
}

}  // namespace

PiSySignOnPrompt::PiSySignOnPrompt() {
  dialogMutex_ = CreateMutexA(nullptr, FALSE, nullptr);
  promptModules();
}

PiSySignOnPrompt::~PiSySignOnPrompt() {
  if (dialogMutex_ != nullptr) CloseHandle(dialogMutex_);
}

PiNlString PiSySignOnPrompt::password() const { return hvxcomm::clearText(password_); }

PiSySignOnPrompt::Answer PiSySignOnPrompt::showPrompt(const PiNlString& system) {
  SignOnRecord record;
  record.userId = userId_;
  record.systemName = system;
  if (dialogMutex_ != nullptr) WaitForSingleObject(dialogMutex_, INFINITE);
  PromptModules& modules = promptModules();
  INT_PTR answer = -1;
  if (modules.resources != nullptr) {
    answer = DialogBoxParamA(reinterpret_cast<HINSTANCE>(modules.resources), "SIGNDLGX", nullptr, &signOnDialogProc,
                             reinterpret_cast<LPARAM>(&record));
  }
  if (dialogMutex_ != nullptr) ReleaseMutex(dialogMutex_);
  if (answer == 1) {
    if (!record.userId.isNull()) userId_ = record.userId;
    if (record.password.length() > 0) password_ = record.password;
  }
  // The record's secure string is dropped with it; nothing of the typed text stays behind.
  record.password = PiSySecureString();
  return answer == 1 ? OK : CANCEL;
}
