// The Windows 95 service's own tables: open-file ids with the parity of compatibility-mode
// opens, the drives' parsed paths, search ids, and the connect entries of sessions.
#pragma once

#include <coretables.h>
#include <pibsstr.h>

#include <cstdint>
#include <memory>
#include <vector>

class HostSession;
class OpenFileHandle;

namespace w95 {

// What a Windows 95 directory search keeps between requests.
struct W95SearchState {
  std::uint32_t hostSearchId = 0;
  std::uint16_t searchAttributes = 0;
  std::uint32_t flags = 0;
  std::u16string searchPath;
  std::uint32_t resumeIndex = 0;
  PiBsString lastName;
};

// What a connection by name keeps for the requests that reuse it.
struct W95ConnectEntry {
  std::uint32_t resource = 0;
  std::uint32_t fileHandle = 0;
  std::uint16_t useCount = 0;
};

inline constexpr std::uint16_t kSearchIdInUse = 113;  // DOS "no more search handles"

// ---- open-file ids ----
enum W95FileIdKind : std::uint32_t {
  W95_FILE_ID_READER = 0,  // compatibility-mode reader: an even id
  W95_FILE_ID_WRITER = 1,  // compatibility-mode writer: an odd id
  W95_FILE_ID_ANY = 2,
};
// The next id of the service's counter with the kind's parity that no open file holds.
std::uint32_t allocW95FileId(OpenFileHandle* file, std::uint32_t kind);
// Removes the id; the handle is destroyed once both its compatibility-mode counts are 0 and no
// other id names it. An unknown id does nothing.
void releaseW95FileId(std::uint32_t id);

// ---- drive records: a copy of a length-prefixed record (u16 n, then n bytes) per drive ----
// record: n + 2 readable bytes, as resolveParsedPath gives a parsed path. Replaces an earlier copy.
void storeDriveRecord(std::uint8_t driveId, const std::uint8_t* record);
const std::vector<std::uint8_t>* findDriveRecord(std::uint8_t driveId);
void removeDriveRecord(std::uint8_t driveId);

// ---- search ids: 1 to 0xFFFF without 7 ----
// Enters the state under the next free id (the table owns it from then on); kSearchIdInUse,
// with the state left to the caller, when every id is taken.
std::uint16_t allocSearchId(std::unique_ptr<W95SearchState>& state, std::uint32_t* id);
W95SearchState* searchOfId(std::uint32_t id);
void releaseSearchId(std::uint32_t id);
// Where the counter stands (tests of the sequence and its wrap).
void setSearchIdCounter(std::uint32_t counter);
std::size_t searchCount();

// ---- connect entries of sessions ----
// request: the IfsRequest record (its resource at +0x1C and fileHandle at +0x20).
void addConnectEntry(HostSession* session, const std::uint8_t* request);
bool hasSessionDrive(HostSession* session);
void restoreConnectEntry(HostSession* session, std::uint8_t* request);
void releaseConnectEntry(HostSession* session, const std::uint8_t* request);
bool removeSessionDrive(HostSession* session);
const W95ConnectEntry* connectEntryOf(HostSession* session);

// 1 when the drive has no open file and no search handle, else 0.
std::uint16_t isDriveIdle(const char* drive);

}  // namespace w95
