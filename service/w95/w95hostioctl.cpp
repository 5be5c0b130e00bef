// The host IOCTL pass-through of request 47.
#include "w95hostioctl.h"

#include "vxdcall.h"
#include "w95state.h"

#include <connectionmanager.h>
#include <hvxbyteorder.h>
#include <hvxvxd.h>

#include <cstring>
#include <vector>

namespace w95 {
namespace {

namespace pk = hvx::vxd::packet;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe32;

constexpr std::uint32_t kTargetAt = 4;

bool separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::uint16_t hostIoctl(ConnectionManager* manager, std::uint8_t* record, std::uint32_t length,
                        std::uint32_t* outLength, HANDLE device) {
  *outLength = 0;
  if (record == nullptr || length < kTargetAt + 1) return kBadParameter;
  const char* target = reinterpret_cast<const char*>(record + kTargetAt);
  std::uint32_t room = length - kTargetAt;
  std::uint32_t targetLength = static_cast<std::uint32_t>(strnlen(target, room));
  if (targetLength == room) return kBadParameter;  // no terminator inside the record
  HostSession* session = nullptr;
  if (targetLength >= 2 && target[1] != ':') {
    std::uint32_t at = 0;
    while (at < 2 && separator(target[at])) ++at;
    PiBsString system;
    convertNativeToUnicode(target + at, static_cast<int>(targetLength - at), system);
    session = manager->findSession(system);
  } else if (targetLength >= 1) {
    char letter = target[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    std::uint32_t id = getVxdDriveIndex(device, letter);
    if (id != kNoVxdDrive) {
      char driveId = static_cast<char>(id & 0xFF);
      session = manager->sessionOfDrive(&driveId);
    }
  }
  if (session == nullptr) return kBadParameter;
  std::uint32_t dataAt = kTargetAt + targetLength + 1;
  std::vector<std::uint8_t> data(record + dataAt, record + length);
  std::uint32_t replyLength = 0;
  std::uint16_t rc = session->ioctl(data.data(), getLe32(record, 0), static_cast<std::uint32_t>(data.size()), record,
                                    length, &replyLength);
  if (rc == CLIENT_BAD_REPLY) return kIoctlReplyTooLong;
  if (rc == 0) *outLength = replyLength;
  return rc;
}

std::uint16_t w95HostIoctl() {
  std::uint32_t length = getLe32(w95State.packet, pk::IoctlLength);
  std::uint8_t* record = requestMemory(getLe32(w95State.packet, pk::IoctlRecord), length);
  std::uint32_t replyLength = 0;
  std::uint16_t rc = hostIoctl(&theConnectionManager, record, length, &replyLength, w95State.device.load());
  putLe32(w95State.packet, pk::IoctlReplyLength, replyLength);
  if (rc == 0) putLe32(w95State.packet, pk::IoctlLength, replyLength);
  return rc;
}

}  // namespace w95
