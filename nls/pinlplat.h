// What the national-language library asks of the platform: the workstation's code pages, the
// table directory of HVXW32X and running the table builder. Private to the library.
#pragma once

#include <cstdint>
#include <string>

namespace pinl {

// The operating system's current OEM and ANSI code pages.
int oemCodePage();
int ansiCodePage();

// The table directory as HVXW32X's ordinal-8 function reports it; empty when the library or
// the function is missing.
std::string tableDirectory();

}  // namespace pinl
