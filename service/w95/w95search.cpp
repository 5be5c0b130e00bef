// The Windows 95 searches on the connection manager's search handles, continued on the host
// when its reply of 128 entries is used up.
#include "w95search.h"

#include "../listentry.h"
#include "findrecords.h"
#include "w95driveops.h"
#include "w95paths.h"
#include "w95state.h"

#include <connectionmanager.h>
#include <coretables.h>
#include <hostobject.h>
#include <hvxbyteorder.h>
#include <ifsreq.h>

#include <algorithm>

namespace w95 {
namespace {

namespace rq = hvx::vxd::ifsRequest;
using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;

constexpr std::uint16_t kDosStyle = 7;
constexpr std::uint32_t kLabelSearch = 8;
constexpr std::uint32_t kQueryOption = 2;
constexpr std::uint32_t kDirectory = 0x10;
constexpr std::uint32_t kArchive = 0x20;
constexpr std::uint32_t kPlainAttributes = 0x01 | 0x20;
constexpr std::size_t kLabelLength = 11;

bool isDosStyle() {
  std::uint16_t style = 0;
  return packetParameter(0, &style) == 0 && style == kDosStyle;
}

// The caller's record at data: the SearchEntry (DOS style) or the find data.
std::uint8_t* callerRecord(const std::uint8_t* request, bool dos) {
  return requestMemory(getLe32(request, rq::Data), dos ? searchEntry::Length : findData::Length);
}

void closeHostSearch(std::uint32_t hostSearchId) {
  if (hostSearchId == 0) return;
  theConnectionManager.findClose(hostSearchId);
  theConnectionManager.removeHandle(hostSearchId);
}

HostSession* sessionOfSearch(const W95SearchState& state) {
  HostObject* search = theConnectionManager.objectOfHandle(state.hostSearchId);
  if (search != nullptr) return search->getSession();
  char driveId = state.searchPath.empty() ? 0 : static_cast<char>(state.searchPath[0]);
  return theConnectionManager.sessionOfDrive(&driveId);
}

// The next host record: the current one again when owed, else the next; past the reply's last
// record the host listing continues after the last entry given.
std::uint16_t nextRecord(W95SearchState& state, PiBsAttr& record) {
  if ((state.flags & W95_SEARCH_GIVE_CURRENT) != 0) {
    state.flags &= ~W95_SEARCH_GIVE_CURRENT;
    return theConnectionManager.findCurrent(state.hostSearchId, &record, nullptr);
  }
  std::uint16_t rc = theConnectionManager.findNext(state.hostSearchId, &record, nullptr);
  // Names of list replies may still be in the host's unit order.
  record.name.toPC();
  HostObject* search = theConnectionManager.objectOfHandle(state.hostSearchId);
  if (rc == CLIENT_NO_MORE_RECORDS && search != nullptr && search->moreOnHost != 0) {
    bool byIndex = (state.flags & W95_SEARCH_BY_INDEX) != 0;
    rc = theConnectionManager.findRestart(&record, nullptr, nullptr, byIndex ? nullptr : &state.lastName,
                                          byIndex ? state.resumeIndex : 0, state.hostSearchId, kQueryOption,
                                          kSearchEntriesPerReply);
    record.name.toPC();
    // A resumed listing that starts with the entry given last would give it again and again.
    bool repeated = byIndex ? record.fileIndex == state.resumeIndex : record.name.text == state.lastName.text;
    if (rc == 0 && repeated) {
      rc = theConnectionManager.findNext(state.hostSearchId, &record, nullptr);
      record.name.toPC();
      if (rc == CLIENT_NO_MORE_RECORDS ||
          (rc == 0 && (byIndex ? record.fileIndex == state.resumeIndex : record.name.text == state.lastName.text))) {
        rc = CLIENT_NO_MORE_RECORDS;
      }
    }
  }
  return rc;
}

// While the dots are due: a host "." or ".." is given as it is, else one is made in its place
// and the host's record is owed. True when the entry was made here.
bool placeDotEntry(W95SearchState& state, PiBsAttr& record) {
  if ((state.flags & W95_SEARCH_DOTS_DUE) == 0) return false;
  if ((state.flags & W95_SEARCH_DOT_GIVEN) == 0) {
    state.flags |= W95_SEARCH_DOT_GIVEN;
    if (record.name.text == u".") return false;
    makeDotEntry(record, 1);
    state.flags |= W95_SEARCH_GIVE_CURRENT;
    return true;
  }
  state.flags &= ~(W95_SEARCH_DOTS_DUE | W95_SEARCH_DOT_GIVEN);
  if (record.name.text == u"..") return false;
  makeDotEntry(record, 2);
  state.flags |= W95_SEARCH_GIVE_CURRENT;
  return true;
}

bool wanted(std::uint32_t attributes, std::uint16_t searchAttributes) {
  std::uint32_t may = searchAttributes & 0xFF;
  std::uint32_t must = searchAttributes >> 8;
  bool mayShow = (attributes & ~kPlainAttributes) == 0 || (attributes & may) != 0;
  return mayShow && (attributes & must) == must;
}

// The connect name of the drive as a label, in the find data (name and alternate name).
std::uint16_t labelSearch(std::uint8_t* request, std::uint8_t* find) {
  char driveId = static_cast<char>(request[rq::Resource]);
  PiBsString connectName;
  std::uint16_t rc = theConnectionManager.getConnectName(&driveId, connectName);
  std::fill(find, find + findData::Length, 0);
  putLe32(find, findData::Attributes, 8);
  putLe32(request, rq::FileHandle, 0);
  putLe32(request, rq::Position, 0);
  std::u16string label = volumeLabel(connectName.text);
  for (std::size_t i = 0; i < label.size(); ++i) {
    putLe16(find, findData::Name + 2 * static_cast<std::uint32_t>(i), label[i]);
    putLe16(find, findData::AlternateName + 2 * static_cast<std::uint32_t>(i), label[i]);
  }
  return rc;
}

// The DOS-style search enters the list, the oldest going when 32 are open.
void enterDosSearch(std::uint32_t id) {
  while (w95SearchOrder.size() >= kMaxDosSearches) {
    std::uint32_t oldest = w95SearchOrder.front();
    w95SearchOrder.pop_front();
    if (W95SearchState* state = searchOfId(oldest)) {
      closeHostSearch(state->hostSearchId);
      releaseSearchId(oldest);
    }
  }
  w95SearchOrder.push_back(id);
}

std::uint16_t endOfListing(std::uint16_t rc) { return rc == CLIENT_NO_MORE_RECORDS ? kNoMoreFiles : rc; }

}  // namespace

std::u16string volumeLabel(const std::u16string& connectName) {
  std::u16string label = connectName;
  if (label.size() > kLabelLength) {
    std::size_t dot = label.find(u'.');
    if (dot != std::u16string::npos) label.erase(0, dot + 1);
    if (label.size() > kLabelLength) label.resize(kLabelLength);
  }
  return label;
}

std::uint16_t searchFill(W95SearchState& state, PiBsAttr& record, const char16_t* pattern, std::uint16_t* count,
                         std::uint8_t* find, std::uint8_t* entry) {
  std::uint16_t given = 0;
  std::uint16_t rc = 0;
  while (rc == 0) {
    record.name.toPC();
    if ((record.fixedAttributes & kDirectory) != 0) record.fixedAttributes &= ~kArchive;
    bool madeUp = placeDotEntry(state, record);
    if (!madeUp) {
      state.resumeIndex = record.fileIndex;
      if (record.fileIndex != 0) state.flags |= W95_SEARCH_BY_INDEX;
      state.lastName = record.name.text.empty() ? PiBsString(pattern) : record.name;
    }
    PiBsString name = record.name;
    if (filterListEntry(record, name) == LIST_ENTRY_SHOW &&
        wanted(record.fixedAttributes & 0x3F, state.searchAttributes) &&
        fillFindData(&record, pattern, find, entry, 1)) {
      ++given;
      break;
    }
    rc = nextRecord(state, record);
  }
  *count = static_cast<std::uint16_t>(*count + given);
  if (rc == CLIENT_NO_MORE_RECORDS) return given == 0 ? kNoMoreFiles : 0;
  return rc;
}

std::uint16_t w95FindFirst() {
  std::uint8_t* request = requestRecord();
  if (request == nullptr) return kBadParameter;
  bool dos = isDosStyle();
  std::uint8_t* out = callerRecord(request, dos);
  if (out == nullptr) return kBadParameter;
  std::uint32_t searchAttributes = getLe32(request, rq::Count);
  if (!dos && searchAttributes == kLabelSearch) return labelSearch(request, out);

  char driveId = static_cast<char>(request[rq::Resource]);
  PiBsString full, directory, pattern;
  PiNlString drive;
  std::uint16_t elements = 0;
  if (std::uint16_t rc = toHostPath(resolveParsedPath(getLe32(request, rq::Path)), &driveId, full, &elements))
    return rc;
  if (std::uint16_t rc = splitHostPath(full, drive, directory, pattern, &theConnectionManager, nullptr, 0)) return rc;
  if (pattern.text == u"????????.???" || pattern.text == u"*.*") pattern = PiBsString(u"*");

  auto state = std::make_unique<W95SearchState>();
  state->searchPath =
      std::u16string{static_cast<char16_t>(static_cast<unsigned char>(driveId)), u':'} + directory.text + pattern.text;
  state->searchAttributes = static_cast<std::uint16_t>(searchAttributes);
  if (std::all_of(pattern.text.begin(), pattern.text.end(), [](char16_t c) { return c == u'*' || c == u'?'; })) {
    state->flags |= W95_SEARCH_DOTS_DUE;
  }
  PiBsAttr record;
  std::uint16_t rc = theConnectionManager.findFirst(&driveId, directory, pattern, &record, nullptr, nullptr, nullptr, 0,
                                                    0, &state->hostSearchId, kQueryOption, kSearchEntriesPerReply);
  std::uint16_t count = 0;
  if (rc == 0) rc = searchFill(*state, record, pattern.text.c_str(), &count, dos ? nullptr : out, dos ? out : nullptr);
  if (rc == CLIENT_COMM_FAILURE) dropBrokenConnection(theConnectionManager.sessionOfDrive(&driveId));
  if (count == 0) {
    // Nothing listed: the host search goes now, or the drive would stay busy.
    closeHostSearch(state->hostSearchId);
    return endOfListing(rc == 0 ? std::uint16_t{CLIENT_NO_MORE_RECORDS} : rc);
  }
  std::uint32_t id = 0;
  std::uint32_t hostSearchId = state->hostSearchId;
  if (std::uint16_t failed = allocSearchId(state, &id)) {
    closeHostSearch(hostSearchId);
    return failed;
  }
  if (dos) {
    putLe16(out, searchEntry::SearchId, static_cast<std::uint16_t>(id));
    putLe32(request, rq::Aux2, 0);
    enterDosSearch(id);
  } else {
    putLe32(request, rq::FileHandle, id);
  }
  return 0;
}

std::uint16_t w95FindNext() {
  std::uint8_t* request = requestRecord();
  if (request == nullptr) return kBadParameter;
  bool dos = isDosStyle();
  std::uint8_t* out = callerRecord(request, dos);
  if (out == nullptr) return kBadParameter;
  std::uint32_t id = dos ? getLe16(out, searchEntry::SearchId) : getLe32(request, rq::FileHandle);
  W95SearchState* state = searchOfId(id);
  if (state == nullptr) return kNoMoreFiles;
  PiBsAttr record;
  std::uint16_t rc = nextRecord(*state, record);
  std::uint16_t count = 0;
  if (rc == 0) {
    std::u16string pattern = state->searchPath.substr(state->searchPath.rfind(u'/') + 1);
    rc = searchFill(*state, record, pattern.c_str(), &count, dos ? nullptr : out, dos ? out : nullptr);
  }
  if (rc == CLIENT_COMM_FAILURE) dropBrokenConnection(sessionOfSearch(*state));
  return endOfListing(rc);
}

std::uint16_t w95FindClose() {
  std::uint8_t* request = requestRecord();
  if (request == nullptr) return kBadParameter;
  std::uint32_t id = getLe32(request, rq::FileHandle);
  W95SearchState* state = searchOfId(id);
  if (state == nullptr) return 0;
  std::uint16_t rc = 0;
  if (state->hostSearchId != 0) {
    rc = theConnectionManager.findClose(state->hostSearchId);
    theConnectionManager.removeHandle(state->hostSearchId);
  }
  releaseSearchId(id);
  w95SearchOrder.remove(id);
  return rc;
}

}  // namespace w95
