// The NT service's open-file ids and its table of sessions connected by name.
#pragma once

#include <cstdint>

class HostSession;
class OpenFileHandle;
class PiBsString;

// The service's id counter: +1, 0xFFFFFFFF followed by 1 (the Windows 95 ids draw from it too).
std::uint32_t nextOpenFileId();
// The next free id (never 0; 0xFFFFFFFF is followed by 1), entered in openFileTable.
std::uint32_t allocOpenFileId(OpenFileHandle* file);
OpenFileHandle* openFileOfId(std::uint32_t id);
// The first id in table order whose file belongs to that drive; 0 when none.
std::uint32_t firstOpenFileOfDrive(const char* drive);
// Destroys the open file and removes its id; an unknown id changes nothing.
void releaseOpenFileId(std::uint32_t id);
// Sets the counter the next id is counted from (tests of the wrap).
void setOpenFileIdCounter(std::uint32_t counter);

void addSessionDrive(HostSession* session, char driveId);
bool hasSessionDrive(HostSession* session);
// CLIENT_SIGNON_REJECTED without a session of that name, CLIENT_NOT_FOUND when it is not in the
// table, else 0 with its drive id.
std::uint16_t driveOfSystem(const PiBsString& systemName, char* driveId);
void releaseSessionDrive(HostSession* session, char driveId);
bool removeSessionDrive(HostSession* session);
