// Adding, cancelling and asking for connections of local devices in the redirector.
#include <fileapi.h>
#include <hvxbyteorder.h>
#include <ntstatus.h>
#include <rdrshare.h>

#include <atomic>
#include <vector>

#include "hostsystems.h"
#include "keepalive.h"
#include "localdevice.h"
#include "npentries.h"
#include "npmessages.h"
#include "redirector.h"
#include "resourcepack.h"
#include "uncname.h"

namespace hvx::npn {

namespace {

namespace bo = hvx::byteorder;

constexpr int kOpenTries = 30;
constexpr int kSlotPolls = 60;
constexpr DWORD kPollMs = 2000;
constexpr DWORD ERROR_NO_REMOTE_NAME = 1245;

// The driver open and the service registered in its slot 11, waiting for both.
DWORD waitForRedirector() {
  if (!waitForDriver(kOpenTries, kPollMs)) return ERROR_NO_NETWORK;
  for (int poll = 0;; ++poll) {
    std::uint8_t bitmap[4] = {};
    if (fsControl(hvx::rdr::FSCTL_RDR_GET_SLOT_BITMAP, nullptr, 0, bitmap, sizeof bitmap) != STATUS_SUCCESS) {
      np::logFailure(__LINE__, 0, 0);
      return ERROR_NO_NETWORK;
    }
    if (bo::getLe32(bitmap, 0) & (1u << hvx::rdr::SERVICE_SLOT_MAIN)) return 0;
    if (poll >= kSlotPolls) break;
    port().sleep(kPollMs);
  }
  np::logFailure(__LINE__, 0, 0);
  return ERROR_NO_NETWORK;
}

// The DOS device name of a local device: "X:" or "LPT1", upper case.
std::u16string dosDeviceName(const np::LocalDevice& device) {
  char16_t local[6] = {};
  DWORD room = 6;
  np::formatLocalDevice(device.number, device.kind, local, &room);
  return local;
}

// "\X:\SYS\DIR" or "\LPT1:\SYS\DIR" for a local device and a UNC name, upper-cased.
std::u16string connectionPath(const np::LocalDevice& device, std::u16string_view remoteName) {
  std::u16string path = u"\\" + dosDeviceName(device);
  if (device.kind == np::DeviceKind::PORT) path += u":";
  return path + u"\\" + np::upperCopy(remoteName.substr(2));
}

DWORD addConnection(LPNETRESOURCEW resource) {
  if (DWORD r = waitForRedirector(); r != 0) return r;
  startKeepAlive();
  if (resource == nullptr) return ERROR_INVALID_PARAMETER;
  if (resource->lpRemoteName == nullptr) return ERROR_NO_REMOTE_NAME;
  std::u16string_view remote(resource->lpRemoteName);
  if (!np::isConfiguredSystem(remote)) {
    np::logName(np::kMsgNotConfigured, __LINE__, remote);
    return ERROR_BAD_NET_NAME;
  }
  std::u16string_view localName = np::textOf(resource->lpLocalName);
  if (localName.empty()) return 0;  // deviceless: nothing to make in the redirector
  np::LocalDevice device;
  if (np::parseLocalDevice(localName, device) != 0) return ERROR_BAD_DEVICE;
  if (device.kind == np::DeviceKind::DRIVE && remote.back() == u'\\') return ERROR_BAD_NET_NAME;
  std::u16string path = connectionPath(device, remote);
  if (path.size() * 2 > hvx::rdr::kMaxConnectionPath) return ERROR_BAD_NET_NAME;
  std::vector<std::uint8_t> bytes(path.size() * 2);
  for (std::size_t i = 0; i < path.size(); ++i) bo::putLe16(bytes.data(), 2 * i, path[i]);
  NTSTATUS s =
      fsControl(hvx::rdr::FSCTL_RDR_ADD_CONNECTION, bytes.data(), static_cast<ULONG>(bytes.size()), nullptr, 0);
  if (s != STATUS_SUCCESS) return addConnectionError(s);
  std::u16string dosName = dosDeviceName(device);
  std::u16string target = std::u16string(hvx::rdr::kDeviceName) + path;
  if (!DefineDosDeviceW(DDD_RAW_TARGET_PATH, dosName.c_str(), target.c_str())) {
    // A drive letter that cannot be linked is no mapping: take the connection back.
    DWORD error = GetLastError();
    deleteConnection(device.kind, device.number, true);
    return error != 0 ? error : ERROR_NO_NETWORK;
  }
  return 0;
}

}  // namespace

DWORD addConnectionError(NTSTATUS status) {
  switch (static_cast<std::uint32_t>(status)) {
    case 0xC0000038: return ERROR_ALREADY_ASSIGNED;
    case 0xC00000BE: return ERROR_BAD_NETPATH;
    case 0xC00000CA: return ERROR_NETWORK_ACCESS_DENIED;
    default: return ERROR_NO_NETWORK;
  }
}

}  // namespace hvx::npn

extern "C" {

DWORD WINAPI NPAddConnection3(HWND, LPNETRESOURCEW netResource, LPWSTR, LPWSTR, DWORD) {
  hvx::npn::EntryTrace trace(1);
  return trace.done(hvx::npn::addConnection(netResource));
}

DWORD WINAPI NPAddConnection(LPNETRESOURCEW netResource, LPWSTR password, LPWSTR userName) {
  return NPAddConnection3(nullptr, netResource, password, userName, 0);
}

DWORD WINAPI NPCancelConnection(LPWSTR name, BOOL force) {
  hvx::npn::EntryTrace trace(2);
  std::u16string_view text = hvx::np::textOf(name);
  hvx::np::LocalDevice device;
  if (hvx::np::parseLocalDevice(text, device) != 0) {
    // A deviceless connection was never handed to the redirector: nothing to remove.
    return trace.done(hvx::np::isConfiguredSystem(text) ? 0 : ERROR_NOT_CONNECTED);
  }
  NTSTATUS s = hvx::npn::deleteConnection(device.kind, device.number, force != FALSE);
  if (s == STATUS_FILES_OPEN) return trace.done(ERROR_OPEN_FILES);
  if (s != STATUS_SUCCESS) return trace.done(ERROR_NOT_CONNECTED);
  std::u16string dosName = hvx::npn::dosDeviceName(device);
  DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION, dosName.c_str(), nullptr);
  return trace.done(0);
}

DWORD WINAPI NPGetConnection(LPWSTR localName, LPWSTR remoteName, LPDWORD length) {
  hvx::npn::EntryTrace trace(3);
  if (length == nullptr) return trace.done(ERROR_INVALID_PARAMETER);
  hvx::np::LocalDevice device;
  if (hvx::np::parseLocalDevice(hvx::np::textOf(localName), device) != 0) return trace.done(ERROR_BAD_DEVICE);
  std::u16string remote;
  NTSTATUS s = hvx::npn::queryConnection(device.kind, device.number, remote);
  if (s != STATUS_SUCCESS) return trace.done(ERROR_BAD_DEVICE);
  if (remote.empty()) return trace.done(ERROR_NOT_CONNECTED);
  return trace.done(hvx::np::copyWithSize(remote.c_str(), remoteName, length));
}

}  // extern "C"
