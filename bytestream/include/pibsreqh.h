// Requests that address an open file by its host file handle (read, write, size, commit,
// close, lock, unlock), the release of a working-directory handle, and the connection
// requests (query space, no-op, control pass-through, attribute exchange).
// A host file handle is kept as the four bytes the host returned and sent back unchanged.
#pragma once

#include "pibsreq.h"

#include <cstdint>
#include <vector>

class PiBsReadFileDataStream : public PiBsRequest {
 public:
  std::uint32_t fileHandle = 0;
  std::uint32_t baseOffset = 0;
  std::uint32_t relativeOffset = 0;
  std::uint32_t length = 0;
  std::uint32_t readAheadLength = 0;

  PiBsReadFileDataStream();
  ~PiBsReadFileDataStream() override;

 protected:
  unsigned build() override;
};

class PiBsWriteFileDataStream : public PiBsRequest {
 public:
  std::uint32_t fileHandle = 0;
  std::uint32_t baseOffset = 0;
  std::uint32_t relativeOffset = 0;
  std::uint16_t dataCCSID = 0xFFFF;
  std::uint32_t replyOption = 0;  // BSReplyRequested asks for a reply
  std::uint32_t writeThrough = BSWriteThrough;
  // The caller's data bit streams in file order; makeSendable takes them all over (the
  // list is left empty, borrowed buffers in them are never freed). Null counts as empty.
  PiBbBitStreamList* dataList = nullptr;

  PiBsWriteFileDataStream();
  ~PiBsWriteFileDataStream() override;

 protected:
  unsigned build() override;
};

class PiBsChangeFileSizeDataStream : public PiBsRequest {
 public:
  std::uint32_t fileHandle = 0;
  std::uint32_t size = 0;
  std::uint32_t replyOption = BSReplyRequested;
  std::uint32_t writeThrough = BSWriteThrough;

  PiBsChangeFileSizeDataStream();
  ~PiBsChangeFileSizeDataStream() override;

 protected:
  unsigned build() override;
};

class PiBsCommitFileDataStream : public PiBsRequest {
 public:
  std::uint32_t fileHandle = 0;

  PiBsCommitFileDataStream();
  ~PiBsCommitFileDataStream() override;

 protected:
  unsigned build() override;
};

class PiBsCloseFileDataStream : public PiBsRequest {
 public:
  std::uint32_t fileHandle = 0;
  std::uint16_t closeParameter = 100;
  std::uint16_t returnVersion = 0;
  std::uint16_t option04 = 0;
  std::uint16_t setReadOnly = 0;
  std::uint32_t closeFlags = 1;
  std::uint32_t accessPattern = BSPatternNone;  // sent as one byte
  std::uint32_t modifyTime[2] = {0, 0};         // seconds word, second word

  PiBsCloseFileDataStream();
  ~PiBsCloseFileDataStream() override;

 protected:
  unsigned build() override;
};

class PiBsLockBytesDataStream : public PiBsRequest {
 public:
  std::uint32_t fileHandle = 0;
  std::uint16_t lockOptions = 0;
  std::uint16_t lockType = BSLockShared;
  std::uint32_t baseOffset = 0;
  std::uint32_t relativeOffset = 0;
  std::uint32_t length = 0;

  PiBsLockBytesDataStream();
  ~PiBsLockBytesDataStream() override;

 protected:
  unsigned build() override;
};

class PiBsUnlockBytesDataStream : public PiBsRequest {
 public:
  std::uint32_t fileHandle = 0;
  std::uint32_t baseOffset = 0;
  std::uint32_t relativeOffset = 0;
  std::uint32_t length = 0;

  PiBsUnlockBytesDataStream();
  ~PiBsUnlockBytesDataStream() override;

 protected:
  unsigned build() override;
};

// The handle released is the request's working-directory handle (setWDH).
class PiBsDeleteWDHDataStream : public PiBsRequest {
 public:
  PiBsDeleteWDHDataStream();
  ~PiBsDeleteWDHDataStream() override;

 protected:
  unsigned build() override;
};

class PiBsQuerySpaceDataStream : public PiBsRequest {
 public:
  std::uint32_t option = 0;

  PiBsQuerySpaceDataStream();
  ~PiBsQuerySpaceDataStream() override;

 protected:
  unsigned build() override;
};

class PiBsNoopDataStream : public PiBsRequest {
 public:
  PiBsNoopDataStream();
  ~PiBsNoopDataStream() override;

 protected:
  unsigned build() override;
};

class PiBsIOCTLDataStream : public PiBsRequest {
 public:
  std::uint32_t controlCode = 0;
  const unsigned char* data = nullptr;  // copied raw behind the template
  std::uint32_t length = 0;

  PiBsIOCTLDataStream();
  ~PiBsIOCTLDataStream() override;

 protected:
  unsigned build() override;
};

class PiBsExsat : public PiBsRequest {
 public:
  std::uint16_t exchangeLevel = 0;
  std::uint16_t exchangeOptions = 0;
  std::uint32_t exchangeLimit = 0;
  std::vector<std::uint16_t> ccsidList;  // read, not emptied

  PiBsExsat();
  ~PiBsExsat() override;

 protected:
  unsigned build() override;
};
