// Registry writes for the kernel's tests (the Win32 calls, kept out of the NT headers' way).
#pragma once

#include <cstdint>

namespace ntostest {
void setMachineDword(const char* key, const char* name, std::uint32_t value);
void setMachineString(const char* key, const char* name, const char* value);
}  // namespace ntostest
