// closeDriveFiles, disconnectDrive and dropBrokenConnection over the core's connection manager.
#include "driveops.h"

#include "../servicestate.h"
#include "openfiles.h"

#include <blockcache.h>
#include <connectionmanager.h>
#include <openfilehandle.h>
#include <pitrace.h>

namespace {

constexpr std::uint32_t kMsgConnectionBroken = 512;

}  // namespace

std::uint16_t closeDriveFiles(const char* drive) {
  char driveId = *drive;
  if (theConnectionManager.sessionOfDrive(&driveId) == nullptr) {
    return 0;
  }
  std::uint16_t firstFailure = 0;
  for (std::uint32_t id = firstOpenFileOfDrive(drive); id != 0; id = firstOpenFileOfDrive(drive)) {
    OpenFileHandle* file = openFileOfId(id);
    std::uint16_t rc = file != nullptr ? file->close(0) : 0;
    if (rc != 0) {
      // The file is detached all the same; what it held back is reported, not answered as done.
      traceError(rc, TRACE_KIND_ERROR, 3);  // the close failure goes to the trace
      if (firstFailure == 0) {
        firstFailure = rc;
      }
    }
    releaseOpenFileId(id);
  }
  std::uint16_t rc = theConnectionManager.closeDriveObjects(&driveId);
  return firstFailure != 0 ? firstFailure : rc;
}

std::uint16_t disconnectDrive(const char* drive) {
  std::uint16_t rc = closeDriveFiles(drive);
  if (rc != 0) {
    return rc;
  }
  char driveId = *drive;
  HostSession* session = theConnectionManager.sessionOfDrive(&driveId);
  theConnectionManager.detachDrive(&driveId);
  if (session != nullptr && session->firstMappedDrive() == 0) {
    theBlockCache.dropSessionEntries(session);
    rc = theConnectionManager.deleteSession(session);
    removeSessionDrive(session);
  }
  return rc;
}

std::uint16_t dropBrokenConnection(HostSession* session) {
  if (session == nullptr) {
    return CLIENT_NOT_ATTACHED;
  }
  PiNlString connectName;
  session->getConnectName(connectName);
  if (!connectName.str().empty()) {
    ntServiceLog().LogMessage(kMsgConnectionBroken, 4537, "B", static_cast<const void*>(connectName.data()),
                              static_cast<unsigned>(connectName.str().size()));
  }
  for (char drive = session->firstMappedDrive(); drive != 0; drive = session->nextMappedDrive()) {
    closeDriveFiles(&drive);
  }
  session->allowReconnect();
  return theConnectionManager.noop(session);
}
