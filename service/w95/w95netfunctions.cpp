// The network functions of request 18: drive information, the drive list, closing every
// connection, a drive's tag and a drive's check.
#include "w95netfunctions.h"

#include "w95connect.h"
#include "w95dispatch.h"
#include "w95driveops.h"
#include "w95state.h"
#include "w95tables.h"

#include <connectionmanager.h>
#include <hvxbyteorder.h>
#include <hvxvxd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace w95 {
namespace {

using hvx::byteorder::getLe32;
using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;

constexpr std::uint16_t kBadLevel = 124;
constexpr std::uint16_t kUnknownDrive = 15;
constexpr std::uint16_t kReplyTooLong = 111;
constexpr std::uint16_t kNetworkDown = 4019;
constexpr std::uint16_t kRequest18 = 3;

// One drive's reply part: idle, translation on, tag, "X:", connect name and mapped path.
std::vector<std::uint8_t> driveEntry(HostSession* session, char driveId) {
  PiNlString connectName, mapped;
  session->getConnectName(connectName);
  session->getMappedPath(driveId, mapped);
  std::vector<std::uint8_t> e(8, 0);
  putLe16(e.data(), 0, isDriveIdle(&driveId));
  putLe16(e.data(), 2, static_cast<std::uint16_t>(session->isTranslationEnabled(driveId)));
  putLe32(e.data(), 4, session->getDriveTag(driveId));
  e.push_back(static_cast<std::uint8_t>(driveId));
  e.push_back(':');
  e.push_back(0);
  for (const std::string& text : {connectName.str(), mapped.str()}) {
    e.insert(e.end(), text.begin(), text.end());
    e.push_back(0);
  }
  return e;
}

// The session of the record's drive letter at offset, upper-cased; null when none.
HostSession* sessionOfLetter(std::uint32_t offset, char* driveId) {
  char letter = static_cast<char>(w95State.dataBuffer[offset]);
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  *driveId = letter;
  return theConnectionManager.sessionOfDrive(driveId);
}

// The reply into the data buffer when it fits the caller's buffer (parameter 6): its length.
std::uint16_t reply(const std::vector<std::uint8_t>& bytes, std::uint16_t* length) {
  std::uint16_t room = 0;
  if (packetParameter(6, &room) != 0) return kBadParameter;
  if (bytes.size() > room || bytes.size() > hvx::vxd::kExchangeDataLength) return kReplyTooLong;
  std::memcpy(w95State.dataBuffer, bytes.data(), bytes.size());
  *length = static_cast<std::uint16_t>(bytes.size());
  return 0;
}

std::uint16_t driveInformation(std::uint16_t* length) {
  std::uint32_t size = getLe32(w95State.dataBuffer, 0);
  if (size <= 8) return kBadParameter;
  if (getLe32(w95State.dataBuffer, 4) != 1) return kBadLevel;
  if (size == 9) return kBadParameter;
  char driveId = 0;
  HostSession* session = sessionOfLetter(8, &driveId);
  if (session == nullptr) return kUnknownDrive;
  std::vector<std::uint8_t> e = driveEntry(session, driveId);
  // NetDriveInfo: total length, level, then the entry (its words before the texts).
  std::vector<std::uint8_t> out(8, 0);
  out.insert(out.end(), e.begin(), e.end());
  putLe32(out.data(), 0, static_cast<std::uint32_t>(out.size()));
  putLe32(out.data(), 4, 1);
  return reply(out, length);
}

std::uint16_t driveList(std::uint16_t* length) {
  if (getLe32(w95State.dataBuffer, 0) < 8) return kBadParameter;
  if (getLe32(w95State.dataBuffer, 4) != 1) return kBadLevel;
  std::vector<HostSession*> sessions;
  for (HostSession* s = theConnectionManager.firstSession(); s != nullptr; s = theConnectionManager.nextSession()) {
    if (std::find(sessions.begin(), sessions.end(), s) == sessions.end()) sessions.push_back(s);
  }
  std::vector<std::uint8_t> out(12, 0);
  std::uint32_t count = 0;
  for (HostSession* session : sessions) {
    std::vector<char> drives;
    for (char d = session->firstMappedDrive(); d != 0; d = session->nextMappedDrive()) drives.push_back(d);
    for (char d : drives) {
      if (d < 'A' || d > 'Z') continue;  // pseudo ids are the service's own
      std::vector<std::uint8_t> e = driveEntry(session, d);
      out.insert(out.end(), e.begin(), e.end());
      ++count;
    }
  }
  putLe32(out.data(), 0, static_cast<std::uint32_t>(out.size()));
  putLe32(out.data(), 4, 1);
  putLe32(out.data(), 8, count);
  return reply(out, length);
}

std::uint16_t setTag() {
  std::uint32_t size = getLe32(w95State.dataBuffer, 0);
  if (size < 9) return kBadParameter;
  if (getLe32(w95State.dataBuffer, 4) != 1) return kBadLevel;
  if (size < 14) return kBadParameter;
  char driveId = 0;
  HostSession* session = sessionOfLetter(12, &driveId);
  if (session == nullptr) return kUnknownDrive;
  session->setDriveTag(driveId, getLe32(w95State.dataBuffer, 8));
  return 0;
}

std::uint16_t checkDrive() {
  std::uint32_t size = getLe32(w95State.dataBuffer, 0);
  if (size <= 8) return kBadParameter;
  if (getLe32(w95State.dataBuffer, 4) != 1) return kBadLevel;
  if (size == 9) return kBadParameter;
  char driveId = 0;
  HostSession* session = sessionOfLetter(8, &driveId);
  if (session == nullptr) return kUnknownDrive;
  std::uint16_t rc = theConnectionManager.noop(session);
  if (rc == CLIENT_COMM_FAILURE && dropBrokenConnection(session) == CLIENT_COMM_FAILURE) return kNetworkDown;
  return rc == CLIENT_COMM_FAILURE ? 0 : rc;
}

}  // namespace

std::uint16_t w95NetworkFunction() {
  std::uint16_t kind = 0, function = 0;
  if (packetParameter(0, &kind) != 0 || packetParameter(1, &function) != 0) return kBadParameter;
  if (kind != kRequest18) return kNotSupported;
  std::uint16_t length = 0;
  std::uint16_t rc;
  switch (function) {
    case 0x8400: rc = driveInformation(&length); break;
    case 0x8401: rc = driveList(&length); break;
    case 0x8402: return closeAllConnections(1);
    case 0x8403: return setTag();
    case 0x8405:
      rc = checkDrive();
      if (rc == 0) setPacketParameter(7, 0);
      return rc;
    default: return kNotSupported;
  }
  if (rc == 0) {
    setPacketParameter(4, 0);
    setPacketParameter(7, length);
  }
  return rc;
}

}  // namespace w95
