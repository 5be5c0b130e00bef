// Windows 95 requests on names: delete, attributes, make and remove directory, rename and the
// directory check; and the split of a request's parsed path that every handler shares.
#pragma once

#include <pibsstr.h>
#include <pinlstr.h>

#include <cstdint>
#include <string>

namespace w95 {

// The UTF-16 name at a record's 32-bit address (at most 259 characters, ended by a 0); empty
// for address 0 or one that leaves the arena.
std::u16string casePreservedName(std::uint32_t address);
// The parsed path at the record's Path (or at address when given) as drive, directory and name
// of the drive id, with the case-preserved name when not empty.
std::uint16_t splitRequestPath(const std::uint8_t* request, char driveId, const std::u16string& preserved,
                               PiNlString& drive, PiBsString& directory, PiBsString& name, std::uint32_t address = 0);

// The request's aux2 := the DOS date (high word) and time (low word) of a host time, no zone.
void putDosTime(std::uint8_t* request, const std::uint32_t* seconds);
// The host time of the request's aux2 (date and time as above); 87 for a month outside 1-12.
std::uint16_t hostTimeOfAux2(const std::uint8_t* request, std::uint32_t* seconds);

std::uint16_t w95Delete();           // 6
std::uint16_t w95FileAttributes();   // 8
std::uint16_t w95MakeDirectory();    // 22
std::uint16_t w95RemoveDirectory();  // 31
std::uint16_t w95Rename();           // 23
std::uint16_t w95CheckDirectory();   // 1

}  // namespace w95
