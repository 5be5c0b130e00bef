// The request base: build once, template first in the send list, header prepended when the
// list is handed out.
#include "pibsreq.h"

#include <cstring>
#include <new>

namespace {
constexpr std::uint16_t fileServerID = 0xE002;
constexpr std::uint16_t placeholderFunctionID = 0xBADD;
// The header's total length counts the 20 header bytes too.
constexpr std::size_t maxMessageBody = 0xFFFFFFFFu - PiBbDataStream::headerLength;
}  // namespace

PiBsRequest::PiBsRequest() {
  setClientServerID(fileServerID);
  setFunctionID(placeholderFunctionID);
}

PiBsRequest::~PiBsRequest() {
  for (PiBbBitStream* bs : sendList_) delete bs;
}

std::uint32_t PiBsRequest::isComplete() { return sent_; }

PiBbBitStreamList* PiBsRequest::getReceiveBitStreams(const PiBbBitStream&) { return nullptr; }

PiBbBitStreamList* PiBsRequest::getSendBitStreams() {
  if (sent_) return nullptr;
  if (!built_ || buildResult_ != 0) {
    setError(1);
    return nullptr;
  }
  auto header = std::make_unique<PiBbBitStream>();
  if (!getHeader(*header)) {
    setError(1);
    return nullptr;
  }
  sendList_.push_front(header.release());
  sent_ = 1;
  return &sendList_;
}

void PiBsRequest::setWDH(std::uint32_t handle) { wdh = handle; }
std::uint32_t PiBsRequest::getWDH() { return wdh; }

unsigned PiBsRequest::makeSendable() {
  if (!built_) {
    built_ = 1;
    try {
      buildResult_ = build();
    } catch (const std::bad_alloc&) {
      buildResult_ = BSRequestFailed;
    }
  }
  return buildResult_;
}

void PiBsRequest::appendBitStream(PiBbBitStream* bs) {
  if (bs) sendList_.push_back(bs);
}

void PiBsRequest::prependBitStream(PiBbBitStream* bs) {
  if (bs) sendList_.push_front(bs);
}

unsigned char* PiBsRequest::makeTemplate(std::uint32_t n) {
  auto* bs = new (std::nothrow) PiBbBitStream;
  if (!bs) return nullptr;
  sendList_.push_front(bs);
  if (!bs->allocateBuffer(n)) return nullptr;
  bs->setDataLength(n);
  setDataLength(n);
  return bs->getBufferAddress();
}

unsigned PiBsRequest::putBody(const unsigned char* p, std::size_t n) {
  if (n == 0 || n > maxMessageBody) return BSRequestFailed;
  unsigned char* t = makeTemplate(static_cast<std::uint32_t>(n));
  if (!t) return BSRequestFailed;
  std::memcpy(t, p, n);
  return BSRequestReady;
}
