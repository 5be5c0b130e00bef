// Dispatch of one request: bounds of what the driver sent, the handler table, the result
// written back as an NTSTATUS.
#include "ntdispatch.h"

#include "ntservice.h"
#include "tontstatus.h"

#include <hvxbyteorder.h>
#include <pitrace.h>
#include <rdrshare.h>

namespace {

namespace hdr = hvx::rdr::header;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe32;

// Handlers of the request families are entered here as they are served.
constexpr std::array<NtHandler, kMajorFunctionCount> kHandlers{};

// The variable data must lie in the packet behind the header.
bool variableDataInPacket(const std::uint8_t* packet) {
  std::uint32_t length = getLe32(packet, hdr::VariableLength);
  return length <= kPacketLength - hdr::Length;
}

}  // namespace

const std::array<NtHandler, kMajorFunctionCount>& ntHandlerTable() { return kHandlers; }

void dispatchNtRequest(std::uint8_t* packet, std::uint8_t* data) {
  std::uint8_t major = packet[hdr::MajorFunction];
  std::uint32_t status;
  if (!variableDataInPacket(packet)) {
    traceError(static_cast<std::int32_t>(getLe32(packet, hdr::VariableLength)), TRACE_KIND_ERROR, 2);
    status = STATUS_INVALID_PARAMETER;
  } else if (major >= kMajorFunctionCount || kHandlers[major] == nullptr) {
    status = toNtStatus(kNotServed);
  } else {
    NtRequest request{packet, data};
    try {
      status = toNtStatus(kHandlers[major](request));
    } catch (...) {
      traceError(major, TRACE_KIND_ERROR, 3);
      status = STATUS_UNSUCCESSFUL;
    }
  }
  putLe32(packet, hdr::Status, status);
}
