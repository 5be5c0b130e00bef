// HostSession: the client core's connection to one host system (sign-on, work queue,
// attribute exchange, every request to the host and back), its mapped drives (DriveRecord)
// and its cache of working-directory handles; SignOnAgent, the session's sign-on step.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "clientrc.h"
#include "globalview.h"
#include "pibs.h"
#include "picosystemworkqueue.h"
#include "pinlstr.h"
#include "pisysecurity.h"

// One mapped drive of a session.
class DriveRecord {
 public:
  explicit DriveRecord(char driveId);
  virtual ~DriveRecord();
  DriveRecord(const DriveRecord&) = delete;
  DriveRecord& operator=(const DriveRecord&) = delete;
  virtual char getDriveId() const;
  virtual void setPath(const PiBsString& p);
  virtual void getPath(PiBsString& out) const;

  char driveId;
  std::uint32_t tag = 0;        // read and written by the Windows 95 network functions
  PiBsString path;              // the host path the drive is mapped to
  PiBsWDH* wdh = nullptr;       // the drive's working directory (one reference)
  std::uint32_t translate = 0;  // text translation of the drive's files
};

// Verifies the user's sign-on data for the session's system.
class SignOnAgent {
 public:
  enum : int { SIGNON_VERIFY_FAILED = 4004 };
  SignOnAgent() = default;
  virtual ~SignOnAgent();
  SignOnAgent(const SignOnAgent&) = delete;
  SignOnAgent& operator=(const SignOnAgent&) = delete;

  void setSystemName(const PiNlString& name);
  int signOn(int* code);
  int verify(int* code);
  int markSignedOn(int* code);
  PiSySecurity& getSecurity() { return security; }
  void release();
  void logFailure(int* code);

  std::uint32_t verified = 0;
  std::uint32_t signedOn = 0;
  PiNlString systemName;
  PiSySecurity security;
};

class HostSession {
 public:
  HostSession(PiBsString& systemName, PiBsString& altName, PiBsString& connectName);
  virtual ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  virtual void getSystemName(PiBsString& out);
  virtual void getAltName(PiBsString& out);
  // The connect name as single-byte text (CCSID 0); 0x800E when a unit is above 0x7F (out empty).
  virtual CLIENT_RETURN_CODE getConnectName(PiNlString& out);
  virtual void getConnectName(PiBsString& out);
  virtual CLIENT_RETURN_CODE connect();
  virtual CLIENT_RETURN_CODE disconnect();
  virtual CLIENT_RETURN_CODE addMappedDrive(char driveId, const PiBsString& path, PiBsWDH* wdh,
                                            std::uint32_t translate);
  virtual CLIENT_RETURN_CODE removeMappedDrive(char driveId);
  virtual char firstMappedDrive();
  virtual char nextMappedDrive();
  virtual CLIENT_RETURN_CODE querySpace(std::uint32_t* unitSize, std::uint32_t* totalUnits, std::uint32_t* freeUnits);
  virtual CLIENT_RETURN_CODE getMappedPath(char driveId, PiNlString& out);
  virtual CLIENT_RETURN_CODE getMappedPath(char driveId, PiBsString& out);
  virtual std::uint16_t getCcsid();
  virtual std::uint32_t nextCorrelationId();
  // One exchange; a null reply awaits none. A session that must reconnect first reconnects
  // and sends nothing: the request was built with handles of the conversation that is gone.
  virtual CLIENT_RETURN_CODE sendRequest(PiBbDataStream* request, PiBbDataStream* reply);

  CLIENT_RETURN_CODE noop();
  // Host control request; a reply larger than outCapacity copies nothing and gives 0x800A.
  CLIENT_RETURN_CODE ioctl(const void* data, std::uint32_t function, std::uint32_t length, void* out,
                           std::uint32_t outCapacity, std::uint32_t* outLength);
  std::uint32_t isTranslationEnabled(char driveId);
  std::uint32_t getDriveTag(char driveId);
  DriveRecord* setDriveTag(char driveId, std::uint32_t tag);
  DriveRecord* findDrive(char driveId);

  // Reconnects a broken session whose reconnection is allowed; every operation runs it before
  // it looks up a working directory. 0 when the session is usable (or broken without
  // permission, when the request fails without traffic), 0x8009 when the reconnection failed.
  CLIENT_RETURN_CODE ensureConnected();
  // The request services' permission to reconnect.
  void allowReconnect() { reconnectAllowed = 1; }
  bool isBroken() const { return broken != 0; }
  bool mayReconnect() const { return reconnectAllowed != 0; }
  std::uint16_t getPcCcsid() const { return pcCcsid; }
  std::uint32_t getLastQueueRc() const { return lastQueueRc; }
  const std::vector<std::uint16_t>& hostCcsids() const { return ccsidList; }
  void setExchangeOptions(std::uint32_t options) { exchangeOptions = options; }

  // ---- working-directory handles ----
  // The entry whose path is the longest prefix of path (one reference more); cuts that path
  // from the front of path. Falls back to the root entry, counted like any other.
  PiBsWDH* findWorkingDirectory(PiBsString& path);
  // A handle for base's path followed by relativePath (one reference); an empty relativePath
  // gives base itself with one reference more.
  CLIENT_RETURN_CODE createWorkingDirectory(PiBsString& relativePath, PiBsWDH* base, PiBsWDH** out);
  void releaseWorkingDirectory(PiBsWDH* entry);
  void deleteWorkingDirectory(PiBsWDH* entry);
  int isKnownDirectory(PiBsString path);
  // Forgets every live entry without telling the host: the handles died with the conversation.
  // Holders keep their entries, which now name their files by full path, until they release.
  void discardWorkingDirectories();
  void recreateDriveDirectories();
  void addWorkingDirectory(PiBsWDH* entry);
  void removeWorkingDirectory(PiBsWDH* entry);
  // Retires the handles of dir (a path ending in "/") and of every entry below it: DeleteWDH
  // for each, and their holders go on with handle 1 and the old full path.
  void retireWorkingDirectories(const PiBsString& dir);
  // The handle a request through entry carries and the path it names relPath by: a live
  // entry's handle and relPath; for a retired or stale entry handle 1 and its full path.
  std::uint32_t resolveTarget(const PiBsWDH* entry, const PiBsString& relPath, PiBsString& outPath) const;
  // Live entries, newest first, and entries held after being retired or discarded.
  const std::list<std::unique_ptr<PiBsWDH>>& liveDirectories() const { return workingDirectories; }
  std::size_t detachedDirectoryCount() const { return detachedDirectories.size(); }

  // Upper-cases path as the handle cache compares it (the "/ZPOSIXFS/" rule).
  static void normalise(PiBsString& path);

 private:
  CLIENT_RETURN_CODE reconnect();
  CLIENT_RETURN_CODE exchangeAttributes();
  std::list<std::unique_ptr<PiBsWDH>>::iterator findLive(const PiBsWDH* entry);
  std::list<std::unique_ptr<PiBsWDH>>::iterator findDetached(const PiBsWDH* entry);

  GlobalView configView;
  std::uint32_t lastCorrelationId = 0;
  PiBsString altName, systemName, connectName;
  std::uint32_t broken = 0;
  std::uint32_t reconnectAllowed = 0;
  std::uint32_t exchangeOptions = 2;
  SignOnAgent signOnAgent;
  PiCoSystemWorkQueue workQueue{0};
  std::uint16_t pcCcsid = 0;
  std::uint16_t driveCursor = 0;
  std::uint16_t hostCcsid = 0xF200;
  std::vector<std::uint16_t> ccsidList;
  std::list<std::unique_ptr<PiBsWDH>> workingDirectories;   // live, newest first
  std::list<std::unique_ptr<PiBsWDH>> detachedDirectories;  // retired or stale, until released
  std::list<std::unique_ptr<DriveRecord>> drives;
  std::uint32_t lastQueueRc = 0;
  PiBsString rootPath{u"/"};
  PiBsString posixPrefix{u"/ZPOSIXFS"};
};

// The work-queue start table of connect.
CLIENT_RETURN_CODE coreStartResult(std::uint32_t queueRc);
// The sign-on failure table of connect, by the security object's return code.
CLIENT_RETURN_CODE coreSignOnResult(unsigned securityRc);
