// The name-based handlers of the Windows 95 service, through the connection manager's
// short-lived host objects.
#include "w95names.h"

#include "../listentry.h"
#include "dostime.h"
#include "w95dispatch.h"
#include "w95driveops.h"
#include "w95paths.h"
#include "w95state.h"

#include <connectionmanager.h>
#include <hvxbyteorder.h>
#include <hvxwin32.h>
#include <ifsreq.h>
#include <pibsenum.h>

#include <cstring>

namespace w95 {
namespace {

namespace rq = hvx::vxd::ifsRequest;
using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe32;

constexpr std::uint32_t kMaxNameUnits = 259;
constexpr std::uint16_t kAccessDenied = 5;
constexpr std::uint16_t kPathNotFound = 3;
constexpr std::uint16_t kNetworkAccessDenied = 65;
constexpr std::uint16_t kHostExists = 4;
constexpr std::uint16_t kHostNotFound = 2;
constexpr std::uint32_t kDirectoryAttribute = 0x10;
constexpr std::uint8_t kCopyPath = 4;

std::uint16_t onDrive(std::uint16_t rc, char driveId) {
  if (rc == CLIENT_COMM_FAILURE) dropBrokenConnection(theConnectionManager.sessionOfDrive(&driveId));
  return rc;
}

struct NameRequest {
  std::uint8_t* request = nullptr;
  char driveId = 0;
  PiNlString drive;
  PiBsString directory, name;
};

// The request record and its path split; a non-zero result when either fails.
std::uint16_t nameRequest(NameRequest& n, bool withPreservedName) {
  n.request = requestRecord();
  if (n.request == nullptr) return kBadParameter;
  n.driveId = static_cast<char>(n.request[rq::Resource]);
  std::u16string preserved = withPreservedName ? casePreservedName(getLe32(n.request, rq::Aux2)) : std::u16string();
  return splitRequestPath(n.request, n.driveId, preserved, n.drive, n.directory, n.name);
}

}  // namespace

void putDosTime(std::uint8_t* request, const std::uint32_t* seconds) {
  DosDateTime dos = hostTimeToDosDateTime(seconds, 0);
  putLe32(request, rq::Aux2, (dos.date << 16) | (dos.time & 0xFFFF));
}

std::uint16_t hostTimeOfAux2(const std::uint8_t* request, std::uint32_t* seconds) {
  std::uint32_t aux2 = getLe32(request, rq::Aux2);
  std::uint32_t pair[2] = {aux2 >> 16, aux2 & 0xFFFF};
  if (!isValidDosDate(pair[0])) return kBadParameter;
  *seconds = dosDateTimeToHostTime(pair);
  return 0;
}

std::u16string casePreservedName(std::uint32_t address) {
  std::u16string name;
  if (address == 0) return name;
  for (std::uint32_t i = 0; i < kMaxNameUnits; ++i) {
    auto* unit = static_cast<const std::uint8_t*>(hvx::win32::resolveAddress32(address + 2 * i, 2));
    if (unit == nullptr) return std::u16string();
    char16_t c = getLe16(unit, 0);
    if (c == 0) return name;
    name.push_back(c);
  }
  return std::u16string();
}

std::uint16_t splitRequestPath(const std::uint8_t* request, char driveId, const std::u16string& preserved,
                               PiNlString& drive, PiBsString& directory, PiBsString& name, std::uint32_t address) {
  PiBsString full;
  std::uint16_t elements = 0;
  std::uint32_t at = address != 0 ? address : getLe32(request, rq::Path);
  if (std::uint16_t rc = toHostPath(resolveParsedPath(at), &driveId, full, &elements)) return rc;
  return splitHostPath(full, drive, directory, name, &theConnectionManager,
                       preserved.empty() ? nullptr : preserved.c_str(), 0);
}

std::uint16_t w95Delete() {
  NameRequest n;
  if (std::uint16_t rc = nameRequest(n, false)) return rc;
  return onDrive(theConnectionManager.deleteFile(&n.driveId, n.directory, n.name), n.driveId);
}

std::uint16_t w95FileAttributes() {
  std::uint8_t* request = requestRecord();
  if (request == nullptr) return kBadParameter;
  char driveId = static_cast<char>(request[rq::Resource]);
  HostSession* session = theConnectionManager.sessionOfDrive(&driveId);
  if (session == nullptr) return CLIENT_NOT_ATTACHED;
  NameRequest n;
  if (std::uint16_t rc = nameRequest(n, false)) return rc;
  std::uint8_t flags = request[rq::Flags];
  PiBsAttr attr;
  std::uint16_t rc = 0;
  switch (flags) {
    case 0: {
      // A working directory is known to be a directory: no host request.
      if (session->isKnownDirectory(PiBsString(n.directory.text + n.name.text + u"/")) == 1) {
        putLe32(request, rq::Count, kDirectoryAttribute);
        return 0;
      }
      rc = theConnectionManager.getAttributes(&driveId, n.directory, n.name, &attr, nullptr, nullptr);
      if (rc == 0) {
        rc = filterListEntry(attr, n.name);
        putLe32(request, rq::Count, attr.fixedAttributes & 0x3F);
      }
      break;
    }
    case 2:
      rc = theConnectionManager.getAttributes(&driveId, n.directory, n.name, &attr, nullptr, nullptr);
      if (rc == 0) putLe32(request, rq::Position, attr.size);
      break;
    case 4:
    case 6:
    case 8:
      rc = theConnectionManager.getAttributes(&driveId, n.directory, n.name, &attr, nullptr, nullptr);
      if (rc == 0) {
        putDosTime(request, flags == 4 ? attr.modifyTime : flags == 6 ? attr.accessTime : attr.createTime);
        if (flags == 8)
          hvx::byteorder::putLe16(request, rq::Options, static_cast<std::uint16_t>(attr.createTime[1] / 10));
      }
      break;
    case 1:
      attr.fixedAttributes = getLe32(request, rq::Count) & 0x3F;
      rc = theConnectionManager.setAttributes(&driveId, n.directory, n.name, BSChangeFixedAttributes, &attr, nullptr);
      break;
    case 3: {
      if (std::uint16_t bad = hostTimeOfAux2(request, &attr.modifyTime[0])) return bad;
      rc = theConnectionManager.setAttributes(&driveId, n.directory, n.name, BSChangeModifyTime, &attr, nullptr);
      break;
    }
    default: return kNotSupported;
  }
  return onDrive(rc, driveId);
}

std::uint16_t w95MakeDirectory() {
  NameRequest n;
  if (std::uint16_t rc = nameRequest(n, true)) return rc;
  std::uint16_t rc = theConnectionManager.createDirectory(&n.driveId, n.directory, n.name, nullptr);
  return onDrive(rc == kHostExists ? kAccessDenied : rc, n.driveId);
}

std::uint16_t w95RemoveDirectory() {
  NameRequest n;
  if (std::uint16_t rc = nameRequest(n, false)) return rc;
  std::uint16_t rc = theConnectionManager.deleteDirectory(&n.driveId, n.directory, n.name);
  return onDrive(rc == kHostNotFound ? kPathNotFound : rc, n.driveId);
}

std::uint16_t w95Rename() {
  NameRequest from;
  std::uint16_t fromRc = nameRequest(from, false);
  if (from.request == nullptr) return kBadParameter;
  PiNlString newDrive;
  PiBsString newDirectory, newName;
  std::u16string preserved = casePreservedName(getLe32(from.request, rq::Aux2));
  std::uint32_t newPath = getLe32(from.request, rq::Aux1);
  if (newPath == 0) return kPathNotFound;
  if (std::uint16_t rc =
          splitRequestPath(from.request, from.driveId, preserved, newDrive, newDirectory, newName, newPath))
    return rc;
  if (fromRc != 0) return fromRc;
  // The target is parsed on the source's resource, so the rename stays on its host.
  std::uint16_t rc =
      theConnectionManager.rename(&from.driveId, from.directory, from.name, newDirectory, newName, BSMoveFailIfExists);
  return onDrive(rc, from.driveId);
}

std::uint16_t w95CheckDirectory() {
  std::uint8_t* request = requestRecord();
  if (request == nullptr) return kBadParameter;
  if (request[rq::Flags] == kCopyPath) {
    const std::uint8_t* parsed = resolveParsedPath(getLe32(request, rq::Path));
    if (parsed == nullptr) return kBadParameter;
    std::uint32_t bytes = getLe16(parsed, 0) + 2u;
    auto* copy = static_cast<std::uint8_t*>(requestMemory(getLe32(request, rq::Aux1), bytes));
    if (copy == nullptr) return kBadParameter;
    std::memmove(copy, parsed, bytes);
    return 0;
  }
  NameRequest n;
  if (std::uint16_t rc = nameRequest(n, false)) return rc;
  std::uint32_t id = 0;
  std::uint16_t rc = theConnectionManager.openDirectory(&n.driveId, n.directory, n.name, &id);
  // The check leaves nothing behind: no object and no host working directory per call.
  if (rc == 0) {
    theConnectionManager.closeDirectory(id);
    theConnectionManager.removeHandle(id);
  }
  return onDrive(rc == kAccessDenied ? kNetworkAccessDenied : rc, n.driveId);
}

}  // namespace w95
