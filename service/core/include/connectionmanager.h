// ConnectionManager: the one object through which the request services reach the host: host
// sessions found or created by system, drives mapped to sessions, search and directory
// handles under numeric ids, and the name-level operations of a drive with short-lived host
// objects.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "clientrc.h"
#include "coretables.h"
#include "hostobject.h"
#include "hostsession.h"

class ConnectionManager {
 public:
  // Drops the open files and block cache entries of every session it deletes.
  ConnectionManager();
  // Frees the tables only: registered objects and sessions are left as they are.
  virtual ~ConnectionManager();
  ConnectionManager(const ConnectionManager&) = delete;
  ConnectionManager& operator=(const ConnectionManager&) = delete;

  // ---- sessions and drives ----
  CLIENT_RETURN_CODE findOrCreateSession(PiBsString system, PiBsString alt, PiBsString connectName, HostSession** out,
                                         std::uint32_t exchangeOptions);
  // Removes the session's handles, everything registered for it with addSessionDropHook, its
  // table entries, then disconnects and deletes it. Always 0.
  CLIENT_RETURN_CODE deleteSession(HostSession* session);
  CLIENT_RETURN_CODE attachDrive(PiBsString system, PiBsString alt, PiBsString connectName, char* driveId,
                                 PiBsString path, HostSession** brokenSession, std::uint32_t exchangeOptions,
                                 std::uint32_t translate, std::uint16_t mayCreate);
  CLIENT_RETURN_CODE closeDriveObjects(char* driveId);
  CLIENT_RETURN_CODE detachDrive(char* driveId);
  HostSession* findSession(PiBsString system);
  HostSession* sessionOfDrive(char* driveId);
  void registerDrive(char* driveId, HostSession* session);
  void unregisterDrive(char* driveId);
  void removeSessionEntries(HostSession* session);
  HostSession* firstSession();
  HostSession* nextSession();
  CLIENT_RETURN_CODE getConnectName(char* driveId, PiBsString& out);
  CLIENT_RETURN_CODE getConnectName(char* driveId, PiNlString& out);
  CLIENT_RETURN_CODE noop(HostSession* session);
  CLIENT_RETURN_CODE querySpace(char* driveId, std::uint32_t* unitSize, std::uint32_t* totalUnits,
                                std::uint32_t* freeUnits);

  // What else keys state by a session pointer (the block cache, the open files) registers
  // here; deleteSession calls every hook before the session goes, as the pointer may be reused.
  using SessionDropHook = std::function<void(HostSession*)>;
  void addSessionDropHook(SessionDropHook hook);

  // ---- handles ----
  std::uint32_t registerHandle(HostObject* object);
  HostObject* objectOfHandle(std::uint32_t id);
  void removeHandle(std::uint32_t id);
  int findDriveObject(char* driveId, std::uint32_t* id);
  std::uint32_t findDriveSearch(const char* driveId);
  std::size_t handleCount() const { return handleTable.size(); }

  // ---- name-level operations of a drive ----
  CLIENT_RETURN_CODE getAttributes(char* driveId, PiBsString path, PiBsString name, PiBsAttr* out, PiBsEAList* eaNames,
                                   PiBsEAList* eaOut);
  CLIENT_RETURN_CODE setAttributes(char* driveId, PiBsString path, PiBsString name, std::uint32_t changeMask,
                                   PiBsAttr* attr, PiBsEAList* eas);
  // resumeName: at most resumeCapacity units, ended early by a 0 unit; null for none.
  CLIENT_RETURN_CODE findFirst(char* driveId, PiBsString& path, PiBsString& name, PiBsAttr* out, PiBsEAList* eaNames,
                               PiBsEAList* eaOut, const char16_t* resumeName, std::uint32_t resumeCapacity,
                               std::uint32_t resumeIndex, std::uint32_t* id, std::uint32_t queryOption,
                               std::uint16_t maxEntries);
  CLIENT_RETURN_CODE findRestart(PiBsAttr* out, PiBsEAList* eaNames, PiBsEAList* eaOut, const PiBsString* resumeName,
                                 std::uint32_t resumeIndex, std::uint32_t id, std::uint32_t queryOption,
                                 std::uint16_t maxEntries);
  CLIENT_RETURN_CODE findCurrent(std::uint32_t id, PiBsAttr* out, PiBsEAList* eaOut);
  CLIENT_RETURN_CODE findNext(std::uint32_t id, PiBsAttr* out, PiBsEAList* eaOut);
  CLIENT_RETURN_CODE findClose(std::uint32_t id);
  CLIENT_RETURN_CODE deleteFile(char* driveId, PiBsString path, PiBsString name);
  CLIENT_RETURN_CODE openDirectory(char* driveId, PiBsString& path, PiBsString& name, std::uint32_t* id);
  CLIENT_RETURN_CODE closeDirectory(std::uint32_t id);
  CLIENT_RETURN_CODE createDirectory(char* driveId, PiBsString& path, PiBsString& name, PiBsEAList* eas);
  CLIENT_RETURN_CODE deleteDirectory(char* driveId, PiBsString path, PiBsString name);
  CLIENT_RETURN_CODE rename(char* driveId, PiBsString path, PiBsString name, PiBsString newPath, PiBsString newName,
                            std::uint16_t option);

 protected:
  std::uint32_t lastHandleId = 0;

 private:
  std::uint32_t nextHandleId();
  // The drive's session made connected, then a temporary object for path and name.
  template <class Object>
  CLIENT_RETURN_CODE temporary(char* driveId, PiBsString& path, PiBsString& name, std::unique_ptr<Object>& out);
  CLIENT_RETURN_CODE listFirst(HostObject& object, PiBsAttr* out, PiBsEAList* eaNames, PiBsEAList* eaOut,
                               const PiBsString& resume, std::uint32_t resumeIndex, std::uint32_t queryOption,
                               std::uint16_t maxEntries);

  CoreTable<char, HostSession*> driveTable;
  std::size_t sessionIteration = 0;  // the next entry of firstSession/nextSession
  CoreTable<std::uint32_t, std::unique_ptr<HostObject>> handleTable;
  std::vector<SessionDropHook> dropHooks;
};

extern ConnectionManager theConnectionManager;
