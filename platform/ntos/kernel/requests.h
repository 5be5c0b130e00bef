// Decoding and running one request of a connected process (the system services behind each
// message of the kernel socket).
#pragma once

#include <cstdint>
#include <vector>

#include <hvxntos.h>

namespace hvxkernel {

struct Reply {
  NTSTATUS status = STATUS_SUCCESS;
  std::uint32_t information = 0;
  std::vector<std::uint8_t> body;
};

// Runs the request (header already checked: operation and body) in the current thread,
// which stands for a thread of the process.
Reply runRequest(PEPROCESS process, std::uint32_t operation, const std::uint8_t* body, std::uint32_t length);

}  // namespace hvxkernel
