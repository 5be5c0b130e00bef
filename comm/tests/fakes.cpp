// Test doubles for the work queue.
#include "fakes.h"

#include <chrono>
#include <cstring>

namespace commtest {

namespace {
void putU32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
}
void putU16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<unsigned char>(v >> 8));
  b.push_back(static_cast<unsigned char>(v));
}
}  // namespace

Bytes rawHeader(std::uint32_t total, std::uint32_t correlationId, std::uint16_t functionId) {
  Bytes b;
  putU32(b, total);
  putU16(b, 0);
  putU16(b, 0xE002);
  putU32(b, 0);
  putU32(b, correlationId);
  putU16(b, 0);
  putU16(b, functionId);
  return b;
}

Bytes message(std::uint32_t correlationId, const Bytes& body, std::uint16_t functionId) {
  Bytes b = rawHeader(static_cast<std::uint32_t>(20 + body.size()), correlationId, functionId);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

FakeRequest::FakeRequest(Bytes body, bool canBuild) : body_(std::move(body)), canBuild_(canBuild) {
  setDataLength(static_cast<std::uint32_t>(body_.size()));
  setClientServerID(0xE002);
  setFunctionID(0x0001);
}

PiBbBitStreamList* FakeRequest::getSendBitStreams() {
  if (!canBuild_) {
    setError(1);
    return nullptr;
  }
  if (getHeader(header_) == 0) return nullptr;
  list_.clear();
  list_.push_back(&header_);
  if (!body_.empty()) {
    bodyStream_.setBufferAddress(body_.data(), static_cast<std::uint32_t>(body_.size()));
    bodyStream_.setDataLength(static_cast<std::uint32_t>(body_.size()));
    list_.push_back(&bodyStream_);
  }
  sent_ = true;
  return &list_;
}

Bytes FakeRequest::wire() const {
  Bytes b = rawHeader(static_cast<std::uint32_t>(20 + body_.size()), getCorrelationID(), getFunctionID());
  b.insert(b.end(), body_.begin(), body_.end());
  return b;
}

std::uint32_t FakeReply::isComplete() {
  if (getError() != 0) return 1;
  switch (state_) {
    case WAITING: return 0;
    case DONE: return 1;
    case RECEIVING: break;
  }
  Bytes body;
  if (stream_) body.assign(stream_->getBufferAddress(), stream_->getBufferAddress() + stream_->getDataLength());
  bool more = !body.empty() && (body[0] & 1) != 0;
  bodies.push_back(body);
  stream_.reset();
  state_ = more ? WAITING : DONE;
  return 1;
}

PiBbBitStreamList* FakeReply::getReceiveBitStreams(const PiBbBitStream& header) {
  setHeader(header);
  if (nullList) return nullptr;
  list_.clear();
  state_ = RECEIVING;
  std::uint32_t want = getDataLength() > shortBy ? getDataLength() - shortBy : 0;
  if (want == 0) return &list_;
  stream_ = std::make_unique<PiBbBitStream>();
  stream_->allocateBuffer(want);
  list_.push_back(stream_.get());
  return &list_;
}

int ScriptedConversation::disconnect() {
  interruptReceive();
  return 0;
}

int ScriptedConversation::flush() {
  Bytes turn;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failFlushes > 0) {
      --failFlushes;
      return 12;
    }
    turn.swap(unflushed_);
  }
  if (onFlush) onFlush(*this, turn);
  return 0;
}

int ScriptedConversation::send(PiBbBitStreamList& list) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failSends > 0) {
    --failSends;
    return 12;
  }
  for (PiBbBitStream* bs : list) {
    output_.insert(output_.end(), bs->getBufferAddress(), bs->getBufferAddress() + bs->getDataLength());
    unflushed_.insert(unflushed_.end(), bs->getBufferAddress(), bs->getBufferAddress() + bs->getDataLength());
  }
  return 0;
}

int ScriptedConversation::take(unsigned char* to, std::uint32_t length, std::uint32_t& got) {
  std::unique_lock<std::mutex> lock(mutex_);
  got = 0;
  if (blocking) {
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return interrupted_ || input_.size() >= length; });
  }
  if (interrupted_) return 12;
  if (failReceiveAfter >= 0 && static_cast<long>(length) > failReceiveAfter) {
    std::uint32_t part = static_cast<std::uint32_t>(failReceiveAfter);
    for (; got < part && !input_.empty(); ++got) {
      to[got] = input_.front();
      input_.pop_front();
    }
    failReceiveAfter = -1;
    return 12;
  }
  if (failReceiveAfter >= 0) failReceiveAfter -= static_cast<long>(length);
  for (; got < length && !input_.empty(); ++got) {
    to[got] = input_.front();
    input_.pop_front();
  }
  return got == length ? 0 : 12;
}

int ScriptedConversation::peek(PiBbBitStream& header) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failPeeks > 0) {
      --failPeeks;
      return 12;
    }
  }
  std::uint32_t got = 0;
  int rc = take(header.getBufferAddress(), header.getBufferLength(), got);
  header.setDataLength(got);
  return rc;
}

int ScriptedConversation::receive(PiBbBitStreamList& list) {
  for (PiBbBitStream* bs : list) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (bs->getBufferLength() > largestReceive) largestReceive = bs->getBufferLength();
    }
    std::uint32_t got = 0;
    int rc = take(bs->getBufferAddress(), bs->getBufferLength(), got);
    bs->setDataLength(got);
    if (rc != 0) return rc;
  }
  return 0;
}

void ScriptedConversation::interruptReceive() {
  std::lock_guard<std::mutex> lock(mutex_);
  interrupted_ = true;
  changed_.notify_all();
}

void ScriptedConversation::hostSends(const Bytes& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  input_.insert(input_.end(), bytes.begin(), bytes.end());
  changed_.notify_all();
}

Bytes ScriptedConversation::clientSent() {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

std::size_t ScriptedConversation::pendingHostBytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return input_.size();
}

}  // namespace commtest
