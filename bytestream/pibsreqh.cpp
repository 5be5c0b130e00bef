// Requests that address an open file by its host handle, and the connection requests.
#include "pibsreqh.h"

#include "pibsbody.h"

namespace {
// t+0 of WriteFile and ChangeFileSize: 0 when a reply is asked for, else no reply.
std::uint16_t replyWord(std::uint32_t replyOption) {
  return replyOption == BSReplyRequested ? 0 : std::uint16_t{BSNoReply};
}
}  // namespace

// ---- ReadFile ----

PiBsReadFileDataStream::PiBsReadFileDataStream() {
  setFunctionID(BSRequestReadFile);
  setTemplateLength(22);
}
PiBsReadFileDataStream::~PiBsReadFileDataStream() = default;

unsigned PiBsReadFileDataStream::build() {
  PiBsBody b;
  b.u16(static_cast<std::uint16_t>(replyIndicator));
  b.raw32(fileHandle);
  b.u32(baseOffset);
  b.u32(relativeOffset);
  b.u32(length);
  b.u32(readAheadLength);
  return putBody(b.buf.data(), b.size());
}

// ---- WriteFile ----

PiBsWriteFileDataStream::PiBsWriteFileDataStream() {
  setFunctionID(BSRequestWriteFile);
  setTemplateLength(18);
}
PiBsWriteFileDataStream::~PiBsWriteFileDataStream() = default;

unsigned PiBsWriteFileDataStream::build() {
  // The data bit streams become the request's first, so they are freed with it whatever
  // happens to the template.
  std::uint64_t total = 0;
  if (dataList) {
    while (!dataList->empty()) {
      PiBbBitStream* bs = dataList->front();
      dataList->pop_front();
      if (!bs) continue;
      total += bs->getDataLength();
      appendBitStream(bs);
    }
  }
  constexpr std::uint64_t templateBytes = 24;
  if (templateBytes + total > 0xFFFFFFFFull - headerLength) return BSRequestFailed;
  PiBsBody b;
  b.u16(replyWord(replyOption));
  b.raw32(fileHandle);
  b.u32(baseOffset);
  b.u32(relativeOffset);
  b.u16(static_cast<std::uint16_t>(writeThrough | replyOption));
  b.u16(dataCCSID);
  b.u32(static_cast<std::uint32_t>(6 + total));
  b.u16(BSCPWriteData);
  unsigned rc = putBody(b.buf.data(), b.size());
  if (rc == BSRequestReady) setDataLength(static_cast<std::uint32_t>(templateBytes + total));
  return rc;
}

// ---- ChangeFileSize ----

PiBsChangeFileSizeDataStream::PiBsChangeFileSizeDataStream() {
  setFunctionID(BSRequestChangeFileSize);
  setTemplateLength(12);
}
PiBsChangeFileSizeDataStream::~PiBsChangeFileSizeDataStream() = default;

unsigned PiBsChangeFileSizeDataStream::build() {
  PiBsBody b;
  b.u16(replyWord(replyOption));
  b.raw32(fileHandle);
  b.u32(size);
  b.u16(static_cast<std::uint16_t>(writeThrough | replyOption));
  return putBody(b.buf.data(), b.size());
}

// ---- CommitFile ----

PiBsCommitFileDataStream::PiBsCommitFileDataStream() {
  setFunctionID(BSRequestCommitFile);
  setTemplateLength(6);
}
PiBsCommitFileDataStream::~PiBsCommitFileDataStream() = default;

unsigned PiBsCommitFileDataStream::build() {
  PiBsBody b;
  b.u16(static_cast<std::uint16_t>(replyIndicator));
  b.raw32(fileHandle);
  return putBody(b.buf.data(), b.size());
}

// ---- CloseFile ----

PiBsCloseFileDataStream::PiBsCloseFileDataStream() {
  setFunctionID(BSRequestCloseFile);
  setTemplateLength(21);
}
PiBsCloseFileDataStream::~PiBsCloseFileDataStream() = default;

unsigned PiBsCloseFileDataStream::build() {
  std::uint16_t flags = static_cast<std::uint16_t>(closeFlags) | BSCloseAlways;
  if (option04) flags |= BSCloseOption04;
  if (returnVersion) flags |= BSCloseReturnVersion;
  if (setReadOnly) flags |= BSCloseSetReadOnly;
  PiBsBody b;
  b.u16(static_cast<std::uint16_t>(replyIndicator));
  b.raw32(fileHandle);
  b.u16(flags);
  b.u16(ccsid);
  b.u16(closeParameter);
  b.u8(static_cast<std::uint8_t>(accessPattern));
  b.u32(modifyTime[0]);  // t+13 and t+17: unaligned on the wire
  b.u32(modifyTime[1]);
  return putBody(b.buf.data(), b.size());
}

// ---- LockBytes, UnlockBytes ----

PiBsLockBytesDataStream::PiBsLockBytesDataStream() {
  setFunctionID(BSRequestLockBytes);
  setTemplateLength(8);
}
PiBsLockBytesDataStream::~PiBsLockBytesDataStream() = default;

unsigned PiBsLockBytesDataStream::build() {
  PiBsBody b;
  b.u16(static_cast<std::uint16_t>(replyIndicator));
  b.raw32(fileHandle);
  b.u16(lockOptions);
  b.u32(20);
  b.u16(BSCPLockRange);
  b.u16(lockType);
  b.u32(baseOffset);
  b.u32(relativeOffset);
  b.u32(length);
  return putBody(b.buf.data(), b.size());
}

PiBsUnlockBytesDataStream::PiBsUnlockBytesDataStream() {
  setFunctionID(BSRequestUnlockBytes);
  setTemplateLength(18);
}
PiBsUnlockBytesDataStream::~PiBsUnlockBytesDataStream() = default;

unsigned PiBsUnlockBytesDataStream::build() {
  PiBsBody b;
  b.u16(static_cast<std::uint16_t>(replyIndicator));
  b.raw32(fileHandle);
  b.u32(baseOffset);
  b.u32(relativeOffset);
  b.u32(length);
  return putBody(b.buf.data(), b.size());
}

// ---- DeleteWDH ----

PiBsDeleteWDHDataStream::PiBsDeleteWDHDataStream() {
  setFunctionID(BSRequestDeleteWDH);
  setTemplateLength(8);
}
PiBsDeleteWDHDataStream::~PiBsDeleteWDHDataStream() = default;

unsigned PiBsDeleteWDHDataStream::build() {
  PiBsBody b;
  b.u16(static_cast<std::uint16_t>(replyIndicator));
  b.u32(getWDH());
  b.u16(0);
  return putBody(b.buf.data(), b.size());
}

// ---- QuerySpace, Noop ----

PiBsQuerySpaceDataStream::PiBsQuerySpaceDataStream() {
  setFunctionID(BSRequestQuerySpace);
  setTemplateLength(6);
}
PiBsQuerySpaceDataStream::~PiBsQuerySpaceDataStream() = default;

unsigned PiBsQuerySpaceDataStream::build() {
  PiBsBody b;
  b.u16(static_cast<std::uint16_t>(replyIndicator));
  b.u32(option);
  return putBody(b.buf.data(), b.size());
}

PiBsNoopDataStream::PiBsNoopDataStream() {
  setFunctionID(BSRequestNoop);
  setTemplateLength(4);
}
PiBsNoopDataStream::~PiBsNoopDataStream() = default;

unsigned PiBsNoopDataStream::build() {
  PiBsBody b;
  b.u16(0);  // a constant, whatever replyIndicator holds
  b.u16(1);
  return putBody(b.buf.data(), b.size());
}

// ---- IOCTL ----

PiBsIOCTLDataStream::PiBsIOCTLDataStream() {
  setFunctionID(BSRequestIOCTL);
  setTemplateLength(6);
}
PiBsIOCTLDataStream::~PiBsIOCTLDataStream() = default;

unsigned PiBsIOCTLDataStream::build() {
  if (length != 0 && !data) return BSRequestFailed;
  if (std::uint64_t{length} + 6 > 0xFFFFFFFFull - headerLength) return BSRequestFailed;
  PiBsBody b;
  b.buf.reserve(6 + std::size_t{length});
  b.u16(static_cast<std::uint16_t>(replyIndicator));
  b.u32(controlCode);
  b.bytes(data, length);
  return putBody(b.buf.data(), b.size());
}

// ---- Exsat ----

PiBsExsat::PiBsExsat() {
  setFunctionID(BSRequestExsat);
  setTemplateLength(10);
}
PiBsExsat::~PiBsExsat() = default;

unsigned PiBsExsat::build() {
  std::uint64_t ll = 6 + 2ull * ccsidList.size();
  if (10 + ll > 0xFFFFFFFFull - headerLength) return BSRequestFailed;
  PiBsBody b;
  b.u16(static_cast<std::uint16_t>(replyIndicator));
  b.u16(exchangeLevel);
  b.u16(exchangeOptions);
  b.u32(exchangeLimit);
  b.u32(static_cast<std::uint32_t>(ll));
  b.u16(BSCPCCSIDList);
  for (std::uint16_t c : ccsidList) b.u16(c);
  return putBody(b.buf.data(), b.size());
}
