// The reply base: receiving a message body into a buffer of its own, the generic reply,
// and the hand-over to the class's parser.
#include "pibsrply.h"

#include "pibscode.h"
#include "pibsdrain.h"
#include "pibsenum.h"
#include "pibswire.h"

#include <cstring>

PiBsReply::PiBsReply() : drain_(std::make_unique<PiBsBodyDrain>()) {}

PiBsReply::~PiBsReply() { dropReceived(); }

void PiBsReply::dropReceived() {
  for (PiBbBitStream* bs : receivedList_) delete bs;
  receivedList_.clear();
}

std::uint16_t PiBsReply::getRC() { return rc; }
void PiBsReply::setRC(std::uint16_t code) { rc = code; }
PiBbBitStreamList* PiBsReply::getSendBitStreams() { return nullptr; }

bool PiBsReply::requireBody(const PiBbBitStream& body, std::uint32_t n) {
  if (body.getDataLength() >= n && body.getBufferAddress()) return true;
  rc = BSReplyMalformed;
  return false;
}

PiBbBitStream* PiBsReply::acceptBody(PiBbBitStreamList& received, std::uint16_t replyID, std::uint32_t n) {
  complete = 1;
  if (getFunctionID() != replyID) {
    rc = BSReplyMalformed;
    return nullptr;
  }
  PiBbBitStream* body = received.front();
  return requireBody(*body, n) ? body : nullptr;
}

PiBbBitStreamList* PiBsReply::getReceiveBitStreams(const PiBbBitStream& header) {
  if (drain_->active()) return drain_->next();

  setHeader(header);
  dropReceived();
  std::uint32_t n = getDataLength();
  if (n == 0) {
    // An empty body (or a total length below 20) cannot be kept.
    rc = BSReplyNoMemory;
    complete = 1;
    return &receivedList_;
  }
  if (n <= maxBodyLength) {
    auto body = std::make_unique<PiBbBitStream>();
    if (body->allocateBuffer(n)) {
      receivedList_.push_back(body.release());
      if (rc != 0) complete = 1;
      return &receivedList_;
    }
  }
  // Too long to keep, or no memory: the body is read and dropped.
  rc = BSReplyNoMemory;
  if (!drain_->start(n)) {
    complete = 1;
    return &receivedList_;
  }
  return drain_->next();
}

std::uint32_t PiBsReply::isComplete() {
  moreFollows = 0;
  if (drain_->active()) {
    bool failed = getError() != 0;
    if (drain_->afterReceive(failed)) return 0;
    if (failed) rc = BSReplyCommFailure;
    complete = 1;
  } else if (complete == 0 && !receivedList_.empty()) {
    if (getError() != 0) {
      rc = BSReplyCommFailure;
    } else if (getFunctionID() == BSReplyGeneric) {
      const PiBbBitStream& body = *receivedList_.front();
      if (requireBody(body, 4)) rc = pibs::hostCode(body.getBufferAddress());
      complete = 1;
    } else {
      parse(receivedList_);
    }
    dropReceived();
  }
  if (rc != 0) complete = 1;
  if (complete == 1) {
    if (moreFollows) complete = 0;
    return 1;
  }
  return 0;
}

// ---- the reply classes ----

namespace {
// The lock and write replies: rc := the host code at t+2; only when it is 0, the u32 at t+4
// goes to value (a success that stops before it is malformed and leaves value alone).
void codeThenValue(const PiBbBitStream& body, std::uint16_t& rc, std::uint32_t& value) {
  const unsigned char* p = body.getBufferAddress();
  std::uint16_t code = pibs::hostCode(p);
  if (code == 0 && body.getDataLength() < 8) {
    rc = BSReplyMalformed;
    return;
  }
  rc = code;
  if (rc == 0) value = hvx::byteorder::getBe32(p, 4);
}
}  // namespace

PiBsRCReply::PiBsRCReply() = default;
PiBsRCReply::~PiBsRCReply() = default;
void PiBsRCReply::parse(PiBbBitStreamList&) {
  rc = BSReplyMalformed;
  complete = 1;
}

PiBsCloseFileReply::PiBsCloseFileReply() = default;
PiBsCloseFileReply::~PiBsCloseFileReply() = default;
void PiBsCloseFileReply::parse(PiBbBitStreamList& received) {
  const PiBbBitStream* body = acceptBody(received, BSReplyClose, 8);
  if (!body) return;
  rc = pibs::hostCode(body->getBufferAddress());
  if (rc != BSReplyMalformed) versionStamp = hvx::byteorder::getBe32(body->getBufferAddress(), 4);
}

PiBsLockReply::PiBsLockReply() = default;
PiBsLockReply::~PiBsLockReply() = default;
void PiBsLockReply::parse(PiBbBitStreamList& received) {
  if (const PiBbBitStream* body = acceptBody(received, BSReplyLock, 4)) codeThenValue(*body, rc, fileSize);
}

PiBsWriteReply::PiBsWriteReply() = default;
PiBsWriteReply::~PiBsWriteReply() = default;
void PiBsWriteReply::parse(PiBbBitStreamList& received) {
  if (const PiBbBitStream* body = acceptBody(received, BSReplyWrite, 4)) codeThenValue(*body, rc, replyValue);
}

PiBsQuerySpaceReply::PiBsQuerySpaceReply() = default;
PiBsQuerySpaceReply::~PiBsQuerySpaceReply() = default;
void PiBsQuerySpaceReply::parse(PiBbBitStreamList& received) {
  const PiBbBitStream* body = acceptBody(received, BSReplyQuerySpace, 14);
  if (!body) return;
  const unsigned char* p = body->getBufferAddress();
  unitSize = hvx::byteorder::getBe32(p, 2);
  totalUnits = hvx::byteorder::getBe32(p, 6);
  freeUnits = hvx::byteorder::getBe32(p, 10);
}

PiBsWDHandleReply::PiBsWDHandleReply() = default;
PiBsWDHandleReply::~PiBsWDHandleReply() = default;
void PiBsWDHandleReply::parse(PiBbBitStreamList& received) {
  if (const PiBbBitStream* body = acceptBody(received, BSReplyWDHandle, 6))
    wdh = hvx::byteorder::getBe32(body->getBufferAddress(), 2);
}

PiBsIOCTLReply::PiBsIOCTLReply() = default;
PiBsIOCTLReply::~PiBsIOCTLReply() = default;

void PiBsIOCTLReply::parse(PiBbBitStreamList& received) {
  if (!acceptBody(received, BSReplyIOCTL, 0)) return;
  body_.reset(received.front());
  received.pop_front();
  std::uint32_t n = body_->getDataLength();
  dataSize = n > 2 ? n - 2 : 0;
}

std::uint32_t PiBsIOCTLReply::getData(void* out, std::uint32_t capacity) {
  if (!body_) return 1;
  if (dataSize > capacity || (dataSize != 0 && !out)) return 0;
  if (dataSize != 0) std::memcpy(out, body_->getBufferAddress() + 2, dataSize);
  body_.reset();
  return 1;
}

PiBsListFileAttributesReply::PiBsListFileAttributesReply(PiBbBitStreamList& out) : out_(out) {}
PiBsListFileAttributesReply::~PiBsListFileAttributesReply() = default;

void PiBsListFileAttributesReply::parse(PiBbBitStreamList& received) {
  PiBbBitStream* body = acceptBody(received, BSReplyList, 2);
  if (!body) return;
  received.pop_front();
  unsigned char* p = body->getBufferAddress();
  moreFollows = hvx::byteorder::getBe16(p) & 1u;
  hvx::byteorder::putBe16(p, 0, getTemplateLength());
  out_.push_back(body);
}

PiBsExsatReply::PiBsExsatReply() = default;
PiBsExsatReply::~PiBsExsatReply() = default;

std::uint16_t PiBsExsatReply::getNextCCSID() {
  if (ccsidList.empty()) return 0;
  std::uint16_t c = ccsidList.front();
  ccsidList.pop_front();
  return c;
}

void PiBsExsatReply::parse(PiBbBitStreamList& received) {
  const PiBbBitStream* body = acceptBody(received, BSReplyExsat, 10);
  if (!body) return;
  const unsigned char* p = body->getBufferAddress();
  std::uint32_t len = body->getDataLength();
  exchangeLevel = hvx::byteorder::getBe16(p, 2);
  exchangeLimit = hvx::byteorder::getBe32(p, 6);
  // The CCSID item: only what lies inside both its LL and the body is read.
  if (len < 16) return;
  std::uint32_t ll = hvx::byteorder::getBe32(p, 10);
  std::uint16_t cp = hvx::byteorder::getBe16(p, 14);
  if (cp != BSCPCCSIDList || ll < 6) return;
  std::uint32_t count = (ll - 6) / 2;
  std::uint32_t room = (len - 16) / 2;
  if (count > room) count = room;
  for (std::uint32_t i = 0; i < count; ++i) ccsidList.push_back(hvx::byteorder::getBe16(p, 16 + 2 * i));
}
