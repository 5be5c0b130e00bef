// FileObject: an opened host file: create and open, the requests by host file handle (read,
// write, size, commit, close, locks) and delete by name.
#include <cstring>

#include "hostobject.h"
#include "objectexchange.h"

namespace {
// The byte range of a request by handle.
template <class Request>
void setRange(Request& request, std::uint32_t baseOffset, std::uint32_t relativeOffset, std::uint32_t length) {
  request.baseOffset = baseOffset;
  request.relativeOffset = relativeOffset;
  request.length = length;
}
}  // namespace

FileObject::FileObject(char drive, PiBsString& p, PiBsString& n, PiBsWDH* w) : HostObject(drive, p, n, w) {}
FileObject::~FileObject() = default;

CLIENT_RETURN_CODE FileObject::openOrCreate(PiBsOpenFileDataStream& request, PiBsAttr& into, std::uint32_t* action) {
  request.fileName = name;
  request.openMode = openMode;
  request.accessMode = accessMode;
  request.shareMode = shareMode;
  PiBsFileOpenReply reply(into);
  CLIENT_RETURN_CODE r = exchange(request, &reply);
  if (r != CLIENT_OK) return r;
  std::memcpy(fileId, reply.fileId, sizeof fileId);
  fileHandle = reply.fileHandle;
  if (action) *action = reply.action;
  return CLIENT_OK;
}

CLIENT_RETURN_CODE FileObject::create(std::uint32_t* action, PiBsEAList* eas, std::uint16_t dataCcsid,
                                      std::uint32_t translate) {
  if (CLIENT_RETURN_CODE r = ready()) return r;
  PiBsAttr* a = getAttr();
  if (a->getFixedAttr(BSFixedReadOnly) == 0) {
    // Created writable; the close makes it read-only.
    setReadOnlyAtClose = 1;
    a->fixedAttributes &= ~std::uint32_t{BSFixedReadOnly};
  }
  PiBsOpenFileDataStream request;
  stampNames(request, request.pathName);
  request.createAttributes = a->fixedAttributes;
  request.extendedAttributes = eas;
  request.dataCCSID = dataCcsid;
  request.createSize = a->size;
  request.translate = translate;
  return openOrCreate(request, *a, action);
}

CLIENT_RETURN_CODE FileObject::open(std::uint16_t dataCcsid, std::uint32_t translate, std::uint32_t readAheadOffset,
                                    std::uint32_t readAheadLength) {
  if (CLIENT_RETURN_CODE r = ready()) return r;
  PiBsOpenFileDataStream request;
  stampNames(request, request.pathName);
  request.dataCCSID = dataCcsid;
  request.translate = translate;
  request.readAheadOffset = readAheadOffset;
  request.readAheadLength = readAheadLength;
  return openOrCreate(request, *getAttr(), nullptr);
}

CLIENT_RETURN_CODE FileObject::close(std::uint32_t returnVersion, std::uint16_t option04,
                                     const std::uint32_t* modifyTime) {
  PiBsAttr* a = getAttr();
  if (CLIENT_RETURN_CODE r = ready()) return r;
  PiBsCloseFileDataStream request;
  request.fileHandle = fileHandle;
  request.closeFlags = writeThrough;
  request.closeParameter = a->closeParameter;
  request.returnVersion = static_cast<std::uint16_t>(returnVersion);
  request.option04 = option04;
  request.setReadOnly = static_cast<std::uint16_t>(setReadOnlyAtClose);
  request.accessPattern = a->accessPattern;
  if (modifyTime) {
    request.modifyTime[0] = modifyTime[0];
    request.modifyTime[1] = modifyTime[1];
  }
  if (unsigned m = request.makeSendable()) return static_cast<CLIENT_RETURN_CODE>(m);
  PiBsCloseFileReply reply;
  if (CLIENT_RETURN_CODE r = session->sendRequest(&request, &reply)) return r;
  if (returnVersion != 0) a->versionStamp = reply.versionStamp;
  // A failure of an earlier write that asked for no reply arrives here.
  return reply.rc;
}

CLIENT_RETURN_CODE FileObject::deleteFile() {
  if (CLIENT_RETURN_CODE r = ready()) return r;
  PiBsDeleteFileDataStream request;
  stampNames(request, request.pathName);
  request.fileName = name;
  PiBsRCReply reply;
  return exchange(request, &reply);
}

CLIENT_RETURN_CODE FileObject::read(std::uint32_t baseOffset, std::uint32_t relativeOffset, std::uint32_t length,
                                    PiBbBitStreamList* buffers, std::uint32_t* bytesRead,
                                    std::uint32_t readAheadLength) {
  if (CLIENT_RETURN_CODE r = ready()) return r;
  PiBsReadFileDataStream request;
  request.fileHandle = fileHandle;
  setRange(request, baseOffset, relativeOffset, length);
  request.readAheadLength = readAheadLength;
  PiBsReadFileReply reply;
  reply.setListOfDataAddresses(buffers);
  CLIENT_RETURN_CODE r = exchange(request, &reply);
  if (r == CLIENT_OK && bytesRead) *bytesRead = reply.bytesReceived;
  return r;
}

CLIENT_RETURN_CODE FileObject::write(std::uint32_t baseOffset, std::uint32_t relativeOffset, PiBbBitStreamList* data) {
  if (CLIENT_RETURN_CODE r = ready()) return r;
  PiBsWriteFileDataStream request;
  request.fileHandle = fileHandle;
  request.baseOffset = baseOffset;
  request.relativeOffset = relativeOffset;
  request.dataList = data;
  request.replyOption = wantsReply() ? BSReplyRequested : 0;
  request.writeThrough = writeThrough ? BSWriteThrough : 0;
  request.dataCCSID = session->getPcCcsid();
  PiBsWriteReply reply;
  // Without a reply a failure on the host is kept on the handle and told at commit or close.
  return exchange(request, wantsReply() ? &reply : nullptr);
}

CLIENT_RETURN_CODE FileObject::changeSize(std::uint32_t size) {
  if (CLIENT_RETURN_CODE r = ready()) return r;
  PiBsChangeFileSizeDataStream request;
  request.fileHandle = fileHandle;
  request.size = size;
  request.replyOption = wantsReply() ? BSReplyRequested : 0;
  request.writeThrough = writeThrough ? BSWriteThrough : 0;
  PiBsRCReply reply;
  CLIENT_RETURN_CODE r = exchange(request, wantsReply() ? &reply : nullptr);
  if (r == CLIENT_OK) getAttr()->size = size;
  return r;
}

CLIENT_RETURN_CODE FileObject::commit() {
  if (CLIENT_RETURN_CODE r = ready()) return r;
  PiBsCommitFileDataStream request;
  request.fileHandle = fileHandle;
  PiBsRCReply reply;
  return exchange(request, &reply);
}

CLIENT_RETURN_CODE FileObject::lockBytes(std::uint32_t baseOffset, std::uint32_t relativeOffset, std::uint32_t length,
                                         std::uint32_t* value, std::uint16_t lockType, std::uint16_t lockOptions) {
  if (CLIENT_RETURN_CODE r = ready()) return r;
  PiBsLockBytesDataStream request;
  request.fileHandle = fileHandle;
  setRange(request, baseOffset, relativeOffset, length);
  request.lockType = lockType;
  request.lockOptions = lockOptions;
  PiBsLockReply reply;
  CLIENT_RETURN_CODE r = exchange(request, &reply);
  if (r != CLIENT_OK) return r;
  if (reply.fileSize != 0xFFFFFFFF) getAttr()->size = reply.fileSize;
  if (value) *value = reply.fileSize;
  return CLIENT_OK;
}

CLIENT_RETURN_CODE FileObject::unlockBytes(std::uint32_t baseOffset, std::uint32_t relativeOffset,
                                           std::uint32_t length) {
  if (CLIENT_RETURN_CODE r = ready()) return r;
  PiBsUnlockBytesDataStream request;
  request.fileHandle = fileHandle;
  setRange(request, baseOffset, relativeOffset, length);
  PiBsRCReply reply;
  return exchange(request, &reply);
}
