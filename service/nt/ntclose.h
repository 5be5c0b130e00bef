// The NT CLOSE and CLEANUP handler and the end of a tree connection.
#pragma once

#include "ntdispatch.h"

#include <cstdint>

// Closes what the handle reaches by its kind and frees the handle record; a handle closed
// already answers CLIENT_UNKNOWN_HANDLE.
std::uint16_t ntClose(NtRequest& request);
// Releases the drive's session entry and disconnects the drive; 0 and nothing done when the
// drive has no session.
std::uint16_t deleteTreeConnection(char driveId);
