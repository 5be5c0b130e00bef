// ntQueryInformation: the records of classes 4, 5, 9 and 18 in the data buffer, built from
// the attributes of the open file, the listing entry of an attribute handle or the host entry
// of a directory handle.
#include "ntqueryinfo.h"

#include "../namerules.h"
#include "handletarget.h"
#include "inforecords.h"

#include <connectionmanager.h>
#include <hvxbyteorder.h>
#include <openfilehandle.h>
#include <pitrace.h>
#include <rdrshare.h>

#include <algorithm>

namespace {

namespace hdr = hvx::rdr::header;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe32;
using hvx::byteorder::putLe64;

constexpr std::uint32_t kTraceQueryInformation = 0x02000111;
constexpr std::uint16_t kInvalidHandle = 6;

// FILE_ALL_INFORMATION after its basic and standard records.
constexpr std::uint32_t kAllAccessFlags = 76;
constexpr std::uint32_t kAllAlignment = 92;
constexpr std::uint32_t kAllNameLength = 96;
constexpr std::uint32_t kAllName = 100;
constexpr std::uint32_t kAllNeededExtra = 102;

// The attributes a basic or standard query is answered from.
std::uint16_t attributesOf(const HandleTarget& target, std::uint32_t infoClass, PiBsAttr* out) {
  if (target.file != nullptr) {
    return target.file->getAttributes(out);
  }
  if (target.object == nullptr) {
    return CLIENT_UNKNOWN_HANDLE;
  }
  // A directory handle has no listing: its own entry comes from the host.
  if (target.kind == HANDLE_KIND_DIRECTORY) {
    return target.object->getAttributes(out);
  }
  if (infoClass == FILE_BASIC_INFORMATION) {
    return theConnectionManager.findCurrent(target.id, out, nullptr);
  }
  return CLIENT_UNKNOWN_HANDLE;
}

// "\" + the connect name + the object's full host path, with backslashes.
PiBsString networkName(const HostObject& object) {
  PiBsString name;
  if (HostSession* session = object.getSession()) {
    PiBsString connectName;
    session->getConnectName(connectName);
    name.text = u"\\" + connectName.text;
  }
  PiBsString path;
  if (object.getWDH() != nullptr) {
    path.text = object.getWDH()->path.text;
  }
  path.text += object.getPath().text;
  path.text += object.getName().text;
  slashesToBackslashes(path);
  // A directory's working-directory path ends in a separator its name does not have.
  if (path.text.size() > 1 && path.text.back() == u'\\') {
    path.text.pop_back();
  }
  if (!name.text.empty() && !path.text.empty() && path.text.front() != u'\\') {
    name.text += u'\\';
  }
  name.text += path.text;
  return name;
}

std::uint16_t queryName(NtRequest& request, const HandleTarget& target, std::uint32_t room) {
  HostObject* object = target.hostObject();
  if (object == nullptr) {
    return kInvalidHandle;
  }
  PiBsString name = networkName(*object);
  auto nameBytes = static_cast<std::uint32_t>(2 * name.text.size());
  if (room < 4) {
    return kBufferOverflow;
  }
  putLe32(request.data, 0, nameBytes);
  if (room - 4 < nameBytes) {
    // Only the length, so the caller learns what to ask for.
    putLe32(request.packet, hdr::Information, 4);
    return kBufferOverflow;
  }
  putRecordText(request.data, 4, name.text);
  putLe32(request.packet, hdr::Information, 4 + nameBytes);
  return 0;
}

std::uint16_t queryAll(NtRequest& request, const HandleTarget& target, std::uint32_t room) {
  if (target.file == nullptr) {
    return CLIENT_UNKNOWN_HANDLE;
  }
  PiBsAttr attr;
  if (std::uint16_t rc = target.file->getAttributes(&attr)) {
    return rc;
  }
  const PiBsString& name = target.file->file.getName();
  auto nameBytes = static_cast<std::uint32_t>(2 * name.text.size());
  std::uint32_t needed = nameBytes + kAllNeededExtra;
  if (needed > kMaxDataLength) {
    return kBufferOverflow;
  }
  std::uint8_t* out = request.data;
  std::fill(out, out + needed, std::uint8_t{0});
  std::uint32_t bytes = 0;
  buildInfoRecord(attr, out, kBasicInformationLength, FILE_BASIC_INFORMATION, &bytes, name);
  buildStandardInfo(attr, out + kBasicInformationLength);
  putLe32(out, kAllAccessFlags, target.file->file.accessMode);
  putLe32(out, kAllAlignment, 1);
  putLe32(out, kAllNameLength, nameBytes);
  putRecordText(out, kAllName, name.text);
  if (room < needed) {
    putLe32(request.packet, hdr::Information, room);
    return kBufferOverflow;
  }
  putLe32(request.packet, hdr::Information, needed);
  return 0;
}

std::uint16_t queryByClass(NtRequest& request, const HandleTarget& target, std::uint32_t infoClass,
                           std::uint32_t room) {
  switch (infoClass) {
    case FILE_BASIC_INFORMATION:
    case FILE_STANDARD_INFORMATION: {
      PiBsAttr attr;
      if (std::uint16_t rc = attributesOf(target, infoClass, &attr)) {
        return rc;
      }
      if (infoClass == FILE_BASIC_INFORMATION) {
        std::uint32_t bytes = 0;
        std::uint16_t rc = buildInfoRecord(attr, request.data, kBasicInformationLength, infoClass, &bytes, attr.name);
        putLe32(request.packet, hdr::Information, rc == 0 ? kBasicInformationLength : 0);
        return rc;
      }
      buildStandardInfo(attr, request.data);
      putLe32(request.packet, hdr::Information, kStandardInformationLength);
      return 0;
    }
    case FILE_NAME_INFORMATION: return queryName(request, target, room);
    case FILE_ALL_INFORMATION: return queryAll(request, target, room);
    default: return kNotServed;
  }
}

}  // namespace

std::uint16_t ntQueryInformation(NtRequest& request) {
  TraceScope trace(kTraceQueryInformation);
  putLe32(request.packet, hdr::Information, 0);
  HandleTarget target = findHandleTarget(request);
  if (!target.listed) {
    return trace.result(kInvalidHandle);
  }
  // Records go to the data buffer: never more than it holds, whatever Length says.
  std::uint32_t room = std::min(getLe32(request.packet, kQueryLength), kMaxDataLength);
  std::uint32_t infoClass = getLe32(request.packet, kQueryClass);
  trace.data(1, static_cast<std::int32_t>(infoClass));
  return trace.result(queryByClass(request, target, infoClass, room));
}
