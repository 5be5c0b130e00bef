// connectPath: the system of an NT name attached through the connection manager, the result
// mapped for the driver and logged, and the pseudo drive ids of UNC connections.
#include "connect.h"

#include "../namerules.h"
#include "../servicestate.h"
#include "driveops.h"
#include "handlerecords.h"
#include "openfiles.h"
#include "pathparse.h"

#include <connectionmanager.h>
#include <globalview.h>
#include <pitrace.h>

#include <string>

namespace {

constexpr std::uint32_t kTraceConnectPath = 0x02000104;
constexpr std::uint16_t kBadNetworkPath = 53;
constexpr std::uint16_t kNetworkAccessDenied = 65;
constexpr std::uint16_t kAlreadyAttached = 85;
constexpr std::uint16_t kUnexpectedNetworkError = 88;
constexpr std::uint16_t kLogonFailure = 1244;
constexpr std::uint16_t kNotSupported = 50;
constexpr std::uint16_t kConfigurationMissing = 0x8021;

constexpr std::uint32_t kMsgNoSignOn = 508;
constexpr std::uint32_t kMsgConversationFailed = 510;
constexpr std::uint32_t kMsgNoConversation = 511;
constexpr std::uint32_t kMsgNoSession = 515;


void logWithName(std::uint32_t message, std::uint32_t line, std::uint32_t lineWithoutName, const std::string& name) {
  if (name.empty()) {
    ntServiceLog().LogMessage(message, lineWithoutName, "S", static_cast<const char*>(nullptr));
  } else {
    ntServiceLog().LogMessage(message, line, "S", name);
  }
}

// The connection table: the attach result as the driver gets it, logged where it says.
std::uint16_t mapAttachResult(std::uint16_t rc, const PiBsString& system, HostSession* broken) {
  std::string name = logInsertOf(system);
  switch (rc) {
    case 0: return 0;
    case 2:
    case 3:
    case 7: return kBadNetworkPath;
    case 5:
    case 13:
    case 14:
    case 32: return kNetworkAccessDenied;
    case CLIENT_EXISTS: return kAlreadyAttached;
    case CLIENT_NO_SESSION: ntServiceLog().LogMessage(kMsgNoSession, 637); return kNotSupported;
    case CLIENT_COMM_FAILURE: {
      dropBrokenConnection(broken);
      GlobalView view;
      if (!name.empty() && view.isMx770SharedFoldersEnabled(name) != 0) {
        ntServiceLog().LogMessage(kMsgConversationFailed, 668, "S", name);
      } else if (name.empty()) {
        ntServiceLog().LogMessage(kMsgConversationFailed, 672, "S", static_cast<const char*>(nullptr));
      }
      return kUnexpectedNetworkError;
    }
    case CLIENT_SIGNON_FAILED:
    case CLIENT_SIGNON_DENIED: return kLogonFailure;
    case CLIENT_SIGNON_REJECTED: logWithName(kMsgNoSignOn, 712, 714, name); return kUnexpectedNetworkError;
    case CLIENT_CONVERSATION_FAILED:
      logWithName(kMsgConversationFailed, 726, 728, name);
      return kUnexpectedNetworkError;
    case CLIENT_NO_CONVERSATION: ntServiceLog().LogMessage(kMsgNoConversation, 736); return kUnexpectedNetworkError;
    case kConfigurationMissing:
      ntServiceLog().LogMessage(kMsgNoSignOn, 744, "S", static_cast<const char*>(nullptr));
      return kUnexpectedNetworkError;
    default: ntServiceLog().LogMessage(kMsgNoConversation, 760); return kUnexpectedNetworkError;
  }
}

// "/" in front unless there is a separator; "/" alone becomes empty; one trailing "/" goes.
void normaliseConnectPath(PiBsString& path) {
  std::u16string& p = path.text;
  if (p.empty() || (p.front() != u'/' && p.front() != u'\\')) {
    p.insert(p.begin(), u'/');
  }
  if (p == u"/") {
    p.clear();
  } else if (p.back() == u'/') {
    p.pop_back();
  }
}

}  // namespace

char choosePseudoDrive() {
  for (unsigned id = kFirstPseudoDrive; id >= kLastPseudoDrive; --id) {
    char driveId = static_cast<char>(static_cast<unsigned char>(id));
    if (theConnectionManager.sessionOfDrive(&driveId) == nullptr) {
      return driveId;
    }
  }
  return static_cast<char>(kLastPseudoDrive);
}

std::uint16_t connectPath(const char16_t* name, std::uint32_t nameBytes, std::uint32_t* lengthAccepted,
                          std::uint32_t* hostHandle) {
  TraceScope trace(kTraceConnectPath);
  *lengthAccepted = 0;
  if (hostHandle != nullptr) {
    *hostHandle = 0;
  }
  PiNlString drive;
  PiBsString system, path;
  PiBsString fullName(std::u16string(name, nameBytes / 2));
  parseConnectPath(fullName, &drive, &system, &path);
  bool unc = drive.str().empty();
  char driveId = unc ? 0 : drive.str()[0];
  bool connected = unc && driveOfSystem(system, &driveId) == 0;
  std::uint16_t rc = 0;
  HostSession* broken = nullptr;
  if (!connected) {
    if (unc) {
      driveId = choosePseudoDrive();
    }
    normaliseConnectPath(path);
    if (system.text.empty()) {
      rc = CLIENT_SIGNON_REJECTED;
    } else {
      rc = theConnectionManager.attachDrive(system, PiBsString(), system, &driveId, path, &broken, 2, 1, 1);
    }
  }
  rc = mapAttachResult(rc, system, broken);
  if (rc != 0) {
    return trace.result(rc);
  }
  if (unc) {
    addSessionDrive(theConnectionManager.sessionOfDrive(&driveId), driveId);
    *lengthAccepted = 2 * static_cast<std::uint32_t>(system.text.size()) + 2;
  } else if (hostHandle != nullptr) {
    *hostHandle = createHandleRecord(static_cast<unsigned char>(driveId), HANDLE_KIND_TREE_CONNECTION);
  }
  return trace.result(0);
}
