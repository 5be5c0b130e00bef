// ntFlush: OpenFileHandle::commit on the handle's open file.
#include "ntflush.h"

#include "driveops.h"
#include "handletarget.h"

#include <hvxbyteorder.h>
#include <openfilehandle.h>
#include <pitrace.h>
#include <rdrshare.h>

namespace {

constexpr std::uint32_t kTraceFlush = 0x0200010F;

}  // namespace

std::uint16_t ntFlush(NtRequest& request) {
  TraceScope trace(kTraceFlush);
  hvx::byteorder::putLe32(request.packet, hvx::rdr::header::Information, 0);
  HandleTarget target = findHandleTarget(request);
  if (target.kind != HANDLE_KIND_FILE || target.file == nullptr) {
    return trace.result(CLIENT_UNKNOWN_HANDLE);
  }
  std::uint16_t rc = target.file->commit();
  if (rc == CLIENT_COMM_FAILURE) {
    dropBrokenConnection(target.file->file.getSession());
  }
  return trace.result(rc);
}
