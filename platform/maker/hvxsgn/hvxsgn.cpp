// The resource module hvxsgn: the sign-on dialog template "SIGNDLGX".
#include <windows.h>

namespace {
const HvxDialogControl signOnControls[] = {
    {14800, HVX_CONTROL_STATIC, "Sign on to the host system", TRUE},
    {14802, HVX_CONTROL_STATIC, "User ID", TRUE},
    {14801, HVX_CONTROL_EDIT, "", TRUE},
    {14804, HVX_CONTROL_STATIC, "Password", TRUE},
    {14803, HVX_CONTROL_PASSWORD, "", TRUE},
    {14809, HVX_CONTROL_STATIC, "Host system", TRUE},
    {14805, HVX_CONTROL_STATIC, "", TRUE},
    {14806, HVX_CONTROL_STATIC, "", TRUE},
    {14807, HVX_CONTROL_STATIC, "", TRUE},
    {10001, HVX_CONTROL_BUTTON, "OK", TRUE},
    {10002, HVX_CONTROL_BUTTON, "Cancel", TRUE},
    {10009, HVX_CONTROL_BUTTON, "Help", TRUE},
};
}  // namespace

extern "C" const HvxDialogTemplate hvxDialogs[] = {
    {"SIGNDLGX", 0, "Sign on", signOnControls, sizeof signOnControls / sizeof signOnControls[0]},
    {nullptr, 0, nullptr, nullptr, 0},
};
