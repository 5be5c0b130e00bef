// Test doubles for the work queue: a request and a reply that follow the datastream contract,
// and a scripted conversation whose "host" side is a byte stream the test writes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "picoconversation.h"
#include "picosystemworkqueue.h"

namespace commtest {

using Bytes = std::vector<unsigned char>;

// One message: 20-byte header and body, as the host writes it.
Bytes message(std::uint32_t correlationId, const Bytes& body, std::uint16_t functionId = 0x8001);
// A header whose total length field says total, whatever follows.
Bytes rawHeader(std::uint32_t total, std::uint32_t correlationId, std::uint16_t functionId = 0x8001);

// A request of a header and body bytes; hands its bit streams out once.
class FakeRequest : public PiBbDataStream {
 public:
  explicit FakeRequest(Bytes body = {1, 2, 3, 4}, bool canBuild = true);
  std::uint32_t isComplete() override { return sent_ ? 1 : 0; }
  PiBbBitStreamList* getReceiveBitStreams(const PiBbBitStream&) override { return nullptr; }
  PiBbBitStreamList* getSendBitStreams() override;
  Bytes wire() const;  // what the request puts on the wire

 private:
  Bytes body_;
  bool canBuild_;
  bool sent_ = false;
  PiBbBitStream header_;
  PiBbBitStream bodyStream_;
  PiBbBitStreamList list_;
};

// A reply that keeps the bodies of the messages it receives. A body whose first byte has bit 0
// set announces a chained message. Misbehaviours for the queue's fault paths:
//   nullList: hands out no bit streams; shortBy: asks for that many bytes less than the body.
class FakeReply : public PiBbDataStream {
 public:
  std::uint32_t isComplete() override;
  PiBbBitStreamList* getReceiveBitStreams(const PiBbBitStream& header) override;
  PiBbBitStreamList* getSendBitStreams() override { return nullptr; }

  std::vector<Bytes> bodies;  // one per message received
  bool nullList = false;
  std::uint32_t shortBy = 0;

 private:
  enum State { WAITING, RECEIVING, DONE } state_ = WAITING;
  std::unique_ptr<PiBbBitStream> stream_;
  PiBbBitStreamList list_;
};

// The conversation's host side: bytes the host has sent and the bytes the client wrote.
// A failure can be set for a chosen operation; in blocking mode peek and receive wait for
// bytes (bounded by a time-out) and return when interrupted.
class ScriptedConversation : public PiCoConversation {
 public:
  int connect(const PiNlString&, const PiSySecurity&) override { return 0; }
  int disconnect() override;
  int flush() override;
  int peek(PiBbBitStream& header) override;
  int send(PiBbBitStreamList& list) override;
  int receive(PiBbBitStreamList& list) override;
  void interruptReceive() override;

  void hostSends(const Bytes& bytes);
  Bytes clientSent();
  std::size_t pendingHostBytes();

  // Failures: fail the next N sends / flushes / peeks / the read that goes past this many more
  // bytes (headers included).
  int failSends = 0;
  int failFlushes = 0;
  int failPeeks = 0;
  long failReceiveAfter = -1;
  bool blocking = false;
  std::uint32_t largestReceive = 0;  // the biggest single bit stream asked for
  // Called after each flush with the bytes sent since the last one (the host's turn).
  std::function<void(ScriptedConversation&, const Bytes&)> onFlush;

 private:
  int take(unsigned char* to, std::uint32_t length, std::uint32_t& got);
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<unsigned char> input_;
  Bytes output_;
  Bytes unflushed_;
  bool interrupted_ = false;
};

// A queue whose conversation the test provides.
class TestQueue : public PiCoSystemWorkQueue {
 public:
  explicit TestQueue(std::uint32_t mode = 0) : PiCoSystemWorkQueue(mode) {}
  using PiCoSystemWorkQueue::startConnected;
};

}  // namespace commtest
