// The NT service's translation of handler results (host codes, client codes, Win32 errors)
// into NTSTATUS values.
#pragma once

#include <cstdint>

std::uint32_t toNtStatus(std::uint32_t code);
