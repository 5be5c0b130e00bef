// Host paths of the Windows 95 service: from the IFS Manager's parsed paths, split into drive,
// directory and name with the object-library naming rule, and the paths of connect requests.
#pragma once

#include <pibsstr.h>
#include <pinlstr.h>

#include <cstdint>

class ConnectionManager;

namespace w95 {

inline constexpr std::uint16_t kBadPath = 3;  // DOS "path not found"

// A parsed path: u16 total length in bytes (the two header words and every element), u16 prefix
// length, then elements of a u16 length (counting itself) and UTF-16 characters, ended by a 0
// length word at the total. The bytes of one at a 32-bit address, resolved and bounds-checked:
// null when the address or its lengths leave the arena.
const std::uint8_t* resolveParsedPath(std::uint32_t address);

// The host path of a parsed path ("/" before every element; "/" for none), drive-based when
// driveId is given. kBadPath for lengths that do not add up or an element that holds a "/" or a
// NUL; out is then left alone. (An empty element is kept: a name path starts with one.)
std::uint16_t toHostPath(const std::uint8_t* parsedPath, const char* driveId, PiBsString& out,
                         std::uint16_t* elementCount);

// drive := "X:", directory := the drive's mapped path (unless noMappedPath) or the directory of
// the path with the object-library rule, name := the last component ("." when empty), replaced by
// casePreservedName when that is exactly as long. CLIENT_NOT_ATTACHED when the drive has no
// session (directory untouched).
std::uint16_t splitHostPath(PiBsString fullPath, PiNlString& drive, PiBsString& directory, PiBsString& name,
                            ConnectionManager* manager, const char16_t* casePreservedName, std::uint16_t noMappedPath);

// The first two characters dropped, system := the text before the first "/", hostPath := the
// text from that "/" on with every "\" turned into "/" when kind is 2, else "/"; both empty
// without a "/".
std::uint16_t splitConnectPath(PiBsString path, PiBsString& system, PiBsString& hostPath, std::uint16_t kind);

}  // namespace w95
