// The read reply: the 10-byte template in a buffer of its own, file data straight into the
// caller's bit streams, cut into borrowed parts where a message ends inside one of them.
#include "pibsrdrp.h"

#include "pibscode.h"
#include "pibsdrain.h"
#include "pibswire.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {
constexpr std::uint32_t readTemplateLength = 10;

// A piece of a caller's bit stream, borrowing its part of the caller's buffer.
struct ReadPart : PiBbBitStream {
  PiBbBitStream* owner = nullptr;
};
}  // namespace

struct PiBsReadFileReply::State {
  enum Phase { IDLE, RECEIVING, DRAINING };
  enum Kind { DATA, GENERIC, OTHER };

  std::uint32_t complete = 0;
  PiBbBitStreamList* callerList = nullptr;
  PiBbBitStreamList pendingList;
  PiBbBitStreamList receiveList;
  // Caller's bit streams handed out whole for the current message, with the data length
  // each had before it, so that a failed receive can be taken back.
  std::vector<std::pair<PiBbBitStream*, std::uint32_t>> wholeCallers;
  std::vector<std::unique_ptr<ReadPart>> parts;  // every part still alive
  std::unique_ptr<PiBbBitStream> first;          // template, or a body kept whole
  PiBsBodyDrain drain;
  Phase phase = IDLE;
  Kind kind = DATA;
  std::uint32_t surplus = 0;

  ReadPart* asPart(PiBbBitStream* bs) const {
    for (const auto& p : parts)
      if (p.get() == bs) return p.get();
    return nullptr;
  }
  void dropPart(ReadPart* part) {
    auto it = std::find_if(parts.begin(), parts.end(), [&](const auto& p) { return p.get() == part; });
    if (it != parts.end()) parts.erase(it);
  }
  ReadPart* newPart(PiBbBitStream* owner, unsigned char* p, std::uint32_t n) {
    auto part = std::make_unique<ReadPart>();
    part->owner = owner;
    part->setBufferAddress(p, n);
    parts.push_back(std::move(part));
    return parts.back().get();
  }
  // A body that no buffer takes is read and dropped; without a scratch buffer for that the
  // message is not received at all and the reply completes.
  PiBbBitStreamList* dropBody(std::uint32_t n) {
    if (!drain.start(n)) {
      complete = 1;
      return &receiveList;
    }
    phase = DRAINING;
    return drain.next();
  }
  // Parts left in the pending list when a read ends.
  void dropPendingParts() {
    for (auto it = pendingList.begin(); it != pendingList.end();) {
      if (ReadPart* part = asPart(*it)) {
        it = pendingList.erase(it);
        dropPart(part);
      } else {
        ++it;
      }
    }
  }
};

PiBsReadFileReply::PiBsReadFileReply() : st_(std::make_unique<State>()) {}
PiBsReadFileReply::~PiBsReadFileReply() = default;

std::uint16_t PiBsReadFileReply::getRC() { return rc; }
void PiBsReadFileReply::setRC(std::uint16_t code) { rc = code; }
PiBbBitStreamList* PiBsReadFileReply::getSendBitStreams() { return nullptr; }

void PiBsReadFileReply::setListOfDataAddresses(PiBbBitStreamList* list) {
  st_->callerList = list;
  st_->dropPendingParts();
  st_->pendingList.clear();
  if (list) st_->pendingList.assign(list->begin(), list->end());
}

PiBbBitStreamList* PiBsReadFileReply::getReceiveBitStreams(const PiBbBitStream& header) {
  State& s = *st_;
  if (s.phase == State::DRAINING) return s.drain.next();

  setHeader(header);
  s.receiveList.clear();
  s.wholeCallers.clear();
  s.first.reset();
  s.surplus = 0;
  std::uint32_t n = getDataLength();

  if (getFunctionID() == BSReplyRead && n >= readTemplateLength) {
    s.first = std::make_unique<PiBbBitStream>();
    if (!s.first->allocateBuffer(readTemplateLength)) {
      s.first.reset();
      rc = BSReplyNoMemory;
      return s.dropBody(n);
    }
    s.kind = State::DATA;
    s.receiveList.push_back(s.first.get());
    std::uint32_t remaining = n - readTemplateLength;
    while (remaining > 0 && !s.pendingList.empty()) {
      PiBbBitStream* b = s.pendingList.front();
      s.pendingList.pop_front();
      std::uint32_t len = b->getBufferLength();
      if (len <= remaining) {
        if (!s.asPart(b)) s.wholeCallers.emplace_back(b, b->getDataLength());
        s.receiveList.push_back(b);
        remaining -= len;
        continue;
      }
      // The message ends inside b: the first part is filled now, the remainder waits
      // at the front of the pending list for the next chained message.
      ReadPart* part = s.asPart(b);
      PiBbBitStream* owner = part ? part->owner : b;
      unsigned char* p = b->getBufferAddress();
      ReadPart* head = s.newPart(owner, p, remaining);
      ReadPart* rest = s.newPart(owner, p + remaining, len - remaining);
      s.receiveList.push_back(head);
      s.pendingList.push_front(rest);
      if (part) s.dropPart(part);
      remaining = 0;
    }
    // Data beyond the caller's buffers are read and dropped after the rest.
    s.surplus = remaining;
    s.phase = State::RECEIVING;
    return &s.receiveList;
  }

  // A generic reply, a read reply too short for its template, or a foreign reply ID:
  // the body is kept whole when it can be, else read and dropped.
  if (n == 0) {
    rc = BSReplyNoMemory;
    s.complete = 1;
    return &s.receiveList;
  }
  if (n <= maxBodyLength) {
    s.first = std::make_unique<PiBbBitStream>();
    if (s.first->allocateBuffer(n)) {
      s.kind = getFunctionID() == BSReplyGeneric ? State::GENERIC : State::OTHER;
      s.receiveList.push_back(s.first.get());
      s.phase = State::RECEIVING;
      return &s.receiveList;
    }
    s.first.reset();
  }
  rc = BSReplyNoMemory;
  return s.dropBody(n);
}

std::uint32_t PiBsReadFileReply::isComplete() {
  State& s = *st_;
  std::uint32_t more = 0;

  if (s.phase == State::DRAINING) {
    bool failed = getError() != 0;
    if (s.drain.afterReceive(failed)) return 0;
    if (failed) rc = BSReplyCommFailure;
    s.phase = State::IDLE;
    s.complete = 1;
    s.first.reset();
    s.receiveList.clear();
    s.dropPendingParts();
  } else if (s.phase == State::RECEIVING && s.complete == 0) {
    s.phase = State::IDLE;
    // Parts hand what they received to the bit stream they were cut from. A message whose
    // receive failed credits nothing: its parts are dropped and the caller's bit streams
    // it reached whole get back the data lengths they had before it.
    bool failed = getError() != 0;
    for (PiBbBitStream* bs : s.receiveList) {
      if (ReadPart* part = s.asPart(bs)) {
        if (!failed) part->owner->setDataLength(part->owner->getDataLength() + part->getDataLength());
        s.dropPart(part);
      }
    }
    if (failed)
      for (const auto& [bs, before] : s.wholeCallers) bs->setDataLength(before);
    s.wholeCallers.clear();
    s.receiveList.clear();
    const PiBbBitStream& t = *s.first;
    const unsigned char* p = t.getBufferAddress();
    std::uint32_t got = t.getDataLength();
    if (getError() != 0) {
      rc = BSReplyCommFailure;
    } else if (s.kind == State::GENERIC) {
      rc = got >= 4 ? pibs::hostCode(p) : std::uint16_t{BSReplyMalformed};
    } else if (s.kind == State::OTHER) {
      rc = BSReplyMalformed;
    } else if (got < readTemplateLength) {
      rc = BSReplyMalformed;
    }
    if (got >= 2 && getError() == 0) more = hvx::byteorder::getBe16(p) & 1u;
    s.first.reset();

    if (s.surplus != 0 && getError() == 0) {
      // The host sent more than the caller's buffers hold.
      rc = BSReplyMalformed;
      if (s.drain.start(s.surplus)) {
        s.surplus = 0;
        s.phase = State::DRAINING;
        return 0;
      }
    }
    s.surplus = 0;
    s.complete = 1;
    if (more == 0) {
      if (rc == 0) {
        if (s.callerList)
          for (PiBbBitStream* bs : *s.callerList) bytesReceived += bs->getDataLength();
        if (bytesReceived == 0) rc = BSReplyNoData;
      }
      s.dropPendingParts();
    }
  }

  if (rc != 0) s.complete = 1;
  if (s.complete == 1) {
    if (more) s.complete = 0;
    return 1;
  }
  return 0;
}
