// ntCreate: the name split and its system connected, then by options and access a tree
// connection, a directory opened or created, an attribute handle, an attribute query answered
// with two records, or a file opened or created.
#include "ntcreate.h"

#include "../namerules.h"
#include "../servicestate.h"
#include "accessmap.h"
#include "connect.h"
#include "driveops.h"
#include "handlerecords.h"
#include "inforecords.h"
#include "openfiles.h"
#include "pathparse.h"

#include <blockcache.h>
#include <connectionmanager.h>
#include <globalview.h>
#include <hvxbyteorder.h>
#include <openfilehandle.h>
#include <pibsenum.h>
#include <pitrace.h>
#include <rdrshare.h>

#include <memory>

namespace {

namespace hdr = hvx::rdr::header;
using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;
using hvx::byteorder::putLe64;

constexpr std::uint32_t kTraceCreate = 0x02000110;

// Parameters of the CREATE request.
constexpr std::uint32_t kDesiredAccess = 40;
constexpr std::uint32_t kOptions = 44;
constexpr std::uint32_t kFileAttributes = 48;
constexpr std::uint32_t kShareAccess = 50;
constexpr std::uint32_t kAttempt = 52;
constexpr std::uint32_t kAllocationSize = 56;
// Answer fields of a file.
constexpr std::uint32_t kAnswerAttributes = 48;
constexpr std::uint32_t kAnswerSizes = 56;

// FILE_READ_EA, FILE_WRITE_EA, READ_CONTROL, WRITE_DAC, WRITE_OWNER and SYNCHRONIZE removed.
constexpr std::uint32_t kAccessMask = 0xFFE1FFE7;
constexpr std::uint32_t kWriteAttributes = 0x100;
constexpr std::uint32_t kOptionDirectory = 0x1;
constexpr std::uint32_t kOptionWriteThrough = 0x2;
constexpr std::uint32_t kOptionTreeConnection = 0x80;
constexpr std::uint32_t kOptionRandomAccess = 0x800;
constexpr std::uint32_t kCreateAttributeMask = 0x3F;

constexpr std::uint16_t kPathNotFound = 3;
constexpr std::uint16_t kAccessDenied = 5;
constexpr std::uint16_t kNameInvalid = 7;
constexpr std::uint16_t kNetworkAccessDenied = 65;
constexpr std::uint16_t kNameCollision = 80;
constexpr std::uint16_t kHostExists = 4;

// NT create actions in Information.
constexpr std::uint32_t FILE_OPENED = 1;
constexpr std::uint32_t FILE_CREATED = 2;
constexpr std::uint32_t FILE_OVERWRITTEN = 3;

// Rows: FILE_SUPERSEDE .. FILE_OVERWRITE_IF; columns: drive form, UNC attempt 1, UNC attempt 2.
constexpr std::uint32_t kOpenModes[6][3] = {
    {BSReplaceOrCreate, BSReplaceOrCreate, BSReplaceOrCreate},
    {BSOpenExisting, BSOpenExisting, BSOpenExisting},
    {BSCreateNew, BSCreateNew, BSCreateNew},
    {BSOpenOrCreate, BSOpenExisting, BSCreateNew},
    {BSReplaceExisting, BSReplaceExisting, BSReplaceExisting},
    {BSReplaceOrCreate, BSReplaceExisting, BSReplaceOrCreate},
};

struct CreateRequest {
  std::uint32_t rawAccess;
  std::uint32_t access;
  std::uint32_t options;
  std::uint32_t disposition;
  std::uint16_t fileAttributes;
  std::uint16_t shareAccess;
  std::uint32_t attempt;
  std::uint32_t allocationSize;
  PiBsString name;
  PiNlString drive;
  PiBsString system, path, objName;
  char driveId = 0;
  bool unc = false;
};

CreateRequest readCreate(const NtRequest& request) {
  const std::uint8_t* p = request.packet;
  CreateRequest c;
  c.rawAccess = getLe32(p, kDesiredAccess);
  c.access = c.rawAccess & kAccessMask;
  std::uint32_t options = getLe32(p, kOptions);
  c.options = options & 0xFFFF;
  c.disposition = options >> 24;
  c.fileAttributes = getLe16(p, kFileAttributes);
  c.shareAccess = getLe16(p, kShareAccess);
  c.attempt = getLe32(p, kAttempt);
  c.allocationSize = getLe32(p, kAllocationSize);
  c.name = requestText(request);
  return c;
}

void traceCreate(const TraceScope& trace, const CreateRequest& c) {
  if (!traceOn(TRACE_MASK_DATA)) {
    return;
  }
  std::int32_t point = 1;
  for (std::uint32_t v : {c.access, c.options, c.disposition, std::uint32_t{c.fileAttributes},
                          std::uint32_t{c.shareAccess}, c.allocationSize, c.attempt}) {
    trace.data(point++, static_cast<std::int32_t>(v));
  }
  traceBuffers(trace.id(), TRACE_KIND_DATA, point, static_cast<std::int32_t>(2 * c.name.text.size()),
               c.name.text.data());
}

std::uint16_t createDirectoryEntry(NtRequest& request, CreateRequest& c) {
  if ((c.disposition & 1) != 0) {
    if (c.unc && hasWildcards(c.path) != 0) {
      c.path.text.assign(1, u'/');
    }
    std::uint32_t id = 0;
    std::uint16_t rc = theConnectionManager.openDirectory(&c.driveId, c.path, c.objName, &id);
    if (rc == kAccessDenied) {
      return kNetworkAccessDenied;
    }
    if (rc == 0) {
      putLe32(request.packet, hdr::Information, FILE_OPENED);
      putLe32(request.packet, hdr::HostHandle, createHandleRecord(id, HANDLE_KIND_DIRECTORY));
    }
    return rc;
  }
  std::uint16_t rc = theConnectionManager.createDirectory(&c.driveId, c.path, c.objName, nullptr);
  if (rc == 0) {
    putLe32(request.packet, hdr::Information, FILE_CREATED);
  }
  return rc;
}

std::uint16_t openAttributeHandle(NtRequest& request, CreateRequest& c) {
  if (hasWildcards(c.objName) != 0) {
    return kNameInvalid;
  }
  PiBsAttr scratch;
  std::uint32_t id = 0;
  std::uint16_t rc = theConnectionManager.findFirst(&c.driveId, c.path, c.objName, &scratch, nullptr, nullptr, nullptr,
                                                    0, 0, &id, 2, 1);
  if (rc == 0) {
    putLe32(request.packet, hdr::HostHandle, createHandleRecord(id, HANDLE_KIND_ATTRIBUTES));
    putLe32(request.packet, hdr::Information, FILE_OPENED);
  }
  return rc;
}

// The driver takes the basic record at 0 and the standard one at 40 and keeps no handle.
std::uint16_t answerAttributeQuery(NtRequest& request, CreateRequest& c) {
  if (hasWildcards(c.objName) != 0) {
    return kNameInvalid;
  }
  PiBsAttr scratch;
  std::uint16_t rc = theConnectionManager.getAttributes(&c.driveId, c.path, c.objName, &scratch, nullptr, nullptr);
  if (rc != 0) {
    return rc;
  }
  std::uint32_t bytes = 0;
  if (buildInfoRecord(scratch, request.data, kBasicInformationLength, FILE_BASIC_INFORMATION, &bytes, c.objName) == 0) {
    putLe32(request.packet, hdr::Information, FILE_OPENED);
  }
  buildStandardInfo(scratch, request.data + kBasicInformationLength);
  return 0;
}

std::uint32_t translationOf(HostSession* session, const CreateRequest& c) {
  if (session->isTranslationEnabled(c.driveId) == 0) {
    return 0;
  }
  if (translateAllFlag != 0) {
    return 1;
  }
  std::size_t dot = c.objName.text.rfind(u'.');
  if (dot == std::u16string::npos) {
    return translateNoExtensionFlag;
  }
  return GlobalView::isExtConverted(PiBsString(upperCaseCopy(c.objName.text.substr(dot + 1))));
}

std::uint16_t openOrCreateFile(NtRequest& request, CreateRequest& c, HostSession*& session) {
  std::uint32_t mode = ntOpenMode(c.disposition, c.unc, c.attempt);
  std::uint32_t access = hostAccessMode(c.access);
  std::uint32_t share = hostShareMode(c.shareAccess);
  std::uint32_t writeThrough = (c.options & kOptionWriteThrough) != 0 ? 1 : 0;
  int cacheMode = (c.options & kOptionRandomAccess) != 0 ? 1 : 2;
  std::uint32_t initialSize = mode == BSOpenExisting ? 0 : c.allocationSize;

  session = theConnectionManager.sessionOfDrive(&c.driveId);
  if (session == nullptr) {
    return CLIENT_NOT_ATTACHED;
  }
  // A broken session reconnects before a working directory is taken from it.
  if (std::uint16_t rc = session->ensureConnected()) {
    return rc;
  }
  PiBsWDH* wdh = session->findWorkingDirectory(c.path);
  std::uint32_t translate = translationOf(session, c);
  std::uint32_t multimedia = 0;
  if (isMultimediaName(c.objName) != 0) {
    cacheMode = 1;
    multimedia = 1;
  }
  auto file = std::make_unique<OpenFileHandle>(c.driveId, session, c.path, c.objName, wdh, &theBlockCache);
  std::uint32_t action = BSActionOpened;
  std::uint16_t rc;
  if (mode == BSOpenExisting) {
    rc = file->open(access, share, mode, writeThrough, cacheMode, multimedia, translate);
    if (rc == kHostExists) {
      rc = kAccessDenied;
    }
  } else {
    file->multimedia = multimedia;
    rc = file->create(access, share, mode, c.fileAttributes & kCreateAttributeMask, initialSize, writeThrough,
                      cacheMode, translate, nullptr, &action);
    if (rc == kHostExists) {
      rc = mode == BSCreateNew ? kNameCollision : kAccessDenied;
    }
  }
  if (rc != 0) {
    return rc;
  }
  std::uint32_t information = FILE_OVERWRITTEN;
  if (mode == BSOpenExisting || action == BSActionOpened) {
    information = FILE_OPENED;
  } else if (action == BSActionCreated) {
    information = FILE_CREATED;
  }
  const PiBsAttr* attr = file->file.getAttr();
  std::uint8_t* p = request.packet;
  putLe16(p, kAnswerAttributes, static_cast<std::uint16_t>(attr->fixedAttributes & 0xFFFF));
  for (std::uint32_t i = 0; i < 3; ++i) {
    putLe64(p, kAnswerSizes + 8 * i, attr->size);
  }
  putLe32(p, hdr::Information, information);
  putLe32(p, hdr::HostHandle, createHandleRecord(allocOpenFileId(file.release()), HANDLE_KIND_FILE));
  return 0;
}

std::uint16_t createByKind(NtRequest& request, CreateRequest& c, HostSession*& session) {
  if (std::uint16_t rc = parseNtPath(c.name, &c.drive, &c.system, &c.path, &c.objName)) {
    return rc;
  }
  c.unc = c.drive.str().empty();
  bool treeConnection = (c.options & kOptionTreeConnection) != 0;
  if (treeConnection) {
    std::uint32_t accepted = 0;
    std::uint32_t hostHandle = 0;
    std::uint16_t rc =
        connectPath(c.name.text.data(), static_cast<std::uint32_t>(2 * c.name.text.size()), &accepted, &hostHandle);
    if (rc == 0) {
      putLe32(request.packet, hdr::HostHandle, hostHandle);
      putLe32(request.packet, hdr::Information, FILE_CREATED);
    }
    return rc;
  }
  if (c.unc) {
    if (driveOfSystem(c.system, &c.driveId) != 0) {
      std::uint32_t accepted = 0;
      if (connectPath(c.name.text.data(), static_cast<std::uint32_t>(2 * c.name.text.size()), &accepted, nullptr) !=
              0 ||
          driveOfSystem(c.system, &c.driveId) != 0) {
        return kPathNotFound;
      }
    }
  } else {
    c.driveId = c.drive.str()[0];
  }
  if ((c.options & kOptionDirectory) != 0) {
    return createDirectoryEntry(request, c);
  }
  if (c.access == kWriteAttributes) {
    return openAttributeHandle(request, c);
  }
  if (hvx::rdr::isAttributeOnlyOpen(c.rawAccess)) {
    return answerAttributeQuery(request, c);
  }
  return openOrCreateFile(request, c, session);
}

}  // namespace

std::uint32_t ntOpenMode(std::uint32_t disposition, bool uncForm, std::uint32_t attempt) {
  if (disposition >= 6) {
    return BSReplaceExisting;
  }
  std::size_t column = !uncForm ? 0 : (attempt == kAttemptSecond ? 2 : 1);
  return kOpenModes[disposition][column];
}

std::uint16_t ntCreate(NtRequest& request) {
  TraceScope trace(kTraceCreate);
  putLe32(request.packet, hdr::HostHandle, 0);
  putLe32(request.packet, hdr::Information, 0);
  CreateRequest c = readCreate(request);
  traceCreate(trace, c);
  HostSession* session = nullptr;
  std::uint16_t rc = createByKind(request, c, session);
  if (rc == CLIENT_COMM_FAILURE) {
    dropBrokenConnection(session != nullptr ? session : theConnectionManager.sessionOfDrive(&c.driveId));
  }
  return trace.result(rc);
}
