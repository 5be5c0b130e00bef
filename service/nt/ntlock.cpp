// ntLockControl: a lock or a single unlock of a range of the handle's open file; unlock-all
// is not served.
#include "ntlock.h"

#include "driveops.h"
#include "handletarget.h"

#include <hvxbyteorder.h>
#include <openfilehandle.h>
#include <pitrace.h>
#include <rdrshare.h>

namespace {

namespace hdr = hvx::rdr::header;
namespace lock = hvx::rdr::lock;
using hvx::byteorder::getLe32;
using hvx::byteorder::getLe64;
using hvx::byteorder::putLe32;

constexpr std::uint32_t kTraceLock = 0x0200010A;

std::uint16_t lockOrUnlock(const NtRequest& request, const TraceScope& trace, OpenFileHandle* file,
                           std::uint32_t* information) {
  std::uint8_t minor = request.packet[hdr::MinorFunction];
  if (minor != IRP_MN_LOCK && minor != IRP_MN_UNLOCK_SINGLE) {
    trace.error(1);
    return kNotServed;
  }
  if (getLe32(request.packet, lock::Key) != 0) {
    trace.error(2);  // keys are not carried to the host
  }
  std::uint64_t offset = getLe64(request.packet, lock::ByteOffset);
  std::uint64_t length = getLe64(request.packet, lock::Length);
  if (!fitsHostOffsets(offset, length)) {
    return kBeyondHostOffsets;
  }
  auto at = static_cast<std::uint32_t>(offset);
  auto bytes = static_cast<std::uint32_t>(length);
  std::uint16_t rc;
  if (minor == IRP_MN_LOCK) {
    std::uint16_t type = (request.packet[hdr::Flags] & SL_EXCLUSIVE_LOCK) != 0 ? BSLockExclusive : BSLockShared;
    std::uint32_t value = 0;
    rc = file->file.lockBytes(0, at, bytes, &value, type, 0);
  } else {
    rc = file->file.unlockBytes(0, at, bytes);
  }
  if (rc == 0) {
    *information = bytes;
  }
  return rc;
}

}  // namespace

std::uint16_t ntLockControl(NtRequest& request) {
  TraceScope trace(kTraceLock);
  putLe32(request.packet, hdr::Information, 0);
  HandleTarget target = findHandleTarget(request);
  if (target.kind != HANDLE_KIND_FILE || target.file == nullptr) {
    return trace.result(CLIENT_UNKNOWN_HANDLE);
  }
  std::uint32_t information = 0;
  std::uint16_t rc = lockOrUnlock(request, trace, target.file, &information);
  putLe32(request.packet, hdr::Information, information);
  if (rc == CLIENT_COMM_FAILURE) {
    dropBrokenConnection(target.file->file.getSession());
  }
  return trace.result(rc);
}
