// The Windows 95 tables: open-file ids over the core's openFileTable, drive records, search ids
// and the connect entries of sessions connected by name.
#include "w95tables.h"

#include "../nt/openfiles.h"

#include <connectionmanager.h>
#include <hvxbyteorder.h>
#include <openfilehandle.h>
#include <pitrace.h>

#include <map>

namespace w95 {
namespace {

using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe32;

constexpr std::uint32_t kResource = 0x1C;
constexpr std::uint32_t kFileHandle = 0x20;
constexpr std::uint32_t kSkippedSearchId = 7;
constexpr std::uint32_t kLastSearchId = 0xFFFF;

CoreTable<std::uint8_t, std::vector<std::uint8_t>> w95DriveRecordTable;
// Keyed for lookups in a full id range; the order of searches is kept by the DOS-search list.
std::map<std::uint32_t, std::unique_ptr<W95SearchState>> w95SearchTable;
CoreTable<HostSession*, W95ConnectEntry> sessionDriveTable;
std::uint32_t searchIdCounter = 0;

bool fitsKind(std::uint32_t id, std::uint32_t kind) {
  if (kind == W95_FILE_ID_WRITER) return id % 2 == 1;
  if (kind == W95_FILE_ID_READER) return id % 2 == 0;
  return true;
}

std::uint32_t nextSearchId() {
  ++searchIdCounter;
  if (searchIdCounter == kSkippedSearchId) ++searchIdCounter;
  if (searchIdCounter > kLastSearchId) searchIdCounter = 1;
  return searchIdCounter;
}

}  // namespace

std::uint32_t allocW95FileId(OpenFileHandle* file, std::uint32_t kind) {
  std::uint32_t id = nextOpenFileId();
  while (!fitsKind(id, kind) || openFileTable.contains(id)) id = nextOpenFileId();
  openFileTable.insert(id, file);
  return id;
}

void releaseW95FileId(std::uint32_t id) {
  OpenFileHandle* file = openFileOfId(id);
  if (file == nullptr) return;
  openFileTable.remove(id);
  bool otherId = false;
  for (const auto& entry : openFileTable.entries()) otherId = otherId || entry.second == file;
  // Two ids may name one compatibility-mode handle: it goes with its last id only.
  if (file->openCount0 == 0 && file->openCount1 == 0 && !otherId) delete file;
}

void storeDriveRecord(std::uint8_t driveId, const std::uint8_t* record) {
  std::uint32_t n = getLe16(record, 0);
  w95DriveRecordTable.insert(driveId, std::vector<std::uint8_t>(record, record + n + 2));
}

const std::vector<std::uint8_t>* findDriveRecord(std::uint8_t driveId) { return w95DriveRecordTable.find(driveId); }

void removeDriveRecord(std::uint8_t driveId) { w95DriveRecordTable.remove(driveId); }

std::uint16_t allocSearchId(std::unique_ptr<W95SearchState>& state, std::uint32_t* id) {
  for (std::uint32_t tries = 0; tries < kLastSearchId; ++tries) {
    std::uint32_t candidate = nextSearchId();
    if (w95SearchTable.count(candidate) == 0) {
      w95SearchTable.emplace(candidate, std::move(state));
      *id = candidate;
      return 0;
    }
  }
  // Every id names a live search: none is handed out twice.
  traceError(static_cast<std::int32_t>(w95SearchTable.size()), TRACE_KIND_ERROR, 1);
  *id = 0;
  return kSearchIdInUse;
}

W95SearchState* searchOfId(std::uint32_t id) {
  auto it = w95SearchTable.find(id);
  return it != w95SearchTable.end() ? it->second.get() : nullptr;
}

void releaseSearchId(std::uint32_t id) { w95SearchTable.erase(id); }

void setSearchIdCounter(std::uint32_t counter) { searchIdCounter = counter; }

std::size_t searchCount() { return w95SearchTable.size(); }

void addConnectEntry(HostSession* session, const std::uint8_t* request) {
  if (session == nullptr) return;
  if (W95ConnectEntry* entry = sessionDriveTable.find(session)) {
    ++entry->useCount;
    return;
  }
  sessionDriveTable.insert(session, W95ConnectEntry{getLe32(request, kResource), getLe32(request, kFileHandle), 1});
}

bool hasSessionDrive(HostSession* session) { return sessionDriveTable.contains(session); }

void restoreConnectEntry(HostSession* session, std::uint8_t* request) {
  if (const W95ConnectEntry* entry = sessionDriveTable.find(session)) {
    putLe32(request, kResource, entry->resource);
    putLe32(request, kFileHandle, entry->fileHandle);
  }
}

void releaseConnectEntry(HostSession* session, const std::uint8_t* request) {
  W95ConnectEntry* entry = sessionDriveTable.find(session);
  if (entry != nullptr && entry->resource == getLe32(request, kResource)) {
    // Shared by several connects: the entry goes with its last user only.
    if (--entry->useCount == 0) sessionDriveTable.remove(session);
  }
}

bool removeSessionDrive(HostSession* session) { return sessionDriveTable.remove(session); }

const W95ConnectEntry* connectEntryOf(HostSession* session) { return sessionDriveTable.find(session); }

std::uint16_t isDriveIdle(const char* drive) {
  return firstOpenFileOfDrive(drive) == 0 && theConnectionManager.findDriveSearch(drive) == 0 ? 1 : 0;
}

}  // namespace w95
