// The message module hvxmsg: the texts of the sign-on dialog.
#include <windows.h>

extern "C" const HvxStringResource hvxStrings[] = {
    {14800, "Enter your user ID and password for the host system."},
    {14802, "User ID"},
    {14804, "Password"},
    {14808, "Host Sign-on"},
    {14809, "Host system"},
    {10001, "OK"},
    {10002, "Cancel"},
    {10009, "Help"},
    {0, nullptr},
};
