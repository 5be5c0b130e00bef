// How an NT create's DesiredAccess and ShareAccess become the host's access and share modes.
#pragma once

#include <cstdint>

// BSAccessReadWrite for any write bit (GENERIC_WRITE, FILE_WRITE_DATA, FILE_APPEND_DATA,
// GENERIC_ALL); else BSAccessExecute for an execute bit; else BSAccessRead.
std::uint32_t hostAccessMode(std::uint32_t desiredAccess);
// BSShareMode by FILE_SHARE_READ and FILE_SHARE_WRITE (FILE_SHARE_DELETE is ignored).
std::uint32_t hostShareMode(std::uint32_t shareAccess);
