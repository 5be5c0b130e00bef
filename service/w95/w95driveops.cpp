// closeDriveFiles, disconnectDrive and dropBrokenConnection with the Windows 95 id tables.
#include "w95driveops.h"

#include "../nt/openfiles.h"
#include "w95state.h"
#include "w95tables.h"

#include <blockcache.h>
#include <connectionmanager.h>
#include <coretables.h>
#include <openfilehandle.h>
#include <pitrace.h>

namespace w95 {
namespace {

constexpr std::uint32_t kMsgConnectionBroken = 512;

// A closed handle goes with every id that names it (a compatibility-mode file has two).
void forgetClosedFile(OpenFileHandle* file) {
  openFileTable.removeIf([&](const auto& entry) { return entry.second == file; });
  delete file;
}

}  // namespace

std::uint16_t closeDriveFiles(const char* drive) {
  char driveId = *drive;
  if (theConnectionManager.sessionOfDrive(&driveId) == nullptr) return 0;
  std::uint16_t firstFailure = 0;
  for (std::uint32_t id = firstOpenFileOfDrive(drive); id != 0; id = firstOpenFileOfDrive(drive)) {
    OpenFileHandle* file = openFileOfId(id);
    std::uint16_t rc = file->close(0);
    if (rc != 0) {
      traceError(rc, TRACE_KIND_ERROR, 1);
      if (firstFailure == 0) firstFailure = rc;
    }
    forgetClosedFile(file);
  }
  std::uint16_t rc = theConnectionManager.closeDriveObjects(&driveId);
  return firstFailure != 0 ? firstFailure : rc;
}

std::uint16_t disconnectDrive(const char* drive) {
  std::uint16_t rc = closeDriveFiles(drive);
  if (rc != 0) return rc;
  char driveId = *drive;
  HostSession* session = theConnectionManager.sessionOfDrive(&driveId);
  theConnectionManager.detachDrive(&driveId);
  if (session != nullptr && session->firstMappedDrive() == 0) {
    theBlockCache.dropSessionEntries(session);
    w95::removeSessionDrive(session);
    rc = theConnectionManager.deleteSession(session);
  }
  return rc;
}

std::uint16_t dropBrokenConnection(HostSession* session) {
  if (session == nullptr) return CLIENT_NOT_ATTACHED;
  PiNlString connectName;
  session->getConnectName(connectName);
  if (!connectName.str().empty()) {
    w95ServiceLog().LogMessage(kMsgConnectionBroken, 7854, "B", static_cast<const void*>(connectName.data()),
                               static_cast<unsigned>(connectName.str().size()));
  }
  for (char drive = session->firstMappedDrive(); drive != 0; drive = session->nextMappedDrive()) {
    closeDriveFiles(&drive);
  }
  session->allowReconnect();
  return theConnectionManager.noop(session);
}

}  // namespace w95
