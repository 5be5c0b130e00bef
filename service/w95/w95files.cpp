// The open-file handlers of the Windows 95 service. Compatibility-mode opens of one file in one
// session share one OpenFileHandle: readers hold even ids, writers odd ones, and the host open
// is switched between read-only and read/write by a close and a reopen.
#include "w95files.h"

#include "../namerules.h"
#include "../nt/openfiles.h"
#include "../servicestate.h"
#include "dostime.h"
#include "findrecords.h"
#include "w95driveops.h"
#include "w95names.h"
#include "w95paths.h"
#include "w95state.h"
#include "w95tables.h"

#include <blockcache.h>
#include <connectionmanager.h>
#include <coretables.h>
#include <globalview.h>
#include <hvxbyteorder.h>
#include <hvxvxd.h>
#include <ifsreq.h>
#include <openfilehandle.h>
#include <pibsenum.h>

#include <memory>

namespace w95 {
namespace {

namespace rq = hvx::vxd::ifsRequest;
using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;

constexpr std::uint16_t kAccessDenied = 5;
constexpr std::uint16_t kFileExists = 80;
constexpr std::uint16_t kGeneralFailure = 31;
constexpr std::uint16_t kHostExists = 4;
constexpr std::uint16_t kNotSupportedHere = 50;
constexpr std::uint32_t kLastWriteFlags = 0x100;
constexpr std::uint32_t kNoLockSize = 0xFFFFFFFF;

// The request's open-file handle, or null.
OpenFileHandle* fileOf(const std::uint8_t* request) { return openFileOfId(getLe32(request, rq::FileHandle)); }

// A core result of a handler that worked on the session: a broken line drops it.
std::uint16_t onSession(std::uint16_t rc, HostSession* session) {
  if (rc == CLIENT_COMM_FAILURE) dropBrokenConnection(session);
  return rc;
}

std::uint32_t openModeOf(std::uint16_t options) {
  switch (options & 0x1F) {
    case 0x11: return BSOpenOrCreate;
    case 0x12: return BSReplaceOrCreate;
    case 0x10: return BSCreateNew;
    case 0x01: return BSOpenExisting;
    default: return BSReplaceExisting;
  }
}

std::uint32_t accessOf(std::uint8_t flags) {
  switch (flags & 7) {
    case 0: return BSAccessRead;
    case 1: return BSAccessWrite;
    case 2: return BSAccessReadWrite;
    default: return BSAccessExecute;
  }
}

struct OpenModes {
  std::uint32_t openMode, access, share, kind;
};

OpenModes modesOf(std::uint8_t flags, std::uint16_t options) {
  OpenModes m{openModeOf(options), accessOf(flags), BSShareDenyNone, W95_FILE_ID_ANY};
  switch (flags & 0x70) {
    case 0x40: m.share = BSShareDenyNone; break;
    case 0x20: m.share = BSShareDenyWrite; break;
    case 0x30: m.share = BSShareDenyRead; break;
    case 0x10: m.share = BSShareDenyReadWrite; break;
    default:
      // No sharing mode: a compatibility-mode open.
      if (m.access == BSAccessRead) {
        m.share = BSShareDenyWrite;
        m.kind = W95_FILE_ID_READER;
      } else {
        m.share = BSShareDenyReadWrite;
        m.access = BSAccessReadWrite;
        m.kind = W95_FILE_ID_WRITER;
      }
  }
  return m;
}

std::uint32_t translationOf(HostSession* session, char driveId, const PiBsString& name) {
  if (session->isTranslationEnabled(driveId) == 0) return 0;
  if (translateAllFlag != 0) return 1;
  std::size_t dot = name.text.rfind(u'.');
  if (dot == std::u16string::npos) return translateNoExtensionFlag;
  return GlobalView::isExtConverted(PiBsString(upperCaseCopy(name.text.substr(dot + 1))));
}

// Every id of the handle goes, and the handle with them.
void dropHandle(OpenFileHandle* file) {
  file->openCount0 = 0;
  file->openCount1 = 0;
  std::vector<std::uint32_t> ids;
  for (const auto& entry : openFileTable.entries()) {
    if (entry.second == file) ids.push_back(entry.first);
  }
  if (ids.empty()) {
    delete file;
    return;
  }
  for (std::uint32_t id : ids) releaseW95FileId(id);
}

// The compatibility-mode handle of the same file in the same session, or null.
OpenFileHandle* sharedHandleOf(const OpenFileHandle& candidate) {
  PiBsString full;
  candidate.getFullPath(full);
  std::u16string key = upperCaseCopy(full.text);
  for (const auto& entry : openFileTable.entries()) {
    OpenFileHandle* file = entry.second;
    if (file == nullptr || file == &candidate || file->file.getSession() != candidate.file.getSession()) continue;
    if (file->openCount0 == 0 && file->openCount1 == 0) continue;
    PiBsString other;
    file->getFullPath(other);
    if (upperCaseCopy(other.text) == key) return file;
  }
  return nullptr;
}

// The position and length of a transfer, refused when its end lies past 4 GB.
bool endFits(std::uint32_t position, std::uint32_t length) { return std::uint64_t{position} + length <= 0xFFFFFFFFull; }

}  // namespace

std::uint16_t w95Open() {
  std::uint8_t* request = requestRecord();
  if (request == nullptr) return kBadParameter;
  char driveId = static_cast<char>(request[rq::Resource]);
  PiNlString drive;
  PiBsString directory, name;
  std::u16string preserved = casePreservedName(getLe32(request, rq::Aux2));
  if (std::uint16_t rc = splitRequestPath(request, driveId, preserved, drive, directory, name)) return rc;
  std::uint16_t options = getLe16(request, rq::Options);
  OpenModes m = modesOf(request[rq::Flags], options);
  std::uint32_t writeThrough = (options & 0x4000) != 0 ? 1 : 0;
  int cacheMode = (options & 0x100) != 0 ? 1 : 2;

  HostSession* session = theConnectionManager.sessionOfDrive(&driveId);
  if (session == nullptr) return CLIENT_NOT_ATTACHED;
  if (std::uint16_t rc = session->ensureConnected()) return onSession(rc, session);
  PiBsWDH* wdh = session->findWorkingDirectory(directory);
  std::uint32_t translate = translationOf(session, driveId, name);
  std::uint32_t multimedia = 0;
  if (isMultimediaName(name) != 0) {
    cacheMode = 1;
    multimedia = 1;
  }
  auto fresh = std::make_unique<OpenFileHandle>(driveId, session, directory, name, wdh, &theBlockCache);

  OpenFileHandle* file = nullptr;
  std::uint16_t action = 1;
  if (m.kind != W95_FILE_ID_ANY) file = sharedHandleOf(*fresh);
  if (file != nullptr) {
    if (m.kind == W95_FILE_ID_WRITER && file->openCount1 == 0) {
      // The first writer: the readers' host open becomes read/write.
      file->close(0);
      if (file->reopen(BSAccessReadWrite, m.share, BSOpenExisting) != 0) {
        if (file->reopen(BSAccessRead, BSShareDenyWrite, BSOpenExisting) != 0) dropHandle(file);
        return kAccessDenied;
      }
    }
  } else {
    std::uint16_t rc;
    if (m.openMode == BSOpenExisting) {
      rc = fresh->open(m.access, m.share, BSOpenExisting, writeThrough, cacheMode, multimedia, translate);
      if (rc == kHostExists) rc = kAccessDenied;
    } else {
      std::uint32_t created = BSActionOpened;
      fresh->multimedia = multimedia;
      rc = fresh->create(m.access, m.share, m.openMode, getLe32(request, rq::Count) & 0x3F, 0, writeThrough, cacheMode,
                         translate, nullptr, &created);
      if (rc == kHostExists) rc = kFileExists;
      action = created == BSActionCreated ? 2 : 3;
    }
    if (rc != 0) return onSession(rc, session);
    file = fresh.release();
  }
  if (m.kind == W95_FILE_ID_READER) ++file->openCount0;
  if (m.kind == W95_FILE_ID_WRITER) ++file->openCount1;
  putLe32(request, rq::FileHandle, allocW95FileId(file, m.kind));
  const PiBsAttr* attr = file->file.getAttr();
  if (attr->modifyTime[0] != 0) putDosTime(request, attr->modifyTime);
  putLe32(request, rq::Position, attr->size);
  putLe32(request, rq::Count, attr->fixedAttributes);
  putLe16(request, rq::Options, action);
  return 0;
}

std::uint16_t w95Read() {
  std::uint8_t* request = requestRecord();
  if (request == nullptr) return kBadParameter;
  std::uint32_t length = getLe32(request, rq::Count);
  std::uint32_t position = getLe32(request, rq::Position);
  std::uint32_t dataAddress = getLe32(request, rq::Data);
  if (dataAddress == 0) return kGeneralFailure;
  OpenFileHandle* file = fileOf(request);
  if (file == nullptr) return CLIENT_UNKNOWN_HANDLE;
  if (!endFits(position, length)) return kDiskFull;
  auto* data = requestMemory(dataAddress, length);
  if (data == nullptr) return kBadParameter;
  std::uint32_t writeThrough = (getLe16(request, rq::Options) & kLastWriteFlags) != 0 ? 1 : 0;
  std::uint32_t bytes = 0;
  std::uint16_t rc = length == 0 ? 0 : file->read(data, 0, position, length, 2, writeThrough, &bytes);
  if (rc == CLIENT_END_OF_FILE) {
    rc = 0;
    bytes = 0;
  }
  if (rc == 0) {
    putLe32(request, rq::Position, position + bytes);
    putLe32(request, rq::Count, bytes);
  }
  return onSession(rc, file->file.getSession());
}

std::uint16_t w95Write() {
  std::uint8_t* request = requestRecord();
  if (request == nullptr) return kBadParameter;
  OpenFileHandle* file = fileOf(request);
  if (file == nullptr) return CLIENT_UNKNOWN_HANDLE;
  std::uint32_t length = getLe32(request, rq::Count);
  std::uint32_t position = getLe32(request, rq::Position);
  std::uint32_t writeThrough = (getLe16(request, rq::Options) & kLastWriteFlags) != 0 ? 1 : 0;
  std::uint16_t rc;
  if (!endFits(position, length)) {
    rc = kDiskFull;
  } else if (length == 0) {
    rc = file->setSize(position, 2, writeThrough);
  } else if (getLe32(request, rq::Data) == 0) {
    rc = kGeneralFailure;
  } else {
    auto* data = requestMemory(getLe32(request, rq::Data), length);
    rc = data == nullptr ? kBadParameter : file->write(data, 0, position, length, 2, writeThrough);
  }
  if (rc == 0) {
    putLe32(request, rq::Position, position + length);
    PiBsAttr* attr = file->file.getAttr();
    if (length == 0 || position + length > attr->size) attr->size = position + length;
  } else {
    putLe32(request, rq::Count, 0);
  }
  return onSession(rc, file->file.getSession());
}

std::uint16_t w95Seek() {
  std::uint8_t* request = requestRecord();
  if (request == nullptr) return kBadParameter;
  if (request[rq::Flags] != 2) return 0;
  OpenFileHandle* file = fileOf(request);
  if (file == nullptr) return kGeneralFailure;
  putLe32(request, rq::Position, file->file.getAttr()->size);
  return 0;
}

std::uint16_t w95Commit() {
  std::uint8_t* request = requestRecord();
  if (request == nullptr) return kBadParameter;
  OpenFileHandle* file = fileOf(request);
  if (file == nullptr) return CLIENT_UNKNOWN_HANDLE;
  return onSession(file->commit(), file->file.getSession());
}

std::uint16_t w95Close() {
  std::uint8_t* request = requestRecord();
  if (request == nullptr) return kBadParameter;
  std::uint32_t id = getLe32(request, rq::FileHandle);
  OpenFileHandle* file = openFileOfId(id);
  if (file == nullptr) return 0;
  std::uint8_t flags = request[rq::Flags];
  if (flags == 0 || flags == 1) return w95Commit();
  HostSession* session = file->file.getSession();
  bool last = true;
  if (id % 2 == 0 && file->openCount0 > 0) {
    --file->openCount0;
    last = file->openCount0 == 0 && file->openCount1 == 0;
  } else if (id % 2 == 1 && file->openCount1 > 0) {
    --file->openCount1;
    last = file->openCount1 == 0;
  }
  std::uint16_t rc = 0;
  if (last) {
    rc = file->close(0);
    if (file->openCount0 > 0 && file->reopen(BSAccessRead, BSShareDenyWrite, BSOpenExisting) != 0) {
      // The readers that remain lost their host open.
      dropHandle(file);
      return onSession(rc, session);
    }
  }
  releaseW95FileId(id);
  return onSession(rc, session);
}

std::uint16_t w95Lock() {
  std::uint8_t* request = requestRecord();
  if (request == nullptr) return kBadParameter;
  OpenFileHandle* file = fileOf(request);
  if (file == nullptr) return CLIENT_UNKNOWN_HANDLE;
  std::uint32_t position = getLe32(request, rq::Position);
  std::uint32_t length = getLe32(request, rq::Aux2);
  std::uint16_t rc;
  if (request[rq::Flags] == 1) {
    rc = file->file.unlockBytes(0, position, length);
  } else {
    std::uint32_t size = kNoLockSize;
    std::uint16_t type = getLe16(request, rq::Options) == 1 ? BSLockShared : BSLockExclusive;
    putLe32(w95State.packet, hvx::vxd::packet::LockFileSize, kNoLockSize);
    rc = file->file.lockBytes(0, position, length, &size, type, 0);
    if (rc == 0) putLe32(w95State.packet, hvx::vxd::packet::LockFileSize, size);
  }
  return onSession(rc, file->file.getSession());
}

std::uint16_t w95FileTimes() {
  std::uint8_t* request = requestRecord();
  if (request == nullptr) return kBadParameter;
  OpenFileHandle* file = fileOf(request);
  if (file == nullptr) return CLIENT_UNKNOWN_HANDLE;
  std::uint8_t flags = request[rq::Flags];
  if (flags == 0 || flags == 4 || flags == 6) {
    PiBsAttr attr;
    if (std::uint16_t rc = file->getAttributes(&attr)) return onSession(rc, file->file.getSession());
    const std::uint32_t* time = flags == 0 ? attr.modifyTime : flags == 4 ? attr.accessTime : attr.createTime;
    if (flags == 6) putLe16(request, rq::Options, static_cast<std::uint16_t>(attr.createTime[1] / 10));
    putDosTime(request, time);
    return 0;
  }
  if (flags == 1) {
    PiBsAttr attr = *file->file.getAttr();
    if (std::uint16_t bad = hostTimeOfAux2(request, &attr.modifyTime[0])) return bad;
    attr.modifyTime[1] = 0;
    file->setAttributes(&attr, BSChangeModifyTime, nullptr);
    return 0;
  }
  return 0;
}

std::uint16_t w95HandleInfo() {
  std::uint8_t* request = requestRecord();
  if (request == nullptr) return kBadParameter;
  OpenFileHandle* file = fileOf(request);
  if (file == nullptr) return CLIENT_UNKNOWN_HANDLE;
  PiBsAttr attr;
  if (std::uint16_t rc = file->getAttributes(&attr)) return onSession(rc, file->file.getSession());
  std::uint8_t flags = request[rq::Flags];
  if (flags == 1) return 0;
  if (flags != 0) return kNotSupportedHere;
  constexpr std::uint32_t kInfoLength = 52;
  auto* info = requestMemory(getLe32(request, rq::Data), kInfoLength);
  if (info == nullptr) return kBadParameter;
  std::uint8_t find[findData::Length] = {};
  fillFindData(&attr, nullptr, find, nullptr, 0);
  putLe32(info, 0, getLe32(find, findData::Attributes));
  std::copy(find + findData::CreationTime, find + findData::CreationTime + 24, info + 4);
  putLe32(info, 32, 0);
  putLe32(info, 36, attr.size);
  putLe32(info, 40, 1);
  putLe32(info, 44, 0);
  putLe32(info, 48, attr.versionStamp);
  return 0;
}

}  // namespace w95
