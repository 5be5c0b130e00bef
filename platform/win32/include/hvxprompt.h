// The prompt hook: where dialogs (DialogBoxParamA), message boxes (MessageBoxA) and help
// requests (WinHelpA) of this workstation go. A test sets a hook that scripts the answers;
// an interactive tool whose standard input is a terminal gets a console prompt; everywhere
// else (a service, a test without a hook) dialogs answer Cancel at once. Nothing here ever
// waits for a person who is not there.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace hvx::win32 {

// One control of a running dialog as the person would see it.
struct PromptControl {
  int id = 0;
  enum Kind { Static, Edit, Password, Button } kind = Static;
  std::string text;
  bool visible = true;
  bool enabled = true;
  std::size_t limit = 0;  // EM_LIMITTEXT of an edit control; 0 = no limit
};

// A dialog handed to the hook. The hook may change the text of visible, enabled edit and
// password controls (typing); the text is cut to the control's limit as an edit control
// would. It answers with the id of the button it presses (for example IDOK/IDCANCEL or the
// template's own ids); the dialog procedure then gets WM_COMMAND for it. A dialog whose
// procedure does not end it (a help button) is handed to the hook again, with round + 1.
struct PromptDialog {
  std::string templateName;
  std::string caption;
  std::vector<PromptControl> controls;
  int focusId = 0;  // control given the focus, 0 when none
  int round = 0;    // 0 for the first time the dialog is shown

  PromptControl* control(int id);
  const PromptControl* control(int id) const;
  // Types text into an edit or password control (cut at its limit); false when there is
  // no such visible, enabled edit control.
  bool type(int id, const std::string& text);
};

struct PromptMessageBox {
  std::string text;
  std::string caption;
  unsigned type = 0;  // MB_ flags
};

struct PromptHelp {
  std::string file;
  unsigned command = 0;
  unsigned long data = 0;
};

// A hook; unset members fall back to the default answer (Cancel, see MessageBoxA).
struct PromptHook {
  std::function<int(PromptDialog&)> dialog;
  std::function<int(const PromptMessageBox&)> messageBox;
  std::function<void(const PromptHelp&)> help;
};

// Sets the process-wide hook (an empty PromptHook removes it) and returns the previous one.
// The hook is called on the thread that opened the dialog, never two at a time.
PromptHook setPromptHook(PromptHook hook);

// Marks the process as an interactive tool: without a hook, dialogs and message boxes then
// prompt on the console when standard input is a terminal (password fields not echoed).
void setInteractive(bool interactive);

// Keeps every dialog and message box that was shown (as handed to the hook or the default
// answer, after the answer), so a test can check what the person saw: password fields as
// one '*' per character, never the password. Cleared by clearPromptLog.
struct PromptRecord {
  PromptDialog dialog;  // empty templateName for a message box
  PromptMessageBox box;
  int answer = 0;
};
std::vector<PromptRecord> promptLog();
void clearPromptLog();

}  // namespace hvx::win32
