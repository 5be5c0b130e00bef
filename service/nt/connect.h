// Attaching a host system named by an NT name to a drive letter, or under a pseudo drive id
// when the name is a UNC name.
#pragma once

#include <cstdint>

inline constexpr unsigned char kFirstPseudoDrive = 255;  // counted down
inline constexpr unsigned char kLastPseudoDrive = 176;

// The first pseudo drive id from 255 down to 176 without a session; 176 when all are taken
// (the attach then fails as the drive is in use).
char choosePseudoDrive();

// Attaches the system of name (nameBytes of UTF-16). A UNC name already connected is left as
// it is. On success *lengthAccepted is the byte length of "\SYSTEM" for a UNC name and 0 for
// a drive name, whose tree connection record's HostHandle goes to *hostHandle (none made
// when hostHandle is null). The result is 0 or the Win32 code of the connection table.
std::uint16_t connectPath(const char16_t* name, std::uint32_t nameBytes, std::uint32_t* lengthAccepted,
                          std::uint32_t* hostHandle);
