// ntSetInformation: the classes that act on what the handle reaches (basic information, end
// of file, allocation) and those that act on the file's name (rename, disposition).
#include "ntsetinfo.h"

#include "../hosttime.h"
#include "driveops.h"
#include "handletarget.h"
#include "inforecords.h"
#include "openfiles.h"
#include "pathparse.h"

#include <connectionmanager.h>
#include <hvxbyteorder.h>
#include <openfilehandle.h>
#include <pitrace.h>
#include <rdrshare.h>

namespace {

namespace hdr = hvx::rdr::header;
using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::getLe64;
using hvx::byteorder::putLe32;

constexpr std::uint32_t kTraceSetInformation = 0x02000114;
constexpr std::uint32_t kCreateOptionsParameter = 32;
constexpr std::uint32_t kLengthParameter = 36;
constexpr std::uint32_t kClassParameter = 40;
constexpr std::uint32_t kOptionDirectory = 0x1;
constexpr std::uint16_t kPathNotFound = 3;
constexpr std::uint16_t kGeneralFailure = 31;
constexpr std::uint32_t kAttributeMask = 0x3F;

// FILE_BASIC_INFORMATION as the caller sends it.
constexpr std::uint32_t kBasicLastWriteTime = 16;
constexpr std::uint32_t kBasicFileAttributes = 32;
constexpr std::uint32_t kBasicRecordLength = 36;
// FILE_RENAME_INFORMATION.
constexpr std::uint32_t kRenameNameLength = 8;
constexpr std::uint32_t kRenameName = 12;

// The class's record behind DataAddress when the request carries at least minimum bytes of
// it inside the buffer it names; else null.
const std::uint8_t* classRecord(const NtRequest& request, std::uint32_t minimum) {
  std::uint32_t length = getLe32(request.packet, kLengthParameter);
  if (length < minimum) {
    return nullptr;
  }
  return requestData(request, minimum);
}

// A time of 0 or -1 leaves the host's time as it is, FileAttributes 0 the attributes.
std::uint16_t setBasic(const HandleTarget& target, const std::uint8_t* record) {
  PiBsAttr attr;
  std::uint32_t mask = 0;
  std::uint64_t lastWrite = getLe64(record, kBasicLastWriteTime);
  if (lastWrite != 0 && lastWrite != ~std::uint64_t{0}) {
    FILETIME time{static_cast<DWORD>(lastWrite), static_cast<DWORD>(lastWrite >> 32)};
    fileTimeToHostTime(&time, attr.modifyTime);
    mask |= BSChangeModifyTime;
  }
  std::uint32_t attributes = getLe32(record, kBasicFileAttributes);
  if (attributes != 0) {
    attr.fixedAttributes = attributes & kAttributeMask;
    mask |= BSChangeFixedAttributes;
  }
  if (mask == 0) {
    return 0;
  }
  std::uint16_t rc = target.file != nullptr ? target.file->setAttributes(&attr, mask, nullptr)
                                            : target.object->changeAttributes(&attr, mask, nullptr);
  if (rc == 0 && target.file != nullptr) {
    if (PiBsAttr* cached = target.file->file.getAttr()) {
      if ((mask & BSChangeModifyTime) != 0) {
        cached->modifyTime[0] = attr.modifyTime[0];
      }
      if ((mask & BSChangeFixedAttributes) != 0) {
        cached->fixedAttributes = (cached->fixedAttributes & ~kAttributeMask) | attr.fixedAttributes;
      }
    }
  }
  return rc;
}

// End of file sets the size; an allocation smaller than the size cuts the file there and a
// larger one changes nothing.
std::uint16_t setSize(const HandleTarget& target, const std::uint8_t* record, std::uint32_t infoClass) {
  if (target.file == nullptr) {
    return CLIENT_UNKNOWN_HANDLE;
  }
  std::uint64_t wanted = getLe64(record, 0);
  if (!fitsHostOffsets(wanted, 0)) {
    return kBeyondHostOffsets;
  }
  auto size = static_cast<std::uint32_t>(wanted);
  PiBsAttr* cached = target.file->file.getAttr();
  if (infoClass == FILE_ALLOCATION_INFORMATION && (cached == nullptr || size >= cached->size)) {
    return 0;
  }
  std::uint16_t rc = target.file->setSize(size, 2, 0);
  if (rc == 0 && cached != nullptr) {
    cached->size = size;
  }
  return rc;
}

std::uint16_t setOnHandle(const NtRequest& request, std::uint32_t infoClass) {
  HandleTarget target = findHandleTarget(request);
  if (target.file == nullptr && target.object == nullptr) {
    return CLIENT_UNKNOWN_HANDLE;
  }
  const std::uint8_t* record = classRecord(request, infoClass == FILE_BASIC_INFORMATION ? kBasicRecordLength : 8);
  if (record == nullptr) {
    return kGeneralFailure;
  }
  std::uint16_t rc =
      infoClass == FILE_BASIC_INFORMATION ? setBasic(target, record) : setSize(target, record, infoClass);
  if (rc == CLIENT_COMM_FAILURE) {
    dropBrokenConnection(target.session());
  }
  return rc;
}

struct NamedFile {
  PiNlString drive;
  PiBsString system, path, name;
  char driveId = 0;
};

std::uint16_t rename(const NtRequest& request, NamedFile& source) {
  const std::uint8_t* head = classRecord(request, kRenameName);
  if (head == nullptr) {
    return kGeneralFailure;
  }
  std::uint32_t nameBytes = getLe32(head, kRenameNameLength);
  const std::uint8_t* record =
      nameBytes <= kMaxMappedDataLength ? classRecord(request, kRenameName + nameBytes) : nullptr;
  if (record == nullptr) {
    return kGeneralFailure;
  }
  PiBsString targetName;
  for (std::uint32_t at = 0; at + 1 < nameBytes; at += 2) {
    targetName.text.push_back(static_cast<char16_t>(getLe16(record, kRenameName + at)));
  }
  NamedFile target;
  if (std::uint16_t rc = parseRenameTarget(targetName, &target.drive, &target.system, &target.path, &target.name)) {
    return rc;
  }
  HostSession* sourceSession = theConnectionManager.sessionOfDrive(&source.driveId);
  HostSession* targetSession = nullptr;
  if (!target.drive.str().empty()) {
    char targetDrive = target.drive.str()[0];
    targetSession = theConnectionManager.sessionOfDrive(&targetDrive);
  } else {
    targetSession = theConnectionManager.findSession(target.system);
  }
  if (sourceSession == nullptr) {
    return CLIENT_NOT_ATTACHED;
  }
  if (sourceSession != targetSession) {
    return SERVICE_NOT_SAME_DEVICE;
  }
  std::uint16_t option = record[0] != 0 ? BSMoveReplaceExisting : BSMoveFailIfExists;
  return theConnectionManager.rename(&source.driveId, source.path, source.name, target.path, target.name, option);
}

std::uint16_t dispose(const NtRequest& request, NamedFile& file) {
  const std::uint8_t* record = classRecord(request, 1);
  if (record == nullptr) {
    return kGeneralFailure;
  }
  if (record[0] == 0) {
    return 0;
  }
  if ((getLe32(request.packet, kCreateOptionsParameter) & kOptionDirectory) != 0) {
    return theConnectionManager.deleteDirectory(&file.driveId, file.path, file.name);
  }
  return theConnectionManager.deleteFile(&file.driveId, file.path, file.name);
}

std::uint16_t setOnName(NtRequest& request, std::uint32_t infoClass) {
  putLe32(request.packet, hdr::Information, 0);
  if (infoClass != FILE_RENAME_INFORMATION && infoClass != FILE_DISPOSITION_INFORMATION) {
    return kNotServed;
  }
  NamedFile file;
  if (std::uint16_t rc = parseNtPath(requestText(request), &file.drive, &file.system, &file.path, &file.name)) {
    return rc;
  }
  if (!file.drive.str().empty()) {
    file.driveId = file.drive.str()[0];
  } else if (driveOfSystem(file.system, &file.driveId) != 0) {
    return kPathNotFound;
  }
  std::uint16_t rc = infoClass == FILE_RENAME_INFORMATION ? rename(request, file) : dispose(request, file);
  if (rc == CLIENT_COMM_FAILURE) {
    dropBrokenConnection(theConnectionManager.sessionOfDrive(&file.driveId));
  }
  return rc;
}

}  // namespace

std::uint16_t ntSetInformation(NtRequest& request) {
  TraceScope trace(kTraceSetInformation);
  std::uint32_t infoClass = getLe32(request.packet, kClassParameter);
  trace.data(1, static_cast<std::int32_t>(infoClass));
  if (infoClass == FILE_BASIC_INFORMATION || infoClass == FILE_ALLOCATION_INFORMATION ||
      infoClass == FILE_END_OF_FILE_INFORMATION) {
    return trace.result(setOnHandle(request, infoClass));
  }
  return trace.result(setOnName(request, infoClass));
}
