// The module tables that dialogs and string loads read.
#pragma once

#include "internal.h"

namespace hvx::win32::detail {

// The module's dialog template of that name (or MAKEINTRESOURCE id), or null.
const HvxDialogTemplate* findDialogTemplate(HINSTANCE instance, LPCSTR name);
// The module's string with that id, or null.
const char* findStringResource(HINSTANCE instance, UINT id);
bool isModule(HINSTANCE instance);

}  // namespace hvx::win32::detail
