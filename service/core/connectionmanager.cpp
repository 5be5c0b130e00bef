// ConnectionManager: sessions by system, drives, handle ids, and the name-level operations
// of a drive; and the process-wide tables.
#include "connectionmanager.h"

#include "blockcache.h"
#include "openfilehandle.h"
#include "pibsupcase.h"

ConnectionManager theConnectionManager;
CoreTable<std::uint32_t, OpenFileHandle*> openFileTable;
CoreTable<HostSession*, SessionDriveEntry> sessionDriveTable;
std::list<PiBsString> translatedExtensionList;
std::list<std::uint32_t> w95SearchOrder;

// The core's own state keyed by session: its open files are closed (their written data go
// out first), then the block cache forgets the session's files.
ConnectionManager::ConnectionManager()
    : dropHooks{[](HostSession* s) { dropSessionOpenFiles(s); },
                [](HostSession* s) { theBlockCache.dropSessionEntries(s); }} {}

ConnectionManager::~ConnectionManager() {
  // Runs at process end: neither the registered objects nor the sessions are deleted, so
  // nothing is sent and no object reaches a session from here.
  for (auto& e : handleTable.entries()) static_cast<void>(e.second.release());
}

// ---- sessions and drives ----

CLIENT_RETURN_CODE ConnectionManager::findOrCreateSession(PiBsString system, PiBsString alt, PiBsString connectName,
                                                          HostSession** out, std::uint32_t exchangeOptions) {
  if (HostSession* s = findSession(system)) {
    *out = s;
    return CLIENT_OK;
  }
  auto s = std::make_unique<HostSession>(system, alt, connectName);
  s->setExchangeOptions(exchangeOptions);
  if (CLIENT_RETURN_CODE r = s->connect()) return r;
  *out = s.release();
  return CLIENT_OK;
}

void ConnectionManager::addSessionDropHook(SessionDropHook hook) { dropHooks.push_back(std::move(hook)); }

CLIENT_RETURN_CODE ConnectionManager::deleteSession(HostSession* s) {
  if (s == nullptr) return CLIENT_OK;
  // Its objects give their working directories back while the session still exists, and
  // nothing keyed by its address outlives it (a new session may get the same address).
  std::vector<std::uint32_t> ids;
  for (const auto& e : handleTable.entries())
    if (e.second->getSession() == s) ids.push_back(e.first);
  for (std::uint32_t id : ids) removeHandle(id);
  for (const SessionDropHook& hook : dropHooks) hook(s);
  sessionDriveTable.remove(s);
  removeSessionEntries(s);
  s->disconnect();
  delete s;
  return CLIENT_OK;
}

CLIENT_RETURN_CODE ConnectionManager::attachDrive(PiBsString system, PiBsString alt, PiBsString connectName,
                                                  char* driveId, PiBsString path, HostSession** brokenSession,
                                                  std::uint32_t exchangeOptions, std::uint32_t translate,
                                                  std::uint16_t mayCreate) {
  HostSession* s = findSession(system);
  bool created = false;
  CLIENT_RETURN_CODE r;
  if (s) {
    r = s->noop();
    *brokenSession = r != CLIENT_OK ? s : nullptr;
  } else if (mayCreate == 0) {
    r = CLIENT_NO_SESSION;
  } else {
    r = findOrCreateSession(system, alt, connectName, &s, exchangeOptions);
    created = r == CLIENT_OK;
  }
  if (r == CLIENT_OK) {
    if (sessionOfDrive(driveId) != nullptr) {
      r = CLIENT_EXISTS;
    } else {
      PiBsString mappedPath(path);
      PiBsWDH* base = s->findWorkingDirectory(path);
      PiBsWDH* w = nullptr;
      r = s->createWorkingDirectory(path, base, &w);
      s->releaseWorkingDirectory(base);
      if (r == CLIENT_OK) {
        r = s->addMappedDrive(*driveId, mappedPath, w, translate);
        if (r == CLIENT_OK) {
          registerDrive(driveId, s);
        } else {
          s->releaseWorkingDirectory(w);
        }
      }
    }
  }
  if (r != CLIENT_OK && created) deleteSession(s);
  return r;
}

CLIENT_RETURN_CODE ConnectionManager::closeDriveObjects(char* driveId) {
  HostSession* s = sessionOfDrive(driveId);
  if (s == nullptr) return CLIENT_NOT_FOUND;
  std::uint32_t id = 0;
  while (findDriveObject(driveId, &id)) {
    HostObject* o = objectOfHandle(id);
    if (o->handleKind == 2) findClose(id);
    if (o->handleKind == 3) closeDirectory(id);
    removeHandle(id);
  }
  return s->findDrive(*driveId) ? CLIENT_OK : CLIENT_NOT_FOUND;
}

CLIENT_RETURN_CODE ConnectionManager::detachDrive(char* driveId) {
  CLIENT_RETURN_CODE r = closeDriveObjects(driveId);
  HostSession* s = sessionOfDrive(driveId);
  if (r != CLIENT_OK || s == nullptr) return CLIENT_NOT_FOUND;
  r = s->removeMappedDrive(*driveId);
  if (r == CLIENT_OK) unregisterDrive(driveId);
  return r;
}

HostSession* ConnectionManager::findSession(PiBsString system) {
  tqmBS_ToUpper(system.text);
  for (auto& e : driveTable.entries()) {
    PiBsString name;
    e.second->getSystemName(name);
    tqmBS_ToUpper(name.text);
    if (name == system) return e.second;
  }
  return nullptr;
}

HostSession* ConnectionManager::sessionOfDrive(char* driveId) {
  if (driveId == nullptr) return nullptr;
  HostSession** s = driveTable.find(*driveId);
  return s ? *s : nullptr;
}

void ConnectionManager::registerDrive(char* driveId, HostSession* s) {
  driveTable.insert(*driveId, s);
  sessionIteration = driveTable.size();
}

void ConnectionManager::unregisterDrive(char* driveId) {
  driveTable.remove(*driveId);
  sessionIteration = driveTable.size();
}

void ConnectionManager::removeSessionEntries(HostSession* s) {
  driveTable.removeIf([&](const auto& e) { return e.second == s; });
  sessionIteration = driveTable.size();
}

HostSession* ConnectionManager::firstSession() {
  sessionIteration = 0;
  return nextSession();
}

HostSession* ConnectionManager::nextSession() {
  if (sessionIteration >= driveTable.size()) return nullptr;
  return driveTable.entries()[sessionIteration++].second;
}

CLIENT_RETURN_CODE ConnectionManager::getConnectName(char* driveId, PiBsString& out) {
  HostSession* s = sessionOfDrive(driveId);
  if (s == nullptr) return CLIENT_NOT_ATTACHED;
  s->getConnectName(out);
  return CLIENT_OK;
}

CLIENT_RETURN_CODE ConnectionManager::getConnectName(char* driveId, PiNlString& out) {
  HostSession* s = sessionOfDrive(driveId);
  if (s == nullptr) return CLIENT_NOT_ATTACHED;
  return s->getConnectName(out);
}

CLIENT_RETURN_CODE ConnectionManager::noop(HostSession* s) {
  if (s == nullptr) return CLIENT_NOT_ATTACHED;
  return s->noop();
}

CLIENT_RETURN_CODE ConnectionManager::querySpace(char* driveId, std::uint32_t* unitSize, std::uint32_t* totalUnits,
                                                 std::uint32_t* freeUnits) {
  HostSession* s = sessionOfDrive(driveId);
  if (s == nullptr) return CLIENT_NOT_ATTACHED;
  return s->querySpace(unitSize, totalUnits, freeUnits);
}

// ---- handles ----

std::uint32_t ConnectionManager::nextHandleId() {
  ++lastHandleId;
  if (lastHandleId == 0) lastHandleId = 1;
  return lastHandleId;
}

std::uint32_t ConnectionManager::registerHandle(HostObject* object) {
  std::uint32_t id = nextHandleId();
  while (handleTable.contains(id)) id = nextHandleId();
  handleTable.insert(id, std::unique_ptr<HostObject>(object));
  return id;
}

HostObject* ConnectionManager::objectOfHandle(std::uint32_t id) {
  auto* o = handleTable.find(id);
  return o ? o->get() : nullptr;
}

void ConnectionManager::removeHandle(std::uint32_t id) {
  // The object goes after its entry: its destructor may reach the manager again.
  std::unique_ptr<HostObject> gone;
  if (auto* o = handleTable.find(id)) gone = std::move(*o);
  handleTable.remove(id);
}

int ConnectionManager::findDriveObject(char* driveId, std::uint32_t* id) {
  for (auto& e : handleTable.entries()) {
    if (e.second->getDriveId() == *driveId) {
      *id = e.first;
      return 1;
    }
  }
  return 0;
}

std::uint32_t ConnectionManager::findDriveSearch(const char* driveId) {
  for (auto& e : handleTable.entries())
    if (e.second->getDriveId() == *driveId && e.second->handleKind == 2) return e.first;
  return 0;
}

// ---- name-level operations ----

template <class Object>
CLIENT_RETURN_CODE ConnectionManager::temporary(char* driveId, PiBsString& path, PiBsString& name,
                                                std::unique_ptr<Object>& out) {
  HostSession* s = sessionOfDrive(driveId);
  if (s == nullptr) return CLIENT_NOT_ATTACHED;
  // Reconnected before the lookup, so the object never holds a handle of a conversation gone.
  if (CLIENT_RETURN_CODE r = s->ensureConnected()) return r;
  PiBsWDH* w = s->findWorkingDirectory(path);
  out = std::make_unique<Object>(*driveId, path, name, w);
  out->setSession(s);
  return CLIENT_OK;
}

CLIENT_RETURN_CODE ConnectionManager::getAttributes(char* driveId, PiBsString path, PiBsString name, PiBsAttr* out,
                                                    PiBsEAList* eaNames, PiBsEAList* eaOut) {
  // Attributes asked for need a list to land in.
  if (eaNames != nullptr && eaOut == nullptr) return CLIENT_NO_MEMORY;
  std::unique_ptr<PathObject> o;
  if (CLIENT_RETURN_CODE r = temporary(driveId, path, name, o)) return r;
  return eaNames == nullptr ? o->getAttributes(out) : o->getAttributesWithEAs(eaNames, eaOut);
}

CLIENT_RETURN_CODE ConnectionManager::setAttributes(char* driveId, PiBsString path, PiBsString name,
                                                    std::uint32_t changeMask, PiBsAttr* attr, PiBsEAList* eas) {
  std::unique_ptr<PathObject> o;
  if (CLIENT_RETURN_CODE r = temporary(driveId, path, name, o)) return r;
  return o->changeAttributes(attr, changeMask, eas);
}

CLIENT_RETURN_CODE ConnectionManager::listFirst(HostObject& o, PiBsAttr* out, PiBsEAList* eaNames, PiBsEAList* eaOut,
                                                const PiBsString& resume, std::uint32_t resumeIndex,
                                                std::uint32_t queryOption, std::uint16_t maxEntries) {
  CLIENT_RETURN_CODE r = o.listAttributes(eaNames, resume, resumeIndex, queryOption, maxEntries);
  o.handleKind = 2;
  if (r == CLIENT_OK) r = o.nextRecord();
  if (r == CLIENT_OK) r = o.parseAttributes(out);
  if (r == CLIENT_OK && eaNames != nullptr) r = o.parseExtendedAttributes(eaOut);
  return r;
}

CLIENT_RETURN_CODE ConnectionManager::findFirst(char* driveId, PiBsString& path, PiBsString& name, PiBsAttr* out,
                                                PiBsEAList* eaNames, PiBsEAList* eaOut, const char16_t* resumeName,
                                                std::uint32_t resumeCapacity, std::uint32_t resumeIndex,
                                                std::uint32_t* id, std::uint32_t queryOption,
                                                std::uint16_t maxEntries) {
  if (eaNames != nullptr && eaOut == nullptr) return CLIENT_NO_MEMORY;
  PiBsString resume;
  for (std::uint32_t i = 0; resumeName != nullptr && i < resumeCapacity && resumeName[i] != 0; ++i)
    resume.text.push_back(resumeName[i]);
  std::unique_ptr<PathObject> o;
  if (CLIENT_RETURN_CODE r = temporary(driveId, path, name, o)) return r;
  CLIENT_RETURN_CODE r = listFirst(*o, out, eaNames, eaOut, resume, resumeIndex, queryOption, maxEntries);
  if (r == CLIENT_OK) *id = registerHandle(o.release());
  return r;
}

CLIENT_RETURN_CODE ConnectionManager::findRestart(PiBsAttr* out, PiBsEAList* eaNames, PiBsEAList* eaOut,
                                                  const PiBsString* resumeName, std::uint32_t resumeIndex,
                                                  std::uint32_t id, std::uint32_t queryOption,
                                                  std::uint16_t maxEntries) {
  HostObject* o = objectOfHandle(id);
  if (o == nullptr) return CLIENT_UNKNOWN_HANDLE;
  if (eaNames != nullptr && eaOut == nullptr) return CLIENT_NO_MEMORY;
  o->dropRecords();
  return listFirst(*o, out, eaNames, eaOut, resumeName ? *resumeName : PiBsString(), resumeIndex, queryOption,
                   maxEntries);
}

CLIENT_RETURN_CODE ConnectionManager::findCurrent(std::uint32_t id, PiBsAttr* out, PiBsEAList* eaOut) {
  HostObject* o = objectOfHandle(id);
  if (o == nullptr) return CLIENT_UNKNOWN_HANDLE;
  CLIENT_RETURN_CODE r = o->parseAttributes(out);
  if (eaOut != nullptr) r = o->parseExtendedAttributes(eaOut);
  return r;
}

CLIENT_RETURN_CODE ConnectionManager::findNext(std::uint32_t id, PiBsAttr* out, PiBsEAList* eaOut) {
  HostObject* o = objectOfHandle(id);
  if (o == nullptr) return CLIENT_UNKNOWN_HANDLE;
  if (CLIENT_RETURN_CODE r = o->nextRecord()) return r;
  return findCurrent(id, out, eaOut);
}

CLIENT_RETURN_CODE ConnectionManager::findClose(std::uint32_t id) {
  if (HostObject* o = objectOfHandle(id)) o->dropRecords();
  return CLIENT_OK;
}

CLIENT_RETURN_CODE ConnectionManager::deleteFile(char* driveId, PiBsString path, PiBsString name) {
  std::unique_ptr<FileObject> o;
  if (CLIENT_RETURN_CODE r = temporary(driveId, path, name, o)) return r;
  return o->deleteFile();
}

CLIENT_RETURN_CODE ConnectionManager::openDirectory(char* driveId, PiBsString& path, PiBsString& name,
                                                    std::uint32_t* id) {
  HostSession* s = sessionOfDrive(driveId);
  if (s == nullptr) return CLIENT_NOT_ATTACHED;
  if (name.text != u".") {
    path.text += name.text;
    path.text += u'/';
  }
  name = PiBsString();
  if (CLIENT_RETURN_CODE r = s->ensureConnected()) return r;
  PiBsWDH* w = s->findWorkingDirectory(path);
  std::size_t n = path.text.size();
  if (n != 0 && path.text.back() == u'/') path.text.pop_back();
  auto o = std::make_unique<PathObject>(*driveId, path, name, w);
  o->setSession(s);
  if (n != 0) {
    if (CLIENT_RETURN_CODE r = o->openAsWorkingDirectory()) return r;
    o->handleKind = 3;
  }
  *id = registerHandle(o.release());
  return CLIENT_OK;
}

CLIENT_RETURN_CODE ConnectionManager::closeDirectory(std::uint32_t) { return CLIENT_OK; }

CLIENT_RETURN_CODE ConnectionManager::createDirectory(char* driveId, PiBsString& path, PiBsString& name,
                                                      PiBsEAList* eas) {
  std::unique_ptr<PathObject> o;
  if (CLIENT_RETURN_CODE r = temporary(driveId, path, name, o)) return r;
  return o->createDirectory(eas);
}

namespace {
PiBsString directoryOf(const PiBsString& path, const PiBsString& name) {
  PiBsString d(path);
  d.text += name.text;
  if (d.text.empty() || d.text.back() != u'/') d.text += u'/';
  return d;
}
}  // namespace

CLIENT_RETURN_CODE ConnectionManager::deleteDirectory(char* driveId, PiBsString path, PiBsString name) {
  PiBsString dir = directoryOf(path, name);
  std::unique_ptr<PathObject> o;
  if (CLIENT_RETURN_CODE r = temporary(driveId, path, name, o)) return r;
  CLIENT_RETURN_CODE r = o->deleteDirectory();
  if (r == CLIENT_OK) o->getSession()->retireWorkingDirectories(dir);
  return r;
}

CLIENT_RETURN_CODE ConnectionManager::rename(char* driveId, PiBsString path, PiBsString name, PiBsString newPath,
                                             PiBsString newName, std::uint16_t option) {
  HostSession* s = sessionOfDrive(driveId);
  if (s == nullptr) return CLIENT_NOT_ATTACHED;
  if (CLIENT_RETURN_CODE r = s->ensureConnected()) return r;
  // The handles of the old directory and below go first, whatever the move's outcome.
  s->retireWorkingDirectories(directoryOf(path, name));
  std::unique_ptr<HostObject> o;
  if (CLIENT_RETURN_CODE r = temporary(driveId, path, name, o)) return r;
  return o->moveTo(newPath, newName, option);
}
