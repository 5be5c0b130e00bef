// A library loaded by name in the module tests: exports by name and by ordinal, a string
// table and a dialog template, as the maker's resource modules declare them.
#include "windows.h"

extern "C" {

int hvxTestAnswer() { return 42; }
int hvxTestByOrdinal() { return 7; }

const HvxOrdinal hvxOrdinals[] = {{3, "hvxTestByOrdinal"}, {5, "hvxTestMissing"}, {0, nullptr}};

const HvxStringResource hvxStrings[] = {{100, "User ID"}, {101, "A longer caption text"}, {0, nullptr}};

static const HvxDialogControl signControls[] = {
    {10, HVX_CONTROL_STATIC, "User ID", TRUE},      {11, HVX_CONTROL_EDIT, "", TRUE},
    {12, HVX_CONTROL_STATIC, "Password", TRUE},     {13, HVX_CONTROL_PASSWORD, "", TRUE},
    {14, HVX_CONTROL_STATIC, "hidden note", TRUE},  {IDOK, HVX_CONTROL_BUTTON, "OK", TRUE},
    {IDCANCEL, HVX_CONTROL_BUTTON, "Cancel", TRUE}, {99, HVX_CONTROL_BUTTON, "Help", TRUE},
};

const HvxDialogTemplate hvxDialogs[] = {
    {"TESTDLG", 0, "Template caption", signControls, sizeof signControls / sizeof signControls[0]},
    {nullptr, 0, nullptr, nullptr, 0},
};

}  // extern "C"
