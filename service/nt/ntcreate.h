// The NT create handler: tree connections, directories, attribute handles and queries, and
// files opened or created through the core.
#pragma once

#include "ntdispatch.h"

#include <cstdint>

inline constexpr std::uint32_t kAttemptFirst = 1;
inline constexpr std::uint32_t kAttemptSecond = 2;

// The host's open mode (BSOpenMode) for an NT disposition: the drive form alone decides, a UNC
// name's open-if and overwrite-if go by the driver's attempt.
std::uint32_t ntOpenMode(std::uint32_t disposition, bool uncForm, std::uint32_t attempt);

// IRP_MJ_CREATE.
std::uint16_t ntCreate(NtRequest& request);
