// The work queue's APPC conversation: joins a datastream's bit streams into one logical record
// on send, and hands the received records' data out as one byte stream on receive.
#include "picoconversation.h"

#include <cstring>
#include <new>

#include "comminternal.h"
#include "picosync.h"
#include "pipiconnection.h"
#include "pisysecurity.h"

PiCoConversationBase::PiCoConversationBase() {
  std::memset(tpName, 0, sizeof tpName);
  std::memset(modeName, 0, sizeof modeName);
  // The file-server transaction program, X'30F0F2C8', in mode XFSMODE.
  static const char fileServerTp[] = {'\x30', '\xF0', '\xF2', '\xC8', '\0'};
  setTpName(fileServerTp);
  setModeName("XFSMODE");
}

PiCoConversationBase::~PiCoConversationBase() = default;

void PiCoConversationBase::setTpName(const char* ebcdic) {
  std::memset(tpName, 0, sizeof tpName);
  std::strncpy(tpName, ebcdic, sizeof tpName - 1);
}

void PiCoConversationBase::setModeName(const char* ascii) {
  std::memset(modeName, 0, sizeof modeName);
  std::strncpy(modeName, ascii, sizeof modeName - 1);
}

PiCoConversation::PiCoConversation() = default;

PiCoConversation::~PiCoConversation() { disconnect(); }

void PiCoConversation::ConnectionRelease::operator()(PiPiConnection* connection) const { tqmPI_Disconnect(connection); }

int PiCoConversation::accept() { return PICO_COMM_FAILED; }

int PiCoConversation::connect(const PiNlString& system, const PiSySecurity& security) {
  TraceScope scope(traceId(TRACE_COMP_COMM, 0x0002, 0x01));
  PiCoMutexLock lock(conversationMutex_.get());
  PiNlString user = security.getUserID();
  PiNlString password = security.getPassword();
  PiPiConnection* made = nullptr;
  int rc = tqmPI_Connect(system.data(), this, user.data(), password.data(), &made);
  hvxcomm::wipe(password);
  if (rc == PICO_COMM_OK) {
    connection_.reset(made);
    if (!allocRcvBuffer(kReceiveBufferSize)) {
      connection_.reset();
      rc = PICO_COMM_FAILED;
    }
  }
  scope.result(static_cast<std::uint16_t>(rc));
  return rc;
}

void PiCoConversation::attachConnection(PiPiConnection* connection) {
  PiCoMutexLock lock(conversationMutex_.get());
  if (connection_.get() != connection) connection_.reset(connection);
  if (connection_ != nullptr) allocRcvBuffer(kReceiveBufferSize);
}

bool PiCoConversation::allocRcvBuffer(std::uint32_t size) {
  if (rcvBuffer_ == nullptr) {
    rcvBuffer_ = hvxcomm::bytesOrNull(size);
    if (rcvBuffer_ == nullptr) return false;
    rcvBufferSize_ = size;
  }
  rcvAvailable_ = 0;
  rcvCursor_ = rcvBuffer_.get();
  return true;
}

int PiCoConversation::disconnect() {
  TraceScope scope(traceId(TRACE_COMP_COMM, 0x0002, 0x05));
  PiCoMutexLock lock(conversationMutex_.get());
  connection_.reset();
  interrupted_.store(false);
  rcvAvailable_ = 0;
  rcvCursor_ = rcvBuffer_.get();
  return PICO_COMM_OK;
}

int PiCoConversation::flush() {
  TraceScope scope(traceId(TRACE_COMP_COMM, 0x0002, 0x02));
  PiCoMutexLock lock(conversationMutex_.get());
  if (connection_ == nullptr) return scope.result(PICO_COMM_FAILED);
  return scope.result(static_cast<std::uint16_t>(connection_->flush()));
}

int PiCoConversation::peek(PiBbBitStream& header) {
  TraceScope scope(traceId(TRACE_COMP_COMM, 0x0002, 0x03));
  PiCoMutexLock lock(conversationMutex_.get());
  if (connection_ == nullptr) return scope.result(PICO_COMM_FAILED);
  std::uint32_t got = 0;
  peeking_ = true;
  int rc = receive(header.getBufferAddress(), header.getBufferLength(), got);
  peeking_ = false;
  header.setDataLength(got);
  return scope.result(static_cast<std::uint16_t>(rc));
}

int PiCoConversation::send(PiBbBitStreamList& list) {
  TraceScope scope(traceId(TRACE_COMP_COMM, 0x0002, 0x06));
  PiCoMutexLock lock(conversationMutex_.get());
  if (connection_ == nullptr) return scope.result(PICO_COMM_FAILED);
  return scope.result(static_cast<std::uint16_t>(sendDataStream(list)));
}

int PiCoConversation::sendDataStream(PiBbBitStreamList& list) {
  std::uint64_t total = 0;
  for (PiBbBitStream* bs : list) {
    if (bs != nullptr) total += bs->getDataLength();
  }
  if (total > 0xFFFFFFFFu) return PICO_COMM_FAILED;
  // A whole datastream travels as one logical record (or one run of full records); without the
  // joining buffer the send fails rather than splitting the datastream into separate records.
  std::unique_ptr<unsigned char[]> joined = hvxcomm::bytesOrNull(total == 0 ? 1 : total);
  if (joined == nullptr) return PICO_COMM_FAILED;
  std::uint64_t at = 0;
  for (PiBbBitStream* bs : list) {
    if (bs == nullptr || bs->getDataLength() == 0) continue;
    std::memcpy(joined.get() + at, bs->getBufferAddress(), bs->getDataLength());
    at += bs->getDataLength();
  }
  return connection_->sendRecord(joined.get(), static_cast<std::uint32_t>(total));
}

int PiCoConversation::receive(PiBbBitStreamList& list) {
  TraceScope scope(traceId(TRACE_COMP_COMM, 0x0002, 0x04));
  PiCoMutexLock lock(conversationMutex_.get());
  if (connection_ == nullptr) return scope.result(PICO_COMM_FAILED);
  for (PiBbBitStream* bs : list) {
    if (bs == nullptr) continue;
    std::uint32_t got = 0;
    int rc = receive(bs->getBufferAddress(), bs->getBufferLength(), got);
    bs->setDataLength(got);
    if (rc != PICO_COMM_OK) return scope.result(static_cast<std::uint16_t>(rc));
  }
  return scope.result(PICO_COMM_OK);
}

int PiCoConversation::receive(unsigned char* buffer, std::uint32_t length, std::uint32_t& out) {
  out = 0;
  if (length == 0) return PICO_COMM_OK;
  if (buffer == nullptr) return PICO_COMM_FAILED;
  if (rcvBuffer_ != nullptr) return receiveFillBuffer(buffer, length, out);
  return receiveInToInputBuffer(buffer, length, out);
}

int PiCoConversation::receiveFillBuffer(unsigned char* buffer, std::uint32_t length, std::uint32_t& out) {
  out = 0;
  while (out < length) {
    if (rcvAvailable_ == 0) {
      std::uint32_t got = rcvBufferSize_;
      int rc = PICO_COMM_OK;
      if (threaded_ == 1) {
        // Threaded: poll without blocking, so a stop can interrupt a receive in progress.
        for (;;) {
          if (interrupted_.load()) return PICO_COMM_FAILED;
          got = rcvBufferSize_;
          rc = connection_->receiveNow(rcvBuffer_.get(), got);
          if (rc != PICO_COMM_NOTHING_RECEIVED) break;
          if (out == 0 && peeking_) return PICO_COMM_NOTHING_RECEIVED;
          if (conversationMutex_ != nullptr) conversationMutex_->release();
          Sleep(kPollMilliseconds);
          if (conversationMutex_ != nullptr) conversationMutex_->request();
        }
      } else {
        rc = connection_->receiveRecord(rcvBuffer_.get(), got);
      }
      if (rc != PICO_COMM_OK) return rc;
      // Nothing arrived while bytes are still owed: the partner ended or turned the
      // conversation around early. Asking again would never end.
      if (got == 0 || got > rcvBufferSize_) return PICO_COMM_FAILED;
      rcvAvailable_ = got;
      rcvCursor_ = rcvBuffer_.get();
    }
    std::uint32_t take = length - out < rcvAvailable_ ? length - out : rcvAvailable_;
    std::memcpy(buffer + out, rcvCursor_, take);
    out += take;
    rcvCursor_ += take;
    rcvAvailable_ -= take;
  }
  return PICO_COMM_OK;
}

void PiCoConversation::interruptReceive() { interrupted_.store(true); }

int PiCoConversation::receiveInToInputBuffer(unsigned char* buffer, std::uint32_t length, std::uint32_t& out) {
  std::uint32_t got = length;
  int rc = connection_->receiveRecord(buffer, got);
  out = rc == PICO_COMM_OK && got <= length ? got : 0;
  if (rc == PICO_COMM_OK && (got == 0 || got > length)) return PICO_COMM_FAILED;
  return rc;
}

std::uint32_t PiCoConversation::isFullDuplex() const { return fullDuplexFlag_; }

void PiCoConversation::setThreaded(std::uint32_t threaded) {
  threaded_ = threaded;
  if (threaded_ == 1 && conversationMutex_ == nullptr) {
    conversationMutex_ = std::make_unique<PiCoMutexSem>();
    conversationMutex_->create();
  }
}

void PiCoConversation::setFullDuplex(std::uint32_t fullDuplex) { fullDuplexFlag_ = fullDuplex; }

std::uint32_t PiCoConversation::conversationAlive() {
  TraceScope scope(traceId(TRACE_COMP_COMM, 0x0002, 0x07));
  PiCoMutexLock lock(conversationMutex_.get());
  if (connection_ == nullptr) return 0;
  return connection_->isAlive();
}
