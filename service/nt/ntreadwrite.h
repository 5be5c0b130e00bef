// The NT READ and WRITE handlers: one piece of a caller's transfer through the open file's
// block cache.
#pragma once

#include "ntdispatch.h"

#include <cstdint>

std::uint16_t ntRead(NtRequest& request);
std::uint16_t ntWrite(NtRequest& request);
