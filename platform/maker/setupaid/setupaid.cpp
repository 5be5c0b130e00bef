// The setup aid module setupaid: its string table, read through LoadStringA. String 498 is
// the title of the network provider's hidden session window.
#include <windows.h>

extern "C" const HvxStringResource hvxStrings[] = {
    {498, "Host File Services Session Monitor"},
    {0, nullptr},
};
