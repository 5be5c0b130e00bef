// The exports by ordinal (base 12) the Windows 95 router looks up; NPGetCaps also has its name.
#include <hvxresources.h>

extern "C" const HvxOrdinal hvxOrdinals[] = {
    {12, "NPGetConnection"},          {13, "NPGetCaps"},  {16, "NPGetUser"},      {17, "NPAddConnection"},
    {18, "NPCancelConnection"},       {33, "NPOpenEnum"}, {34, "NPEnumResource"}, {35, "NPCloseEnum"},
    {41, "NPGetResourceParent"},      {43, "onLogon"},    {44, "onLogoff"},       {46, "NPFormatNetworkName"},
    {52, "NPGetResourceInformation"}, {0, nullptr},
};
