// Drive operations of the NT service: closing a drive's files, disconnecting a drive, and
// dropping a session whose line broke.
#pragma once

#include <cstdint>

class HostSession;

// Closes every open file of the drive and then its other objects. Every file is closed and
// detached even when one fails; the first failure is answered (logged), never success.
std::uint16_t closeDriveFiles(const char* drive);
std::uint16_t disconnectDrive(const char* drive);
// Closes the files of every drive of the session and makes it reconnect.
std::uint16_t dropBrokenConnection(HostSession* session);
