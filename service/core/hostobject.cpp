// HostObject and PathObject: construction with the process's name converter, the requests by
// name (directories, attributes, move, copy), listings and their records, and the object's
// own working directory.
#include "hostobject.h"

#include "objectexchange.h"
#include "tqmnl.h"

namespace {
PiNlConverter* theNameConverter = nullptr;

void deleteAll(PiBbBitStreamList& list) {
  for (PiBbBitStream* b : list) delete b;
  list.clear();
}
}  // namespace

PiNlConverter* HostObject::nameConverter() { return theNameConverter; }

void HostObject::deleteConverter() {
  if (theNameConverter) tqmNL_DeleteConverter(theNameConverter);
  theNameConverter = nullptr;
}

HostObject::HostObject(char drive, PiBsString& p, PiBsString& n, PiBsWDH* w)
    : driveId(drive), name(n), path(p), wdh(w) {
  if (theNameConverter == nullptr) {
    PiNlConverter* handle = nullptr;
    int rc = tqmNL_CreateConverter(NL_CCSID_UNICODE_HOST, NL_CCSID_UNICODE, &handle, 1, 0, nullptr);
    if (rc == 0) {
      theNameConverter = handle;
    } else if (handle != nullptr) {
      tqmNL_DeleteConverter(handle);
    }
  }
}

HostObject::~HostObject() {
  if (session) session->releaseWorkingDirectory(wdh);
  if (records) deleteAll(*records);
}

PathObject::PathObject(char drive, PiBsString& p, PiBsString& n, PiBsWDH* w) : HostObject(drive, p, n, w) {}
PathObject::~PathObject() = default;

void HostObject::setSession(HostSession* s) { session = s; }

PiBsAttr* HostObject::getAttr() {
  if (!attr) attr = std::make_unique<PiBsAttr>();
  return attr.get();
}

CLIENT_RETURN_CODE HostObject::setAttr(PiBsAttr* a) {
  if (a != attr.get()) attr.reset(a);
  return CLIENT_OK;
}

void HostObject::setFixedAttributes(std::uint32_t value) { getAttr()->fixedAttributes = value; }
std::uint32_t HostObject::getFixedAttributes() { return getAttr()->fixedAttributes; }
void HostObject::setFixedAttr(BSFixedAttribute mask) { getAttr()->setFixedAttr(mask); }
std::uint32_t HostObject::getFixedAttr(BSFixedAttribute mask) { return getAttr()->getFixedAttr(mask); }

void HostObject::setCurrent(PiBbBitStream* entry) { current.reset(entry); }

CLIENT_RETURN_CODE HostObject::ready() {
  if (session == nullptr) return CLIENT_NOT_ATTACHED;
  return session->ensureConnected();
}

void HostObject::stampNames(PiBsRequest& request, PiBsString& pathOut) {
  request.ccsid = session->getCcsid();
  request.wdh = session->resolveTarget(wdh, path, pathOut);
}

CLIENT_RETURN_CODE HostObject::createDirectory(PiBsEAList* eas) {
  if (CLIENT_RETURN_CODE r = ready()) return r;
  PiBsCreateDirectoryDataStream request;
  PiBsString p;
  stampNames(request, p);
  request.setDirectoryName(p, name);
  request.extendedAttributes = eas;
  PiBsRCReply reply;
  return exchange(request, &reply);
}

CLIENT_RETURN_CODE HostObject::deleteDirectory() {
  if (CLIENT_RETURN_CODE r = ready()) return r;
  PiBsDeleteDirectoryDataStream request;
  PiBsString p;
  stampNames(request, p);
  request.setDirectoryName(p, name);
  PiBsRCReply reply;
  return exchange(request, &reply);
}

CLIENT_RETURN_CODE HostObject::changeAttributes(PiBsAttr* a, std::uint32_t changeMask, PiBsEAList* eas) {
  if (CLIENT_RETURN_CODE r = ready()) return r;
  PiBsChangeFileAttributesDataStream request;
  stampNames(request, request.pathName);
  request.fileName = name;
  request.fileHandle = fileHandle;
  request.attributes = a;
  request.changeMask = changeMask;
  request.extendedAttributes = eas;
  PiBsRCReply reply;
  return exchange(request, &reply);
}

CLIENT_RETURN_CODE HostObject::moveOrCopy(PiBsString& newPath, PiBsString& newName, std::uint16_t option, bool move) {
  if (CLIENT_RETURN_CODE r = ready()) return r;
  PiBsString rest(newPath);
  PiBsWDH* target = session->findWorkingDirectory(rest);
  CLIENT_RETURN_CODE r;
  if (move) {
    PiBsMoveFileDataStream request;
    stampNames(request, request.sourcePathName);
    request.sourceFileName = name;
    request.targetWDH = session->resolveTarget(target, rest, request.targetPathName);
    request.targetFileName = newName;
    request.moveOption = option;
    PiBsRCReply reply;
    r = exchange(request, &reply);
  } else {
    PiBsCopyFileDataStream request;
    stampNames(request, request.sourcePathName);
    request.sourceFileName = name;
    request.targetWDH = session->resolveTarget(target, rest, request.targetPathName);
    request.targetFileName = newName;
    request.copyOption = static_cast<std::uint16_t>(openMode & 0xFFFF);
    PiBsRCReply reply;
    r = exchange(request, &reply);
  }
  session->releaseWorkingDirectory(target);
  return r;
}

CLIENT_RETURN_CODE HostObject::moveTo(PiBsString newPath, PiBsString newName, std::uint16_t option) {
  return moveOrCopy(newPath, newName, option, true);
}

CLIENT_RETURN_CODE HostObject::copyTo(PiBsString newPath, PiBsString newName) {
  return moveOrCopy(newPath, newName, 0, false);
}

// ---- listings ----

CLIENT_RETURN_CODE HostObject::listAttributes(PiBsEAList* eaNames, const PiBsString& resumeName,
                                              std::uint32_t resumeIndex, std::uint32_t queryOption,
                                              std::uint16_t maxEntries) {
  if (session == nullptr) return CLIENT_NOT_ATTACHED;
  moreOnHost = 0;
  if (CLIENT_RETURN_CODE r = session->ensureConnected()) return r;
  PiBsListFileAttributesDataStream request;
  stampNames(request, request.pathName);
  request.fileName = name;
  request.fileHandle = fileHandle;
  if (resumeIndex != 0) {
    request.resumeIndex = resumeIndex;
  } else {
    request.resumeName = resumeName;
  }
  request.queryOption = static_cast<std::uint16_t>(queryOption);
  request.maxEntries = maxEntries;
  request.extendedAttributes = eaNames;
  if (records) {
    deleteAll(*records);
  } else {
    records = std::make_unique<PiBbBitStreamList>();
  }
  if (unsigned m = request.makeSendable()) return static_cast<CLIENT_RETURN_CODE>(m);
  PiBsListFileAttributesReply reply(*records);
  if (CLIENT_RETURN_CODE r = session->sendRequest(&request, &reply)) return r;
  bool entries = !records->empty();
  if (reply.rc == 0) {
    if (!entries) {
      reply.rc = CLIENT_NO_ENTRIES;
      return CLIENT_NO_ENTRIES;
    }
    moreOnHost = 1;
    return CLIENT_OK;
  }
  if (entries) {
    reply.rc = 0;
    return CLIENT_OK;
  }
  return reply.rc;
}

CLIENT_RETURN_CODE HostObject::nextRecord() {
  current.reset();
  if (!records || records->empty()) return CLIENT_NO_MORE_RECORDS;
  current.reset(records->front());
  records->pop_front();
  return CLIENT_OK;
}

CLIENT_RETURN_CODE HostObject::dropRecords() {
  if (records) deleteAll(*records);
  records.reset();
  current.reset();
  return CLIENT_OK;
}

CLIENT_RETURN_CODE HostObject::getAttributes(PiBsAttr* out) {
  CLIENT_RETURN_CODE r = listAttributes(nullptr, PiBsString(), 0, 2, 0xFFFF);
  if (r != CLIENT_OK) return r;
  if (nextRecord() != CLIENT_OK || parseAttributes(out) != CLIENT_OK) return CLIENT_BAD_REPLY;
  return CLIENT_OK;
}

CLIENT_RETURN_CODE HostObject::getAttributesWithEAs(PiBsEAList* eaNames, PiBsEAList* eaOut) {
  CLIENT_RETURN_CODE r = listAttributes(eaNames, PiBsString(), 0, 2, 0xFFFF);
  if (r != CLIENT_OK) return r;
  if (nextRecord() != CLIENT_OK || parseExtendedAttributes(eaOut) != CLIENT_OK) return CLIENT_BAD_REPLY;
  return CLIENT_OK;
}

// ---- the object's working directory ----

CLIENT_RETURN_CODE HostObject::openAsWorkingDirectory() {
  if (CLIENT_RETURN_CODE r = ready()) return r;
  // The directory is named by path alone: a name left over would name a file inside it.
  if (!name.text.empty()) return CLIENT_NO_MEMORY;
  PiBsString rel(path);
  PiBsWDH* w = nullptr;
  CLIENT_RETURN_CODE r = session->createWorkingDirectory(rel, wdh, &w);
  if (r != CLIENT_OK) return r;
  setWDH(w);
  path = PiBsString();
  return CLIENT_OK;
}

void HostObject::setWDH(PiBsWDH* w) {
  if (session) session->releaseWorkingDirectory(wdh);
  wdh = w;
}
