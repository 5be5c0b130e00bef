// The enumeration of configured system names (SYSTEM_SET behind an identifier of the
// enumeration handle table).
#pragma once

#include <windows.h>

#include <cstdint>

#include "providerbinding.h"

namespace hvx::np {

inline constexpr DWORD kNullPointer = 4014;   // a null argument (internal)
inline constexpr DWORD kEndOfSystems = 6001;  // no more names (internal)

// Reads the system list into a new name set; its identifier in *id. The wait for the service
// logs through the binding.
DWORD createSystemEnum(std::uint32_t* id, const ProviderBinding& binding = ntBinding());
// The next name (the same one again after ERROR_BUFFER_OVERFLOW) into buffer of room
// characters; *needed gets its length + 1. kEndOfSystems at the end.
DWORD nextSystemName(std::uint32_t id, char16_t* buffer, DWORD room, DWORD* needed);
DWORD freeSystemEnum(std::uint32_t id);

}  // namespace hvx::np
