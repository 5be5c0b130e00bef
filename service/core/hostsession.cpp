// HostSession: connect (sign-on, queue start, attribute exchange), the exchange of every
// request with the host and the reconnection of a broken session, the connection requests
// (no-op, space, control) and the mapped drives.
#include <algorithm>
#include <cstring>

#include "coretrace.h"
#include "hostsession.h"
#include "tqmnl.h"

CLIENT_RETURN_CODE coreStartResult(std::uint32_t queueRc) {
  switch (queueRc) {
    case PiCoSystemWorkQueue::RC_OK: return CLIENT_OK;
    case PiCoSystemWorkQueue::RC_NOT_VERIFIED: return CLIENT_SIGNON_FAILED;
    case PiCoSystemWorkQueue::RC_NO_CONVERSATION: return CLIENT_NO_CONVERSATION;
    case PiCoSystemWorkQueue::RC_CONVERSATION_3: return CLIENT_SIGNON_FAILED;
    case PiCoSystemWorkQueue::RC_CONVERSATION_4: return CLIENT_CONVERSATION_FAILED;
    default: return CLIENT_COMM_FAILURE;
  }
}

CLIENT_RETURN_CODE coreSignOnResult(unsigned securityRc) {
  switch (securityRc) {
    case 13: return CLIENT_SIGNON_DENIED;
    case 16:
    case 17:
    case 25: return CLIENT_SIGNON_REJECTED;
    default: return CLIENT_SIGNON_FAILED;
  }
}

HostSession::HostSession(PiBsString& system, PiBsString& alt, PiBsString& connect)
    : altName(alt), systemName(system), connectName(connect) {
  TraceScope scope(coretrace::kSessionConstruct);
  int cp = 0, ccsid = 0;
  if (tqmNL_CodePageGet(&cp) == 0 && tqmNL_CodePageToCCSID(cp, &ccsid) == 0)
    pcCcsid = static_cast<std::uint16_t>(ccsid);
}

HostSession::~HostSession() {
  TraceScope scope(coretrace::kSessionDestruct);
  // The drive records' references die with the entries; nothing is sent.
  drives.clear();
  workingDirectories.clear();
  detachedDirectories.clear();
  ccsidList.clear();
}

void HostSession::getSystemName(PiBsString& out) { out = systemName; }
void HostSession::getAltName(PiBsString& out) { out = altName; }
void HostSession::getConnectName(PiBsString& out) { out = connectName; }

namespace {
// Single-byte text of a host name; false (out empty) when a unit does not fit in seven bits.
bool narrow(const PiBsString& in, PiNlString& out) {
  std::string bytes;
  bytes.reserve(in.text.size());
  for (char16_t u : in.text) {
    if (u > 0x7F) {
      out = PiNlString();
      return false;
    }
    bytes.push_back(static_cast<char>(u));
  }
  out = PiNlString(bytes);
  out.ccsid(0);
  return true;
}
}  // namespace

CLIENT_RETURN_CODE HostSession::getConnectName(PiNlString& out) {
  return narrow(connectName, out) ? CLIENT_OK : CLIENT_SIGNON_REJECTED;
}

CLIENT_RETURN_CODE HostSession::connect() {
  TraceScope scope(coretrace::kConnect);
  PiNlString name;
  if (getConnectName(name) != CLIENT_OK) return scope.result(CLIENT_SIGNON_REJECTED);
  signOnAgent.setSystemName(name);
  if (configView.isMx770SharedFoldersEnabled(name.str()) == 0) return scope.result(CLIENT_COMM_FAILURE);
  int code = 0;
  if (!signOnAgent.signOn(&code)) return scope.result(coreSignOnResult(signOnAgent.getSecurity().getRC()));
  PiSySecurity security(signOnAgent.getSecurity());
  CLIENT_RETURN_CODE r = coreStartResult(workQueue.start(name, security));
  if (r != CLIENT_OK) return scope.result(r);
  r = exchangeAttributes();
  // A queue that started for a connect that failed is stopped, so a later connect can start it.
  if (r != CLIENT_OK) workQueue.stop();
  return scope.result(r);
}

CLIENT_RETURN_CODE HostSession::exchangeAttributes() {
  PiBsExsat exsat;
  exsat.exchangeLevel = 0;
  exsat.exchangeLimit = 0xFFFFFFFF;
  exsat.exchangeOptions = static_cast<std::uint16_t>(exchangeOptions);
  exsat.ccsidList = {0xF200};
  if (unsigned m = exsat.makeSendable()) return static_cast<CLIENT_RETURN_CODE>(m);
  PiBsExsatReply reply;
  if (sendRequest(&exsat, &reply) != CLIENT_OK) return coreStartResult(lastQueueRc);
  if (reply.rc != 0) return CLIENT_COMM_FAILURE;
  std::size_t n = reply.ccsidList.size();
  for (std::size_t i = 0; i < n; ++i) ccsidList.push_back(reply.getNextCCSID());
  if (!ccsidList.empty()) hostCcsid = ccsidList.front();
  return CLIENT_OK;
}

CLIENT_RETURN_CODE HostSession::disconnect() {
  TraceScope scope(coretrace::kDisconnect);
  return scope.result(workQueue.stop() != PiCoSystemWorkQueue::RC_OK ? CLIENT_COMM_FAILURE : CLIENT_OK);
}

CLIENT_RETURN_CODE HostSession::reconnect() {
  broken = 0;
  if (connect() != CLIENT_OK) {
    broken = 1;  // reconnectAllowed stays, so the next request tries again
    return CLIENT_COMM_FAILURE;
  }
  discardWorkingDirectories();
  recreateDriveDirectories();
  return CLIENT_OK;
}

CLIENT_RETURN_CODE HostSession::ensureConnected() {
  if (broken && reconnectAllowed) return reconnect();
  return CLIENT_OK;
}

CLIENT_RETURN_CODE HostSession::sendRequest(PiBbDataStream* request, PiBbDataStream* reply) {
  if (broken && reconnectAllowed) {
    // The request was built before the reconnection and may carry handles of the old
    // conversation: it is not sent.
    reconnect();
    return CLIENT_COMM_FAILURE;
  }
  PiCoSingleWorkOrder order(request, reply);
  order.setCorrelationID(nextCorrelationId());
  lastQueueRc = workQueue.enq(order);
  if (lastQueueRc == 0) lastQueueRc = workQueue.deqWait(order);
  if (lastQueueRc == 0) return CLIENT_OK;
  broken = 1;
  reconnectAllowed = 0;
  workQueue.stop();
  return CLIENT_COMM_FAILURE;
}

std::uint16_t HostSession::getCcsid() { return hostCcsid; }

std::uint32_t HostSession::nextCorrelationId() { return ++lastCorrelationId; }

CLIENT_RETURN_CODE HostSession::noop() {
  TraceScope scope(coretrace::kNoop);
  if (CLIENT_RETURN_CODE r = ensureConnected()) return scope.result(r);
  PiBsNoopDataStream request;
  if (unsigned m = request.makeSendable()) return scope.result(static_cast<CLIENT_RETURN_CODE>(m));
  PiBsRCReply reply;
  return scope.result(sendRequest(&request, &reply));
}

CLIENT_RETURN_CODE HostSession::querySpace(std::uint32_t* unitSize, std::uint32_t* totalUnits,
                                           std::uint32_t* freeUnits) {
  TraceScope scope(coretrace::kQuerySpace);
  if (CLIENT_RETURN_CODE r = ensureConnected()) return scope.result(r);
  PiBsQuerySpaceDataStream request;
  if (unsigned m = request.makeSendable()) return scope.result(static_cast<CLIENT_RETURN_CODE>(m));
  PiBsQuerySpaceReply reply;
  if (CLIENT_RETURN_CODE r = sendRequest(&request, &reply)) return scope.result(r);
  if (reply.rc != 0) return scope.result(reply.rc);
  *unitSize = reply.unitSize;
  *totalUnits = reply.totalUnits;
  *freeUnits = reply.freeUnits;
  if (traceOn(TRACE_MASK_DATA)) {
    std::uint32_t values[3] = {reply.unitSize, reply.totalUnits, reply.freeUnits};
    traceRecord(TRACE_KIND_DATA, 1, sizeof values, values);
  }
  return scope.result(CLIENT_OK);
}

CLIENT_RETURN_CODE HostSession::ioctl(const void* data, std::uint32_t function, std::uint32_t length, void* out,
                                      std::uint32_t outCapacity, std::uint32_t* outLength) {
  TraceScope scope(coretrace::kIoctl);
  scope.data(1, static_cast<std::int32_t>(function));
  if (CLIENT_RETURN_CODE r = ensureConnected()) return scope.result(r);
  PiBsIOCTLDataStream request;
  request.data = static_cast<const unsigned char*>(data);
  request.length = length;
  request.controlCode = function;
  if (unsigned m = request.makeSendable()) return scope.result(static_cast<CLIENT_RETURN_CODE>(m));
  PiBsIOCTLReply reply;
  if (CLIENT_RETURN_CODE r = sendRequest(&request, &reply)) return scope.result(r);
  if (reply.rc != 0) return scope.result(CLIENT_CONTROL_REFUSED);
  // The whole answer fits the caller's buffer or nothing of it is copied.
  if (reply.dataSize > outCapacity) return scope.result(CLIENT_BAD_REPLY);
  if (reply.dataSize != 0 && reply.getData(out, outCapacity) == 0) return scope.result(CLIENT_BAD_REPLY);
  *outLength = reply.dataSize;
  return scope.result(CLIENT_OK);
}

// ---- mapped drives ----

DriveRecord* HostSession::findDrive(char driveId) {
  for (auto& d : drives)
    if (d->getDriveId() == driveId) return d.get();
  return nullptr;
}

CLIENT_RETURN_CODE HostSession::addMappedDrive(char driveId, const PiBsString& path, PiBsWDH* wdh,
                                               std::uint32_t translate) {
  TraceScope scope(coretrace::kAddMappedDrive);
  if (findDrive(driveId) != nullptr) return scope.result(CLIENT_EXISTS);
  auto record = std::make_unique<DriveRecord>(driveId);
  record->setPath(path);
  record->wdh = wdh;
  record->translate = translate;
  drives.push_back(std::move(record));
  driveCursor = 0;
  return scope.result(CLIENT_OK);
}

CLIENT_RETURN_CODE HostSession::removeMappedDrive(char driveId) {
  TraceScope scope(coretrace::kRemoveMappedDrive);
  auto it = std::find_if(drives.begin(), drives.end(), [&](const auto& d) { return d->getDriveId() == driveId; });
  if (it == drives.end()) return scope.result(CLIENT_NOT_FOUND);
  releaseWorkingDirectory((*it)->wdh);
  drives.erase(it);
  driveCursor = 0;
  return scope.result(CLIENT_OK);
}

char HostSession::firstMappedDrive() {
  driveCursor = 0;
  if (drives.empty()) return 0;
  driveCursor = 1;
  return drives.front()->getDriveId();
}

char HostSession::nextMappedDrive() {
  if (drives.empty()) {
    driveCursor = 0;
    return 0;
  }
  if (driveCursor >= drives.size()) return 0;
  auto it = std::next(drives.begin(), driveCursor);
  ++driveCursor;
  return (*it)->getDriveId();
}

CLIENT_RETURN_CODE HostSession::getMappedPath(char driveId, PiBsString& out) {
  DriveRecord* d = findDrive(driveId);
  if (d == nullptr) return CLIENT_NOT_FOUND;
  d->getPath(out);
  return CLIENT_OK;
}

CLIENT_RETURN_CODE HostSession::getMappedPath(char driveId, PiNlString& out) {
  PiBsString path;
  if (CLIENT_RETURN_CODE r = getMappedPath(driveId, path)) return r;
  return narrow(path, out) ? CLIENT_OK : CLIENT_SIGNON_REJECTED;
}

std::uint32_t HostSession::isTranslationEnabled(char driveId) {
  DriveRecord* d = findDrive(driveId);
  return d ? d->translate : 0;
}

std::uint32_t HostSession::getDriveTag(char driveId) {
  DriveRecord* d = findDrive(driveId);
  return d ? d->tag : 0;
}

DriveRecord* HostSession::setDriveTag(char driveId, std::uint32_t tag) {
  DriveRecord* d = findDrive(driveId);
  if (d) d->tag = tag;
  return d;
}
