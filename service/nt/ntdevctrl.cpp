// ntDeviceControl and the controls it serves: the query path connects a UNC name's system,
// the stop disconnects everything and ends the service, the host request passes a caller's
// control to a host, the drive check tells whether a connection may go.
#include "ntdevctrl.h"

#include "../servicestate.h"
#include "connect.h"
#include "driveops.h"
#include "handlerecords.h"
#include "ntservice.h"
#include "openfiles.h"

#include <connectionmanager.h>
#include <hvxbyteorder.h>
#include <pibsstr.h>
#include <pitrace.h>
#include <rdrshare.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace hdr = hvx::rdr::header;
namespace qp = hvx::rdr::queryPathRequest;
using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe32;

constexpr std::uint32_t kTraceDeviceControl = 0x0200010C;
constexpr std::uint32_t kTraceCloseAll = 0x02000102;
constexpr std::uint32_t kTraceHostIoctl = 0x02000107;
constexpr std::uint32_t kQueryPathResponseLength = 4;

std::uint16_t queryPath(NtRequest& request, const TraceScope& trace) {
  std::uint32_t input = getLe32(request.packet, hdr::DcInputLength);
  std::uint8_t* record = input >= qp::FilePathName ? requestData(request, input) : nullptr;
  if (record == nullptr) {
    trace.error(3);
    return kHostRequestRefused;
  }
  std::uint32_t nameBytes = getLe32(record, qp::PathNameLength);
  std::uint32_t accepted = 0;
  std::uint16_t rc = kUnexpectedNetworkError;
  if (nameBytes % 2 != 0 || nameBytes > input - qp::FilePathName) {
    // A name that is not whole UTF-16 units inside the record.
    trace.error(4);
    rc = kHostRequestRefused;
  } else if (nameBytes > 2) {
    std::u16string name(nameBytes / 2, u'\0');
    for (std::uint32_t i = 0; i < nameBytes / 2; ++i) {
      name[i] = static_cast<char16_t>(getLe16(record, qp::FilePathName + 2 * i));
    }
    rc = connectPath(name.data(), nameBytes, &accepted, nullptr);
    if (rc != 0) {
      accepted = 0;
    }
  }
  putLe32(record, 0, accepted);
  putLe32(request.packet, hdr::Information, kQueryPathResponseLength);
  return rc;
}

std::uint16_t checkDriveInUse(const NtRequest& request) {
  std::uint32_t id = 0;
  std::uint32_t kind = 0;
  if (!findHandleRecord(getLe32(request.packet, hdr::HostHandle), &id, &kind) || kind != HANDLE_KIND_TREE_CONNECTION) {
    return kNoSuchDevice;
  }
  char drive = static_cast<char>(id & 0xFF);
  return isDriveIdle(&drive) != 0 ? 0 : kFilesOpen;
}

// The session a host request's target names: a drive ("X:" or "X") or a system name after at
// most two slashes.
HostSession* sessionOfTarget(const std::string& target) {
  if (target.size() == 1 || (target.size() >= 2 && target[1] == ':')) {
    char drive = target[0];
    if (drive >= 'a' && drive <= 'z') {
      drive = static_cast<char>(drive - 'a' + 'A');
    }
    return theConnectionManager.sessionOfDrive(&drive);
  }
  std::size_t from = 0;
  while (from < 2 && from < target.size() && (target[from] == '/' || target[from] == '\\')) {
    ++from;
  }
  PiBsString system;
  convertNativeToUnicode(target.data() + from, static_cast<int>(target.size() - from), system);
  return system.text.empty() ? nullptr : theConnectionManager.findSession(system);
}

}  // namespace

std::uint16_t isDriveIdle(const char* drive) {
  return firstOpenFileOfDrive(drive) == 0 && theConnectionManager.findDriveSearch(drive) == 0 ? 1 : 0;
}

std::uint16_t closeAllConnections(std::uint16_t stop) {
  TraceScope trace(kTraceCloseAll);
  std::vector<HostSession*> sessions;
  for (HostSession* s = theConnectionManager.firstSession(); s != nullptr; s = theConnectionManager.nextSession()) {
    if (std::find(sessions.begin(), sessions.end(), s) == sessions.end()) {
      sessions.push_back(s);
    }
  }
  std::uint16_t rc = 0;
  for (HostSession* session : sessions) {
    // The drives are taken first: the last disconnect deletes the session.
    std::vector<char> drives;
    for (char d = session->firstMappedDrive(); d != 0; d = session->nextMappedDrive()) {
      drives.push_back(d);
    }
    for (char drive : drives) {
      rc = disconnectDrive(&drive);
    }
  }
  if (stop != 0) {
    runningFlag = 0;
    if (!unregisterServiceSlot()) {
      trace.error(1);
      trace.data(1, static_cast<std::int32_t>(GetLastError()));
    }
  }
  return trace.result(rc);
}

std::uint16_t hostIoctl(NtRequest& request) {
  TraceScope trace(kTraceHostIoctl);
  putLe32(request.packet, hdr::Information, 0);
  std::uint32_t input = getLe32(request.packet, hdr::DcInputLength);
  // A function code and at least the target's zero byte.
  const std::uint8_t* record = input >= 5 ? requestData(request, input) : nullptr;
  if (record == nullptr) {
    return trace.result(kHostRequestRefused);
  }
  const auto* targetStart = reinterpret_cast<const char*>(record + 4);
  const void* end = std::memchr(targetStart, 0, input - 4);
  if (end == nullptr) {
    return trace.result(kHostRequestRefused);
  }
  std::string target(targetStart, static_cast<const char*>(end));
  HostSession* session = sessionOfTarget(target);
  if (session == nullptr) {
    return trace.result(kHostRequestRefused);
  }
  std::uint32_t function = getLe32(record, 0);
  std::uint32_t dataStart = 4 + static_cast<std::uint32_t>(target.size()) + 1;
  // The answer lands over the request: the data is sent from a copy.
  std::vector<std::uint8_t> data(record + dataStart, record + input);
  std::uint32_t capacity = std::min(getLe32(request.packet, hdr::DcOutputLength), kMaxHostReply);
  std::uint8_t* out = capacity != 0 ? requestData(request, capacity) : nullptr;
  if (capacity != 0 && out == nullptr) {
    return trace.result(kHostRequestRefused);
  }
  std::uint32_t answered = 0;
  std::uint16_t rc =
      session->ioctl(data.data(), function, static_cast<std::uint32_t>(data.size()), out, capacity, &answered);
  if (rc == CLIENT_BAD_REPLY) {
    // The host's answer is longer than the caller's buffer; nothing of it is copied.
    rc = kBufferOverflow;
  }
  if (rc == 0) {
    putLe32(request.packet, hdr::Information, answered);
  }
  return trace.result(rc);
}

std::uint16_t ntDeviceControl(NtRequest& request) {
  TraceScope trace(kTraceDeviceControl);
  std::uint32_t code = getLe32(request.packet, hdr::DcControlCode);
  trace.data(1, static_cast<std::int32_t>(code));
  switch (code) {
    case hvx::rdr::IOCTL_RDR_QUERY_PATH: return trace.result(queryPath(request, trace));
    case hvx::rdr::IOCTL_RDR_STOP_SERVICE: trace.error(1); return trace.result(closeAllConnections(1));
    case hvx::rdr::IOCTL_RDR_HOST_IOCTL: return trace.result(hostIoctl(request));
    case hvx::rdr::IOCTL_RDR_CHECK_DRIVE_IN_USE: return trace.result(checkDriveInUse(request));
    case hvx::rdr::IOCTL_RDR_RELOAD_EXTENSIONS: reloadExtensionList(); return trace.result(0);
    default: trace.error(2); return trace.result(kNotServed);
  }
}
