// The prompt hook as dialogs, message boxes and help requests reach it.
#pragma once

#include "hvxprompt.h"

namespace hvx::win32 {

// The button the person pressed (the dialog's edit texts may have changed).
int askDialog(PromptDialog& dialog);
int askMessageBox(const PromptMessageBox& box);
void askHelp(const PromptHelp& help);
// The answer of a message box of that type when nobody can answer.
int defaultBoxAnswer(unsigned type);

}  // namespace hvx::win32
