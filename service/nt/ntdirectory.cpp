// Directory listings: the search state of a directory handle, the synthesised "." and "..",
// resume by index or by name when the host has more, and records placed at 8-byte
// boundaries only where they fit.
#include "ntdirectory.h"

#include "../listentry.h"
#include "driveops.h"
#include "inforecords.h"

#include <connectionmanager.h>
#include <hvxbyteorder.h>
#include <pitrace.h>
#include <rdrshare.h>

#include <algorithm>
#include <memory>

namespace {

namespace hdr = hvx::rdr::header;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe32;

constexpr std::uint32_t kTraceDirectoryControl = 0x0200010D;
constexpr std::uint32_t kTraceStartSearch = 0x0200010E;
constexpr std::uint32_t kTraceContinueSearch = 0x02000103;

constexpr std::uint32_t kQueryLength = 32;
constexpr std::uint32_t kQueryClass = 36;
constexpr std::uint16_t kNoMoreFiles = 18;
constexpr std::uint32_t kQueryOption = 2;
constexpr std::uint32_t kDirectoryAttribute = 0x10;
constexpr std::uint32_t kArchiveAttribute = 0x20;

bool matchesAll(const PiBsString& pattern) {
  return std::all_of(pattern.text.begin(), pattern.text.end(), [](char16_t c) { return c == u'*' || c == u'?'; });
}

bool hasWildcards(const PiBsString& pattern) { return pattern.text.find_first_of(u"*?") != std::u16string::npos; }

// The next host record: the current one again when it is owed, else the next; when the
// reply's records are used up and the host has more, the listing restarts after the last
// record given. A name without wildcards names one entry and is never resumed: the host
// answers it without an end-of-listing mark and a resume would give it again.
std::uint16_t fetchRecord(SearchState& state, PiBsAttr& entry) {
  if ((state.flags & SEARCH_GIVE_CURRENT) != 0) {
    state.flags &= ~SEARCH_GIVE_CURRENT;
    return theConnectionManager.findCurrent(state.searchId, &entry, nullptr);
  }
  std::uint16_t rc = theConnectionManager.findNext(state.searchId, &entry, nullptr);
  HostObject* search = theConnectionManager.objectOfHandle(state.searchId);
  if (rc == CLIENT_NO_MORE_RECORDS && search != nullptr && search->moreOnHost != 0 && hasWildcards(state.pattern)) {
    bool byIndex = (state.flags & SEARCH_RESUME_BY_INDEX) != 0;
    rc = theConnectionManager.findRestart(&entry, nullptr, nullptr, byIndex ? nullptr : &state.resumeName,
                                          byIndex ? state.resumeIndex : 0, state.searchId, kQueryOption,
                                          kSearchEntriesPerReply);
  }
  return rc;
}

// While the dots are pending: a host "." or ".." is given as it is, else one is made in its
// place and the host record is owed. True when the entry was made here.
bool placeDotEntry(SearchState& state, PiBsAttr& entry) {
  if ((state.flags & SEARCH_DOTS_PENDING) == 0) {
    return false;
  }
  if ((state.flags & SEARCH_DOT_GIVEN) == 0) {
    state.flags |= SEARCH_DOT_GIVEN;
    if (entry.name.text == u".") {
      return false;
    }
    makeDotEntry(entry, 1);
    state.flags |= SEARCH_GIVE_CURRENT;
    return true;
  }
  if (entry.name.text == u"..") {
    state.flags &= ~SEARCH_DOTS_PENDING;
    return false;
  }
  makeDotEntry(entry, 2);
  state.flags &= ~(SEARCH_DOTS_PENDING | SEARCH_DOT_GIVEN);
  state.flags |= SEARCH_GIVE_CURRENT;
  return true;
}

void rememberResumePoint(SearchState& state, const PiBsAttr& entry) {
  state.resumeIndex = entry.fileIndex;
  if (entry.fileIndex != 0) {
    state.flags |= SEARCH_RESUME_BY_INDEX;
  } else {
    state.flags &= ~SEARCH_RESUME_BY_INDEX;
  }
  state.resumeName = entry.name.text.empty() ? state.pattern : entry.name;
}

void closeSearch(std::uint32_t searchId) {
  theConnectionManager.findClose(searchId);
  theConnectionManager.removeHandle(searchId);
}

// The search's own session when the line broke.
void dropSearchConnection(std::uint32_t searchId) {
  HostObject* search = theConnectionManager.objectOfHandle(searchId);
  dropBrokenConnection(search != nullptr ? search->getSession() : nullptr);
}

}  // namespace

std::uint16_t fillDirectoryRecords(NtRequest& request, SearchState& state, PiBsAttr& entry, const DirectoryQuery& query,
                                   std::uint32_t* count) {
  // Only the slot's data buffer carries the records back.
  std::uint32_t room = std::min(query.length, kMaxDataLength);
  std::uint8_t* out = request.data;
  std::uint32_t offset = 0;
  std::uint32_t lastRecord = 0;
  std::uint32_t information = 0;
  *count = 0;
  std::uint16_t rc = 0;
  for (;;) {
    std::uint32_t flagsBefore = state.flags;
    entry.name.toPC();
    bool made = placeDotEntry(state, entry);
    if ((entry.fixedAttributes & kDirectoryAttribute) != 0) {
      entry.fixedAttributes &= ~kArchiveAttribute;
    }
    bool listable = isListableEntry(entry) != 0;
    if (listable) {
      std::uint32_t length = 0;
      rc = buildInfoRecord(entry, out + offset, room - offset, query.infoClass, &length, state.pattern);
      if (rc == SERVICE_RECORD_OVERFLOW) {
        // This record, made or from the host, comes first next time.
        state.flags = flagsBefore | SEARCH_GIVE_CURRENT;
        rc = *count == 0 ? SERVICE_RECORD_OVERFLOW : 0;
        break;
      }
      if (rc != 0) {
        break;
      }
      std::uint32_t padded = (length + 7) & ~7u;
      putLe32(out, offset, padded);
      lastRecord = offset;
      information = offset + length;
      offset = std::min(room, offset + padded);
      ++*count;
    }
    // Skipped entries advance the resume point too; made dot entries are no host records.
    if (!made) {
      rememberResumePoint(state, entry);
    }
    if ((listable && (query.flags & SL_RETURN_SINGLE_ENTRY) != 0) || offset >= room) {
      break;
    }
    rc = fetchRecord(state, entry);
    if (rc != 0) {
      break;
    }
  }
  if (*count != 0) {
    putLe32(out, lastRecord, 0);
  }
  putLe32(request.packet, hdr::Information, information);
  if (rc == CLIENT_NO_MORE_RECORDS) {
    return *count == 0 ? kNoMoreFiles : 0;
  }
  if (rc != 0 && rc != SERVICE_RECORD_OVERFLOW && rc != CLIENT_COMM_FAILURE && *count != 0) {
    // The records given stand; the failing record is asked for again and fails the next query.
    state.flags |= SEARCH_GIVE_CURRENT;
    return 0;
  }
  return rc;
}

std::uint16_t startSearch(NtRequest& request, const DirectoryQuery& query) {
  TraceScope trace(kTraceStartSearch);
  std::uint32_t hostHandle = getLe32(request.packet, hdr::HostHandle);
  std::uint32_t id = 0;
  std::uint32_t kind = 0;
  if (!findHandleRecord(hostHandle, &id, &kind) || kind != HANDLE_KIND_DIRECTORY) {
    return trace.result(CLIENT_UNKNOWN_HANDLE);
  }
  HostObject* directory = theConnectionManager.objectOfHandle(id);
  if (directory == nullptr) {
    return trace.result(CLIENT_UNKNOWN_HANDLE);
  }
  char driveId = directory->getDriveId();
  auto state = std::make_unique<SearchState>();
  state->pattern = requestText(request);
  translateNtWildcards(state->pattern);
  if (state->pattern.text.empty() || state->pattern.text == u"????????.???" || state->pattern.text == u"*.*") {
    state->pattern.text.assign(1, u'*');
  }
  if (matchesAll(state->pattern)) {
    state->flags |= SEARCH_DOTS_PENDING;
  }
  PiBsString hostPath = directory->getWDH() != nullptr ? directory->getWDH()->getPath() : PiBsString(u"/");
  if (hostPath.text.empty() || hostPath.text.back() != u'/') {
    hostPath.text += u'/';
  }
  hostPath.text += directory->getPath().text;
  if (hostPath.text.back() != u'/') {
    hostPath.text += u'/';
  }
  PiBsString pattern = state->pattern;
  PiBsAttr entry;
  std::uint16_t rc = theConnectionManager.findFirst(&driveId, hostPath, pattern, &entry, nullptr, nullptr, nullptr, 0,
                                                    0, &state->searchId, kQueryOption, kSearchEntriesPerReply);
  if (rc == 0) {
    std::uint32_t count = 0;
    rc = fillDirectoryRecords(request, *state, entry, query, &count);
    if (count != 0 || rc == SERVICE_RECORD_OVERFLOW) {
      setHandleObject(hostHandle, std::move(state));
    } else {
      // Nothing listed: the search goes now, or it would keep the drive busy.
      closeSearch(state->searchId);
    }
  }
  if (rc == CLIENT_NO_MORE_RECORDS) {
    rc = kNoMoreFiles;
  } else if (rc == CLIENT_COMM_FAILURE) {
    dropBrokenConnection(theConnectionManager.sessionOfDrive(&driveId));
  }
  return trace.result(rc);
}

std::uint16_t continueSearch(NtRequest& request, SearchState* state, const DirectoryQuery& query) {
  TraceScope trace(kTraceContinueSearch);
  if (state == nullptr) {
    return trace.result(kNoMoreFiles);
  }
  PiBsAttr entry;
  std::uint16_t rc = fetchRecord(*state, entry);
  if (rc == 0) {
    std::uint32_t count = 0;
    rc = fillDirectoryRecords(request, *state, entry, query, &count);
  }
  if (rc == CLIENT_COMM_FAILURE) {
    dropSearchConnection(state->searchId);
  } else if (rc == CLIENT_NO_MORE_RECORDS) {
    rc = kNoMoreFiles;
  }
  return trace.result(rc);
}

std::uint16_t ntDirectoryControl(NtRequest& request) {
  TraceScope trace(kTraceDirectoryControl);
  putLe32(request.packet, hdr::Information, 0);
  DirectoryQuery query{getLe32(request.packet, kQueryClass), getLe32(request.packet, kQueryLength),
                       request.packet[hdr::Flags]};
  std::uint32_t hostHandle = getLe32(request.packet, hdr::HostHandle);
  HandleObject* object = nullptr;
  if (!getHandleObject(hostHandle, &object)) {
    return trace.result(CLIENT_UNKNOWN_HANDLE);
  }
  if (object == nullptr) {
    return trace.result(startSearch(request, query));
  }
  return trace.result(continueSearch(request, dynamic_cast<SearchState*>(object), query));
}
