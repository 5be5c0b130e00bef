// ntQueryVolume: the volume label is the connect name of the handle's session, the sizes come
// from the host's space query of its drive, and the device is a remote disk.
#include "ntvolume.h"

#include "handletarget.h"
#include "inforecords.h"

#include <connectionmanager.h>
#include <hvxbyteorder.h>
#include <pitrace.h>
#include <rdrshare.h>

#include <algorithm>

namespace {

namespace hdr = hvx::rdr::header;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe32;
using hvx::byteorder::putLe64;

constexpr std::uint32_t kTraceQueryVolume = 0x02000112;
constexpr const char16_t* kDefaultLabel = u"MX/770";
// FILE_FS_VOLUME_INFORMATION.
constexpr std::uint32_t kVolumeSerial = 8;
constexpr std::uint32_t kVolumeLabelLength = 12;
constexpr std::uint32_t kVolumeLabel = 18;
constexpr std::uint32_t kVolumeNeededExtra = 22;
constexpr std::uint32_t kSizeLength = 24;
constexpr std::uint32_t FILE_DEVICE_DISK = 7;
constexpr std::uint32_t FILE_REMOTE_DEVICE = 0x10;

std::uint16_t queryVolumeLabel(NtRequest& request, const HandleTarget& target, std::uint32_t room) {
  PiBsString label(kDefaultLabel);
  if (HostSession* session = target.session()) {
    session->getConnectName(label);
  }
  auto labelBytes = static_cast<std::uint32_t>(2 * label.text.size());
  std::uint32_t needed = labelBytes + kVolumeNeededExtra;
  if (needed > kMaxDataLength) {
    return kBufferOverflow;
  }
  std::uint8_t* out = request.data;
  std::fill(out, out + needed, std::uint8_t{0});
  putLe32(out, kVolumeSerial, kVolumeSerialNumber);
  putLe32(out, kVolumeLabelLength, labelBytes);
  putRecordText(out, kVolumeLabel, label.text);
  putLe32(request.packet, hdr::Information, std::min(room, needed));
  return room < needed ? kBufferOverflow : 0;
}

std::uint16_t querySize(NtRequest& request, const HandleTarget& target) {
  std::uint32_t unitSize = 0;
  std::uint32_t total = 0;
  std::uint32_t free = 0;
  std::uint16_t rc = CLIENT_UNKNOWN_HANDLE;
  if (HostObject* object = target.hostObject()) {
    char driveId = object->getDriveId();
    rc = theConnectionManager.querySpace(&driveId, &unitSize, &total, &free);
  }
  std::uint8_t* out = request.data;
  if (rc != 0) {
    unitSize = total = free = 0;
  }
  putLe64(out, 0, total);
  putLe64(out, 8, free);
  putLe32(out, 16, rc == 0 ? 1 : 0);
  putLe32(out, 20, unitSize);
  putLe32(request.packet, hdr::Information, kSizeLength);
  return rc;
}

}  // namespace

std::uint16_t ntQueryVolume(NtRequest& request) {
  TraceScope trace(kTraceQueryVolume);
  putLe32(request.packet, hdr::Information, 0);
  HandleTarget target = findHandleTarget(request);
  std::uint32_t room = std::min(getLe32(request.packet, kQueryLength), kMaxDataLength);
  switch (getLe32(request.packet, kQueryClass)) {
    case FILE_FS_VOLUME_INFORMATION: return trace.result(queryVolumeLabel(request, target, room));
    case FILE_FS_SIZE_INFORMATION: return trace.result(querySize(request, target));
    case FILE_FS_DEVICE_INFORMATION:
      putLe32(request.data, 0, FILE_DEVICE_DISK);
      putLe32(request.data, 4, FILE_REMOTE_DEVICE);
      putLe32(request.packet, hdr::Information, 8);
      return trace.result(0);
    default: return trace.result(kNotServed);
  }
}
