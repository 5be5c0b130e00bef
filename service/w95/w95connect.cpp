// attachSystem, the connect and disconnect of request 0 and closeAllConnections.
#include "w95connect.h"

#include "../namerules.h"
#include "../servicestate.h"
#include "w95dispatch.h"
#include "w95driveops.h"
#include "w95paths.h"
#include "w95state.h"
#include "w95tables.h"

#include <connectionmanager.h>
#include <globalview.h>
#include <hvxbyteorder.h>
#include <hvxvxd.h>
#include <ifsreq.h>

#include <algorithm>
#include <string>
#include <vector>

namespace w95 {
namespace {

namespace rq = hvx::vxd::ifsRequest;
using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;

constexpr std::uint16_t kConnectFunction = 14;
constexpr std::uint16_t kDisconnectFunction = 9;
constexpr std::uint16_t kBadLevel = 124;
constexpr std::uint16_t kNetworkError = 88;
constexpr std::uint16_t kLogonFailure = 1244;
constexpr std::uint16_t kDriveInUse = 2404;
constexpr std::uint16_t kNoConfiguration = 0x8021;
constexpr std::uint32_t kConnectRecordMinimum = 12;
constexpr std::uint32_t kDisconnectRecordLength = 10;

constexpr std::uint32_t kMsgSignOnFailed = 507;
constexpr std::uint32_t kMsgNoSignOn = 508;
constexpr std::uint32_t kMsgAccessDenied = 509;
constexpr std::uint32_t kMsgConversationFailed = 510;
constexpr std::uint32_t kMsgNoConversation = 511;
constexpr std::uint32_t kMsgNoSession = 515;


void logNamed(std::uint32_t message, std::uint32_t line, const std::string& name) {
  if (name.empty()) {
    w95ServiceLog().LogMessage(message, line);
  } else {
    w95ServiceLog().LogMessage(message, line, "S", name);
  }
}

// The answer of request 40 for a core result, logged where it says.
std::uint16_t attachAnswer(std::uint16_t rc, const std::string& name) {
  switch (rc) {
    case 0: return 0;
    case 2:
    case 3:
    case 7:
    case CLIENT_EXISTS: return kNetworkError;
    case 5:
    case 13:
    case 14:
    case 32: w95ServiceLog().LogMessage(kMsgAccessDenied, 1304); return kNetworkError;
    case CLIENT_SIGNON_FAILED: logNamed(kMsgSignOnFailed, 1323, name); return kLogonFailure;
    case CLIENT_SIGNON_REJECTED: logNamed(kMsgNoSignOn, 1344, name); return kNetworkError;
    case CLIENT_CONVERSATION_FAILED: logNamed(kMsgConversationFailed, 1355, name); return kNetworkError;
    case CLIENT_NO_CONVERSATION: w95ServiceLog().LogMessage(kMsgNoConversation, 1361); return kNetworkError;
    case CLIENT_SIGNON_DENIED: return kLogonFailure;
    case kNoConfiguration: w95ServiceLog().LogMessage(kMsgNoSignOn, 1369); return kNetworkError;
    default: w95ServiceLog().LogMessage(kMsgNoConversation, 1384); return kNetworkError;
  }
}

// The answer of a connect for a core result, logged where it says.
std::uint16_t connectAnswer(std::uint16_t rc, const PiBsString& system, HostSession* broken) {
  std::string name = logInsertOf(system);
  switch (rc) {
    case 0: return 0;
    case 2:
    case 3:
    case 7:
    case CLIENT_EXISTS: return kNetworkError;
    case 5:
    case 13:
    case 14:
    case 32:
    case CLIENT_SIGNON_DENIED: return kLogonFailure;
    case CLIENT_NO_SESSION:
      // A connect never makes a session: the system was not attached, or its attach failed.
      w95ServiceLog().LogMessage(kMsgNoSession, 860);
      return w95State.attachResult[0] != 0 ? w95State.attachResult[0] : kNotSupported;
    case CLIENT_COMM_FAILURE: {
      if (broken != nullptr) dropBrokenConnection(broken);
      GlobalView view;
      if (!name.empty() && view.isMx770SharedFoldersEnabled(name) != 0) {
        w95ServiceLog().LogMessage(kMsgConversationFailed, 892, "S", name);
      } else if (name.empty()) {
        w95ServiceLog().LogMessage(kMsgConversationFailed, 896);
      }
      return kLogonFailure;
    }
    case CLIENT_SIGNON_FAILED: logNamed(kMsgSignOnFailed, name.empty() ? 911 : 909, name); return kLogonFailure;
    case CLIENT_SIGNON_REJECTED: logNamed(kMsgNoSignOn, name.empty() ? 938 : 936, name); return kNetworkError;
    case CLIENT_CONVERSATION_FAILED:
      logNamed(kMsgConversationFailed, name.empty() ? 951 : 949, name);
      return kNetworkError;
    case CLIENT_NO_CONVERSATION: logNamed(kMsgNoConversation, 959, name); return kNetworkError;
    case kNoConfiguration: w95ServiceLog().LogMessage(kMsgNoSignOn, 967); return kNetworkError;
    default: logNamed(kMsgNoConversation, 982, name); return kNetworkError;
  }
}

// A leading "/" unless there is a separator, "\" to "/", "/" alone to empty, no trailing "/".
void normaliseHostPath(PiBsString& path) {
  std::u16string& p = path.text;
  if (p.empty() || (p.front() != u'/' && p.front() != u'\\')) p.insert(p.begin(), u'/');
  for (char16_t& c : p) {
    if (c == u'\\') c = u'/';
  }
  if (p == u"/") {
    p.clear();
  } else if (p.back() == u'/') {
    p.pop_back();
  }
}

// The drive record of a by-name connection: the first element and an empty one, both length
// words set to the first element's length + 6.
std::vector<std::uint8_t> byNameRecord(const std::uint8_t* parsed) {
  std::uint32_t first = getLe16(parsed, hvx::vxd::parsedPath::FirstElement);
  std::uint32_t total = first + 6;
  std::vector<std::uint8_t> record(total + 2, 0);
  putLe16(record.data(), hvx::vxd::parsedPath::Total, static_cast<std::uint16_t>(total));
  putLe16(record.data(), hvx::vxd::parsedPath::Prefix, static_cast<std::uint16_t>(total));
  std::copy(parsed + 4, parsed + 4 + first, record.begin() + 4);
  putLe16(record.data(), 4 + first, 2);  // the empty element: its length word only
  return record;
}

// The first pseudo drive id that no session holds, from 255 down; 0 when all 80 are taken.
char freePseudoDriveId() {
  for (unsigned id = kFirstPseudoDriveId; id >= kLastPseudoDriveId; --id) {
    char candidate = static_cast<char>(static_cast<unsigned char>(id));
    if (theConnectionManager.sessionOfDrive(&candidate) == nullptr) return candidate;
  }
  return 0;
}

std::uint16_t connectDrive(std::uint8_t* request) {
  const std::uint8_t* record = w95State.dataBuffer;
  std::uint32_t size = getLe32(record, 0);
  std::uint32_t level = getLe32(record, 4);
  if (size < kConnectRecordMinimum || getLe16(record, 8) > 1 || getLe16(record, 10) > 1) return kBadParameter;
  if (level != 1) return kBadLevel;

  const std::uint8_t* parsed = resolveParsedPath(getLe32(request, rq::Path));
  PiBsString connectPath, system, hostPath;
  std::uint16_t elements = 0;
  if (std::uint16_t rc = toHostPath(parsed, nullptr, connectPath, &elements)) return rc;
  putLe32(request, rq::Count, elements);
  std::uint16_t kind = getLe16(request, rq::Options);
  splitConnectPath(connectPath, system, hostPath, kind);
  char driveId = static_cast<char>(request[rq::Resource]);

  bool byName = kind == 1 || kind == 4;
  if (byName) {
    putLe32(request, rq::Count, 1);
    HostSession* session = theConnectionManager.findSession(system);
    if (session != nullptr && hasSessionDrive(session)) {
      restoreConnectEntry(session, request);
      addConnectEntry(session, request);
      return 0;
    }
  }
  if (byName && static_cast<unsigned char>(driveId) < kLastPseudoDriveId) {
    // A new by-name connection gets a pseudo drive id of its own, handed back in resource.
    driveId = freePseudoDriveId();
    if (driveId == 0) return kNetworkError;
    putLe32(request, rq::Resource, static_cast<unsigned char>(driveId));
  }
  normaliseHostPath(hostPath);
  std::uint16_t rc = CLIENT_SIGNON_REJECTED;
  HostSession* broken = nullptr;
  if (!system.text.empty()) {
    if (byName) {
      if (getLe16(parsed, hvx::vxd::parsedPath::Total) < 4 + 2) return kBadPath;
      std::vector<std::uint8_t> reduced = byNameRecord(parsed);
      storeDriveRecord(static_cast<std::uint8_t>(driveId), reduced.data());
    } else {
      storeDriveRecord(static_cast<std::uint8_t>(driveId), parsed);
    }
    rc = theConnectionManager.attachDrive(system, PiBsString(), system, &driveId, hostPath, &broken, 2, 1, 0);
  }
  std::uint16_t answer = connectAnswer(rc, system, broken);
  if (answer != 0) {
    removeDriveRecord(static_cast<std::uint8_t>(driveId));
  } else if (byName) {
    addConnectEntry(theConnectionManager.sessionOfDrive(&driveId), request);
  }
  return answer;
}

std::uint16_t disconnect(std::uint8_t* request) {
  const std::uint8_t* record = w95State.dataBuffer;
  if (getLe32(record, 0) != kDisconnectRecordLength || getLe32(record, 4) != 1) return kBadParameter;
  char driveId = static_cast<char>(request[rq::Resource]);
  HostSession* session = theConnectionManager.sessionOfDrive(&driveId);
  if (session == nullptr) return 0;
  if (getLe16(record, 8) != 1 && isDriveIdle(&driveId) == 0) return kDriveInUse;
  releaseConnectEntry(session, request);
  // A by-name connection that other connects still use stays; a lettered drive of the same
  // session goes whatever by-name connection the session also holds.
  const W95ConnectEntry* entry = connectEntryOf(session);
  if (entry != nullptr && entry->resource == static_cast<unsigned char>(driveId)) return 0;
  std::uint16_t rc = disconnectDrive(&driveId);
  if (rc == 0) removeDriveRecord(static_cast<std::uint8_t>(driveId));
  return rc;
}

}  // namespace

std::uint16_t attachSystem() {
  w95State.attachResult[0] = 0;
  w95State.attachResult[1] = 0;
  if (w95State.dosPagerActive != 0) {
    w95State.dosPagerActive = 0;
    w95ServiceLog().LogMessage(kMsgNoSession, 1182);
  }
  // The name: after at most two separators, up to the next separator or the buffer's end.
  const char* text = reinterpret_cast<const char*>(w95State.dataBuffer);
  std::size_t at = 0;
  auto separator = [&](std::size_t i) { return text[i] == '\\' || text[i] == '/'; };
  while (at < 2 && separator(at)) ++at;
  std::size_t end = at;
  while (end < hvx::vxd::kExchangeDataLength && text[end] != '\0' && !separator(end)) ++end;
  PiBsString system;
  convertNativeToUnicode(text + at, static_cast<int>(end - at), system);

  std::uint16_t rc = CLIENT_SIGNON_REJECTED;
  if (!system.text.empty()) {
    if (theConnectionManager.findSession(system) != nullptr) return 0;
    HostSession* session = nullptr;
    rc = theConnectionManager.findOrCreateSession(system, system, system, &session, 2);
    if (rc == 0) {
      char driveId = freePseudoDriveId();
      if (driveId != 0) {
        theConnectionManager.registerDrive(&driveId, session);
      } else {
        // Every pseudo id is taken: no session stays connected that nothing could reach.
        theConnectionManager.deleteSession(session);
        rc = CLIENT_NO_CONVERSATION;
      }
    }
  }
  std::uint16_t answer = attachAnswer(rc, logInsertOf(system));
  w95State.attachResult[0] = answer;
  w95State.attachResult[1] = rc;
  return answer;
}

std::uint16_t w95Connect() {
  std::uint8_t* request = requestRecord();
  std::uint16_t function = 0;
  if (request == nullptr || packetParameter(0, &function) != 0) return kBadParameter;
  if (function == kConnectFunction) return connectDrive(request);
  if (function == kDisconnectFunction) return disconnect(request);
  return kBadParameter;
}

std::uint16_t closeAllConnections(std::uint16_t stop) {
  std::vector<HostSession*> sessions;
  for (HostSession* s = theConnectionManager.firstSession(); s != nullptr; s = theConnectionManager.nextSession()) {
    if (std::find(sessions.begin(), sessions.end(), s) == sessions.end()) sessions.push_back(s);
  }
  std::uint16_t rc = 0;
  for (HostSession* session : sessions) {
    std::vector<char> drives;
    for (char d = session->firstMappedDrive(); d != 0; d = session->nextMappedDrive()) drives.push_back(d);
    for (char d : drives) {
      rc = disconnectDrive(&d);
      if (rc == 0) removeDriveRecord(static_cast<std::uint8_t>(d));
    }
  }
  if (stop != 0) runningFlag = 0;
  return rc;
}

}  // namespace w95
