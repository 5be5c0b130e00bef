// What both providers' tests write into a workstation root: machine texts, the per-user list
// of configured host systems and the coexisting suite's key.
#pragma once

#include <string>

namespace nptest {

// Writes a REG_SZ value (with its terminator) under an HKLM key, making the key.
void setMachineText(const std::string& key, const char* name, const std::string& text);
// A system under key name with alias (the name the user types) and a remembered user ID, in the
// per-user system list.
void configureSystem(const std::string& name, const std::string& alias, const std::string& userId = "");
// Makes the coexisting suite's network-drive key; true when the coexistence test sees it (the
// test is taken once per process, so a process that took it before stays without).
bool installCoexistingSuite();

}  // namespace nptest
