// Drive operations of the Windows 95 service: closing a drive's files, disconnecting a drive,
// and dropping a session whose line broke.
#pragma once

#include <cstdint>

class HostSession;

namespace w95 {

// Closes every open file of the drive (each handle once, however many ids name it) and then
// its other objects; every file goes even when one fails, the first failure is answered.
std::uint16_t closeDriveFiles(const char* drive);
std::uint16_t disconnectDrive(const char* drive);
// Logs message 512, closes the files of every drive of the session and makes it reconnect.
std::uint16_t dropBrokenConnection(HostSession* session);

}  // namespace w95
