// The NT FLUSH_BUFFERS handler: an open file's cached writes committed to the host.
#pragma once

#include "ntdispatch.h"

#include <cstdint>

std::uint16_t ntFlush(NtRequest& request);
