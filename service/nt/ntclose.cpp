// ntClose and deleteTreeConnection: a file closed and its id released, a tree connection's
// drive disconnected, a directory or attribute handle (and its listing) removed from the
// connection manager, then the handle record freed.
#include "ntclose.h"

#include "driveops.h"
#include "handlerecords.h"
#include "handletarget.h"
#include "ntdirectory.h"
#include "openfiles.h"

#include <connectionmanager.h>
#include <openfilehandle.h>
#include <pitrace.h>

namespace {

constexpr std::uint32_t kTraceClose = 0x0200010B;
constexpr std::uint32_t kTraceDeleteTree = 0x02000106;

std::uint16_t closeFile(const HandleTarget& target) {
  if (target.file == nullptr) {
    return 0;
  }
  HostSession* session = target.file->file.getSession();
  std::uint16_t rc = target.file->close(0);
  releaseOpenFileId(target.id);
  if (rc == CLIENT_COMM_FAILURE) {
    dropBrokenConnection(session);
  }
  return rc;
}

std::uint16_t closeObject(const HandleTarget& target) {
  std::uint16_t rc = theConnectionManager.closeDirectory(target.id);
  theConnectionManager.removeHandle(target.id);
  HandleObject* object = nullptr;
  if (getHandleObject(target.hostHandle, &object)) {
    if (auto* state = dynamic_cast<SearchState*>(object); state != nullptr && state->searchId != 0) {
      theConnectionManager.findClose(state->searchId);
      theConnectionManager.removeHandle(state->searchId);
      state->searchId = 0;
    }
  }
  return rc;
}

}  // namespace

std::uint16_t ntClose(NtRequest& request) {
  TraceScope trace(kTraceClose);
  HandleTarget target = findHandleTarget(request);
  if (!target.listed) {
    return trace.result(CLIENT_UNKNOWN_HANDLE);
  }
  std::uint16_t rc = 0;
  switch (target.kind) {
    case HANDLE_KIND_FILE: rc = closeFile(target); break;
    case HANDLE_KIND_TREE_CONNECTION: rc = deleteTreeConnection(static_cast<char>(target.id & 0xFF)); break;
    case HANDLE_KIND_ATTRIBUTES:
    case HANDLE_KIND_DIRECTORY: rc = closeObject(target); break;
    default: trace.error(1); break;
  }
  freeHandleRecord(target.hostHandle);
  return trace.result(rc);
}

std::uint16_t deleteTreeConnection(char driveId) {
  TraceScope trace(kTraceDeleteTree);
  HostSession* session = theConnectionManager.sessionOfDrive(&driveId);
  if (session == nullptr) {
    trace.error(1);
    return trace.result(0);
  }
  releaseSessionDrive(session, driveId);
  return trace.result(disconnectDrive(&driveId));
}
