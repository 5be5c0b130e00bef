// Open-file ids over the core's openFileTable and the session-drive table.
#include "openfiles.h"

#include <connectionmanager.h>
#include <coretables.h>
#include <openfilehandle.h>
#include <pitrace.h>

namespace {

std::uint32_t openFileIdCounter = 1;

}  // namespace

std::uint32_t nextOpenFileId() {
  ++openFileIdCounter;
  if (openFileIdCounter == 0) {
    openFileIdCounter = 1;
  }
  return openFileIdCounter;
}

std::uint32_t allocOpenFileId(OpenFileHandle* file) {
  std::uint32_t id = nextOpenFileId();
  while (openFileTable.contains(id)) {
    id = nextOpenFileId();
  }
  openFileTable.insert(id, file);
  return id;
}

OpenFileHandle* openFileOfId(std::uint32_t id) {
  OpenFileHandle** file = openFileTable.find(id);
  return file != nullptr ? *file : nullptr;
}

std::uint32_t firstOpenFileOfDrive(const char* drive) {
  for (const auto& [id, file] : openFileTable.entries()) {
    if (file != nullptr && file->file.getDriveId() == *drive) {
      return id;
    }
  }
  return 0;
}

void releaseOpenFileId(std::uint32_t id) {
  OpenFileHandle** file = openFileTable.find(id);
  if (file == nullptr) {
    traceError(static_cast<std::int32_t>(id), TRACE_KIND_ERROR, 1);
    return;
  }
  delete *file;
  openFileTable.remove(id);
}

void setOpenFileIdCounter(std::uint32_t counter) { openFileIdCounter = counter; }

void addSessionDrive(HostSession* session, char driveId) {
  if (session == nullptr) {
    traceError(0, TRACE_KIND_ERROR, 2);
    return;
  }
  if (!sessionDriveTable.contains(session)) {
    sessionDriveTable.insert(session, SessionDriveEntry{driveId, 0});
  }
}

bool hasSessionDrive(HostSession* session) { return sessionDriveTable.contains(session); }

std::uint16_t driveOfSystem(const PiBsString& systemName, char* driveId) {
  HostSession* session = theConnectionManager.findSession(systemName);
  if (session == nullptr) {
    return CLIENT_SIGNON_REJECTED;
  }
  SessionDriveEntry* entry = sessionDriveTable.find(session);
  if (entry == nullptr) {
    return CLIENT_NOT_FOUND;
  }
  *driveId = entry->pseudoDriveId;
  return 0;
}

void releaseSessionDrive(HostSession* session, char driveId) {
  SessionDriveEntry* entry = sessionDriveTable.find(session);
  if (entry != nullptr && entry->pseudoDriveId == driveId) {
    sessionDriveTable.remove(session);
  }
}

bool removeSessionDrive(HostSession* session) { return sessionDriveTable.remove(session); }
