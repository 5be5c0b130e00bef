// ntRead and ntWrite: the open file of the handle, the caller's buffer behind DataAddress and
// the transfer at its 64-bit offset; a write keeps the file's cached size current.
#include "ntreadwrite.h"

#include "driveops.h"
#include "handletarget.h"

#include <hvxbyteorder.h>
#include <openfilehandle.h>
#include <pitrace.h>
#include <rdrshare.h>

namespace {

namespace hdr = hvx::rdr::header;
namespace transfer = hvx::rdr::transfer;
using hvx::byteorder::getLe32;
using hvx::byteorder::getLe64;
using hvx::byteorder::putLe32;

constexpr std::uint32_t kTraceRead = 0x02000113;
constexpr std::uint32_t kTraceWrite = 0x02000115;
constexpr std::uint16_t kGeneralFailure = 31;
constexpr int kCacheMode = 2;

struct Transfer {
  OpenFileHandle* file = nullptr;
  std::uint8_t* buffer = nullptr;
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
};

// The open file and the caller's buffer: 0, or the result to answer.
std::uint16_t readTransfer(const NtRequest& request, const TraceScope& trace, Transfer& t) {
  HandleTarget target = findHandleTarget(request);
  if (target.kind != HANDLE_KIND_FILE || target.file == nullptr) {
    return CLIENT_UNKNOWN_HANDLE;
  }
  t.file = target.file;
  t.length = getLe32(request.packet, transfer::Length);
  t.offset = getLe64(request.packet, transfer::ByteOffset);
  if (getLe32(request.packet, hdr::DataAddress) == 0) {
    return kGeneralFailure;
  }
  t.buffer = requestData(request, t.length);
  if (t.buffer == nullptr) {
    // The caller's Length reaches past the buffer the driver handed over.
    trace.error(1);
    return kGeneralFailure;
  }
  return 0;
}

std::uint16_t afterCore(const Transfer& t, std::uint16_t rc) {
  if (rc == CLIENT_COMM_FAILURE) {
    dropBrokenConnection(t.file->file.getSession());
  }
  return rc;
}

}  // namespace

std::uint16_t ntRead(NtRequest& request) {
  TraceScope trace(kTraceRead);
  putLe32(request.packet, hdr::Information, 0);
  Transfer t;
  if (std::uint16_t rc = readTransfer(request, trace, t)) {
    return trace.result(rc);
  }
  // No file reaches past the host's 32-bit offsets: a read from there is past its end, and one
  // that crosses the limit ends there.
  if (t.offset >= 0xFFFFFFFFu) {
    return trace.result(CLIENT_END_OF_FILE);
  }
  std::uint32_t offset = static_cast<std::uint32_t>(t.offset);
  std::uint32_t length = fitsHostOffsets(t.offset, t.length) ? t.length : 0xFFFFFFFFu - offset;
  std::uint32_t bytes = 0;
  std::uint16_t rc = afterCore(t, t.file->read(t.buffer, 0, offset, length, kCacheMode, 0, &bytes));
  if (rc == 0) {
    putLe32(request.packet, hdr::Information, bytes);
  }
  return trace.result(rc);
}

std::uint16_t ntWrite(NtRequest& request) {
  TraceScope trace(kTraceWrite);
  Transfer t;
  std::uint16_t rc = readTransfer(request, trace, t);
  if (rc == 0 && !fitsHostOffsets(t.offset, t.length)) {
    rc = kBeyondHostOffsets;
  }
  if (rc == 0) {
    std::uint32_t offset = static_cast<std::uint32_t>(t.offset);
    rc = t.file->write(t.buffer, 0, offset, t.length, kCacheMode, 0);
    PiBsAttr* attr = rc == 0 ? t.file->file.getAttr() : nullptr;
    if (attr != nullptr && offset + t.length > attr->size) {
      attr->size = offset + t.length;
    }
    // A broken line closes the drive's files, this one too: nothing may touch it after this.
    rc = afterCore(t, rc);
  }
  if (rc != 0) {
    putLe32(request.packet, hdr::Information, 0);
  }
  return trace.result(rc);
}
