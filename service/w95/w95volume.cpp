// The volume queries of request 19 through the connection manager.
#include "w95volume.h"

#include "findrecords.h"
#include "w95driveops.h"
#include "w95search.h"
#include "w95state.h"
#include "w95tables.h"

#include <connectionmanager.h>
#include <hvxbyteorder.h>
#include <ifsreq.h>

#include <algorithm>
#include <cstring>

namespace w95 {
namespace {

namespace rq = hvx::vxd::ifsRequest;
using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;

constexpr std::uint16_t kResourceInformation = 8;
constexpr std::uint16_t kVolumeLabel = 7;
constexpr std::uint16_t kDiskSpace = 4;
constexpr std::uint16_t kGeneralFailure = 31;
constexpr std::uint32_t kBigUnit = 0x8000;
constexpr std::uint32_t kMaxCount = 0xFFFF;

std::uint16_t resourceInformation(std::uint8_t* request) {
  if (getLe16(request, rq::Options) == 2) {
    putLe32(request, rq::Count, 0x800000FF);
    putLe16(request, rq::Options, 0x4002);
    putLe32(request, rq::Position, 2048);
    return 0;
  }
  std::uint8_t driveId = request[rq::Resource];
  const std::vector<std::uint8_t>* stored = findDriveRecord(driveId);
  if (stored != nullptr && getLe32(request, rq::Path) != 0) {
    auto* out = requestMemory(getLe32(request, rq::Path), static_cast<std::uint32_t>(stored->size()));
    if (out == nullptr) return kBadParameter;
    std::memcpy(out, stored->data(), stored->size());
  }
  if (getLe16(request, rq::Options) == 1) {
    char id = static_cast<char>(driveId);
    request[rq::Flags] = 1;
    putLe16(request, rq::Options, theConnectionManager.sessionOfDrive(&id) != nullptr ? 0 : 2);
  }
  return 0;
}

std::uint16_t volumeLabelEntry(std::uint8_t* request) {
  auto* entry = requestMemory(getLe32(request, rq::Data), searchEntry::Length);
  if (entry == nullptr) return kBadParameter;
  char driveId = static_cast<char>(request[rq::Resource]);
  PiBsString connectName;
  std::uint16_t rc = theConnectionManager.getConnectName(&driveId, connectName);
  std::memset(entry + searchEntry::Attributes, 0, searchEntry::Length - searchEntry::Attributes);
  entry[searchEntry::Attributes] = 8;
  std::string label = toOemText(volumeLabel(connectName.text));
  std::memcpy(entry + searchEntry::Name, label.data(), std::min<std::size_t>(label.size(), 12));
  putLe32(request, rq::Aux2, 0);
  return rc;
}

std::uint16_t diskSpace(std::uint8_t* request) {
  char drive[3] = {static_cast<char>(request[rq::Resource]), ':', 0};
  std::uint32_t unit = 0, total = 0, free = 0;
  std::uint16_t rc = theConnectionManager.querySpace(drive, &unit, &total, &free);
  if (rc == CLIENT_COMM_FAILURE) dropBrokenConnection(theConnectionManager.sessionOfDrive(drive));
  if (rc != 0) return rc;
  DiskSpaceAnswer answer{};
  if (std::uint16_t failed = diskSpaceAnswer(unit, total, free, &answer)) return failed;
  putLe16(request, rq::Options, 1);
  putLe32(request, rq::Data, 0);
  putLe32(request, rq::Count, answer.length);
  putLe32(request, rq::Position, answer.position);
  putLe32(request, rq::Aux2, answer.aux2);
  return 0;
}

}  // namespace

std::uint16_t diskSpaceAnswer(std::uint32_t unit, std::uint32_t total, std::uint32_t free, DiskSpaceAnswer* out) {
  if (unit == 0) return kGeneralFailure;
  // One unit for both counts, picked from the total: the host's own unit while the total fits
  // in 32 KB units' terms, else 32 KB (a unit above 32 KB always counts in 32 KB units).
  bool big = unit > kBigUnit || std::uint64_t{total} * unit > 0x7FFF;
  auto count = [&](std::uint32_t n) -> std::uint32_t {
    if (0x7FFFFFFFu / unit < n) return kMaxCount;
    if (!big) return n;
    std::uint64_t bytes = std::uint64_t{n} * unit;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes / kBigUnit, kMaxCount));
  };
  out->length = big ? kBigUnit : unit;
  out->position = count(total);
  out->aux2 = count(free);
  return 0;
}

std::uint16_t w95VolumeQuery() {
  std::uint8_t* request = requestRecord();
  std::uint16_t which = 0;
  if (request == nullptr || packetParameter(0, &which) != 0) return kBadParameter;
  switch (which) {
    case kResourceInformation: return resourceInformation(request);
    case kVolumeLabel: return volumeLabelEntry(request);
    case kDiskSpace: return diskSpace(request);
    default: return kBadParameter;
  }
}

}  // namespace w95
