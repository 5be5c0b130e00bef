// The Windows 95 service's state and the checked access to the packet and the request record.
#include "w95state.h"

#include "../servicestate.h"

#include <hvxbyteorder.h>
#include <hvxvxd.h>
#include <hvxwin32.h>
#include <ifsreq.h>

namespace w95 {
namespace {

namespace pk = hvx::vxd::packet;
using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe16;

constexpr unsigned kParameterCount = 8;

// The packet offset of parameter n, or 0 when it does not lie wholly in the packet.
std::uint32_t parameterAt(unsigned n) {
  if (w95State.packet == nullptr || n >= kParameterCount) return 0;
  std::uint32_t offset = pk::ParamArea + getLe16(w95State.packet, pk::ParamOffset + 2 * n);
  return offset + 2 <= pk::Length ? offset : 0;
}

}  // namespace

W95ServiceState w95State;

MessageLogging& w95ServiceLog() {
  static MessageLogging log(kServiceComponent, "pibsw95");
  return log;
}

std::uint16_t requestCode() { return getLe16(w95State.packet, pk::RequestCode); }

std::uint32_t requestBlockAddress() { return getLe32(w95State.packet, pk::RequestBlock); }

std::uint8_t* requestRecord() {
  std::uint32_t address = requestBlockAddress();
  return address == 0 ? nullptr : requestMemory(address, hvx::vxd::ifsRequest::Length);
}

std::uint16_t packetParameter(unsigned n, std::uint16_t* value) {
  std::uint32_t at = parameterAt(n);
  if (at == 0) return kBadParameter;
  *value = getLe16(w95State.packet, at);
  return 0;
}

std::uint16_t setPacketParameter(unsigned n, std::uint16_t value) {
  std::uint32_t at = parameterAt(n);
  if (at == 0) return kBadParameter;
  putLe16(w95State.packet, at, value);
  return 0;
}

std::uint8_t* requestMemory(std::uint32_t address, std::uint32_t length) {
  return static_cast<std::uint8_t*>(hvx::win32::resolveAddress32(address, length == 0 ? 1 : length));
}

}  // namespace w95
