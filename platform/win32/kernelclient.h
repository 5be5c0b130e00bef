// The client side of the kernel socket: this process's control connection (carrying its
// arena) and one connection per calling thread, and the calls that become kernel requests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ntstatus.h"

namespace hvx::win32::detail {

struct KernelReply {
  NTSTATUS status;
  std::uint32_t information;
  std::vector<std::uint8_t> body;
};

// Returned when no kernel process serves this workstation or its connection broke.
constexpr NTSTATUS kNoKernel = STATUS_DEVICE_NOT_CONNECTED;

// A request body built field by field (little-endian, at increasing offsets).
class KernelMessage {
 public:
  KernelMessage& u32(std::uint32_t v);
  KernelMessage& u64(std::uint64_t v);
  KernelMessage& text(std::u16string_view s);
  KernelMessage& bytes(const void* data, std::size_t length);
  const std::vector<std::uint8_t>& body() const { return body_; }

 private:
  std::vector<std::uint8_t> body_;
};

// Sends one request on the calling thread's connection (connecting first when needed).
KernelReply kernelCall(std::uint32_t operation, const KernelMessage& message);

}  // namespace hvx::win32::detail
