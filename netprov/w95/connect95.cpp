// Adding (17), cancelling (18) and asking for (12) connections through the VxD.
#include <string>

#include "binding95.h"
#include "hostsystems.h"
#include "messages95.h"
#include "npentries95.h"
#include "npmessages.h"
#include "uncname.h"
#include "vxdrecords95.h"

namespace hvx::np9 {

namespace {

constexpr DWORD ERROR_NO_REMOTE_NAME = 1245;

std::string textOf(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

bool configured(const std::string& remoteName) { return np::isConfiguredSystem(np::fromAnsi(remoteName), binding95()); }

// The VxD's answer to an add as the router's code.
DWORD addAnswerCode(std::uint32_t answer) {
  switch (answer) {
    case 0: return 0;
    case 15: return ERROR_BAD_DEVICE;
    case 53:
    case 88: return ERROR_BAD_NET_NAME;
    case 1244: return 1244;  // not authenticated
    default: return ERROR_NO_NETWORK;
  }
}

DWORD addConnection(const NETRESOURCEA* resource) {
  if (resource == nullptr) return ERROR_INVALID_PARAMETER;
  const std::string remote = textOf(resource->lpRemoteName);
  if (remote.empty()) return ERROR_NO_REMOTE_NAME;
  if (!configured(remote)) {
    logMessage(np::kMsgNotConfigured, 1125, remote);
    return ERROR_BAD_NET_NAME;
  }
  std::string local = textOf(resource->lpLocalName);
  if (!local.empty()) {
    DWORD number = 0, type = 0;
    if (NPSDeviceGetNumberA(local.data(), &number, &type) != WN_SUCCESS) return ERROR_BAD_DEVICE;
    if (type != kDeviceDrive) return ERROR_ACCESS_DENIED;  // printer ports are not connected here
    if (remote.back() == '\\') {
      logMessage(np::kMsgTrailingBackslash, 1212, remote);
      return ERROR_BAD_NET_NAME;
    }
  }
  // The VxD gets the name upper-cased; the caller's record keeps its own.
  const std::string upper = np::toAnsi(np::upperCopy(np::fromAnsi(remote)));
  std::uint32_t answer = 0;
  if (!sendAddConnection(local, upper, &answer)) return ERROR_NO_NETWORK;
  return addAnswerCode(answer);
}

// The remote name of a local device: 0, 1222 when the VxD call failed, 2250 when the device
// has no connection.
DWORD deviceConnection(DWORD type, DWORD number, std::u16string& remoteName) {
  switch (queryConnection(type, number, remoteName)) {
    case QueryResult::CONNECTED: return 0;
    case QueryResult::NOT_CONNECTED: return ERROR_NOT_CONNECTED;
    default: return ERROR_NO_NETWORK;
  }
}

DWORD cancelConnection(const std::string& name, bool force) {
  std::string device = name;
  DWORD number = 0, type = 0;
  if (!device.empty() && NPSDeviceGetNumberA(device.data(), &number, &type) == WN_SUCCESS) {
    std::u16string remote;
    if (DWORD r = deviceConnection(type, number, remote); r != 0) return r;
  } else if (!configured(name)) {
    return ERROR_NOT_CONNECTED;
  }
  std::uint32_t answer = 0;
  if (!sendCancelConnection(name, force, &answer)) {
    logMessage(np::kMsgFailure, 1477, "0", "0");
    return ERROR_NO_NETWORK;
  }
  // The VxD answers 2250 for a name it has no connection of; anything else refuses the cancel.
  if (answer == ERROR_NOT_CONNECTED) return ERROR_NOT_CONNECTED;
  return answer != 0 ? ERROR_OPEN_FILES : 0;
}

}  // namespace

DWORD getConnection(LPSTR localName, std::u16string& remoteName) {
  DWORD number = 0, type = 0;
  if (DWORD r = NPSDeviceGetNumberA(localName, &number, &type); r != WN_SUCCESS) return r;
  return deviceConnection(type, number, remoteName);
}

}  // namespace hvx::np9

extern "C" {

DWORD WINAPI NPAddConnection(HWND, LPNETRESOURCEA netResource, LPSTR, LPSTR, DWORD, LPSTR, LPDWORD, LPDWORD) {
  hvx::np9::EntryTrace trace(1);
  return trace.done(hvx::np9::addConnection(netResource));
}

DWORD WINAPI NPCancelConnection(LPSTR name, BOOL force) {
  hvx::np9::EntryTrace trace(2);
  const std::string text = hvx::np9::textOf(name);
  trace.text(1, "NPCancelConnection(): Name=(" + text + ") : Force=(" + (force ? "TRUE" : "FALSE") + ")");
  return trace.done(hvx::np9::cancelConnection(text, force != FALSE));
}

DWORD WINAPI NPGetConnection(LPSTR localName, LPSTR remoteName, LPDWORD bufferSize) {
  hvx::np9::EntryTrace trace(3);
  std::u16string remote;
  if (DWORD r = hvx::np9::getConnection(localName, remote); r != 0) return trace.done(r);
  std::string ansi = hvx::np::toAnsi(remote);
  if (ansi.empty()) return trace.done(ERROR_BAD_DEVICE);  // a name the conversion refuses
  return trace.done(NPSCopyStringA(ansi.c_str(), remoteName, bufferSize));
}

}  // extern "C"
