// The verbs of one basic half-duplex conversation of wappc32 over its loopback connection.
#include "conversation.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "appcwire.h"
#include "socketio.h"

namespace wappc {
namespace {

// Send data is held back until a flush, a turn, an end or this much is buffered.
constexpr std::size_t kSendBatch = 32768;

void setRc(APPC_HDR& h, std::uint16_t primary, std::uint32_t secondary) {
  h.primary_rc = primary;
  h.secondary_rc = secondary;
}

APPC_HDR& hdr(void* block) { return *static_cast<APPC_HDR*>(block); }

}  // namespace

bool Conversation::RecordCursor::advance(const std::uint8_t* p, std::size_t n) {
  RecordCursor c = *this;
  for (std::size_t i = 0; i < n;) {
    if (c.recordLeft > 0) {
      std::size_t take = std::min<std::size_t>(c.recordLeft, n - i);
      c.recordLeft -= static_cast<std::uint32_t>(take);
      i += take;
    } else if (c.llHave == 0) {
      c.llHigh = p[i++];
      c.llHave = 1;
    } else {
      std::uint32_t ll = std::uint32_t(c.llHigh) << 8 | p[i++];
      if (ll < 2 || ll > 0x7FFF) return false;
      c.recordLeft = ll - 2;
      c.llHave = 0;
    }
  }
  *this = c;
  return true;
}

Conversation::Conversation(int fd, bool confirmSync, int receiveTimeoutMs)
    : fd_(fd), confirmSync_(confirmSync), receiveTimeoutMs_(receiveTimeoutMs) {}

Conversation::~Conversation() {
  if (fd_ >= 0) ::close(fd_);
}

void Conversation::interrupt() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

bool Conversation::writeFrame(std::uint8_t type, std::uint8_t flags, const std::uint8_t* p, std::size_t n) {
  std::uint8_t header[appcwire::kWireHeaderSize];
  appcwire::encodeHeader(header, static_cast<appcwire::WireFrame>(type), flags, static_cast<std::uint32_t>(n));
  // One write per frame keeps a frame whole on the wire.
  std::vector<std::uint8_t> frame(header, header + sizeof header);
  if (n) frame.insert(frame.end(), p, p + n);
  return writeAll(fd_, frame.data(), frame.size()) == IoResult::OK;
}

bool Conversation::writeData(std::uint8_t flags) {
  std::size_t pos = 0;
  do {
    std::size_t n = std::min<std::size_t>(sendBuffer_.size() - pos, appcwire::kWireMaxPayload);
    bool last = pos + n == sendBuffer_.size();
    if (!writeFrame(appcwire::WIRE_DATA, last ? flags : 0, sendBuffer_.data() + pos, n)) {
      sendBuffer_.clear();
      end_ = End::LOST;
      return false;
    }
    pos += n;
  } while (pos < sendBuffer_.size());
  sendBuffer_.clear();
  return true;
}

void Conversation::readFrame() {
  std::uint8_t header[appcwire::kWireHeaderSize];
  IoResult r = readFull(fd_, header, sizeof header, receiveTimeoutMs_);
  if (r != IoResult::OK) {
    end_ = End::LOST;
    if (r == IoResult::TIMED_OUT) interrupt();  // the partner too sees the line go
    return;
  }
  appcwire::WireHeader h;
  if (!appcwire::decodeHeader(header, h)) {
    end_ = End::VIOLATION;
    return;
  }
  std::vector<std::uint8_t> payload(h.length);
  if (h.length && readFull(fd_, payload.data(), payload.size(), receiveTimeoutMs_) != IoResult::OK) {
    end_ = End::LOST;
    return;
  }
  switch (h.type) {
    case appcwire::WIRE_DATA:
      if (turnPending_ || sendState_) {  // the partner holds no turn to send with
        end_ = End::VIOLATION;
        return;
      }
      if (rxPos_ == rx_.size()) {
        rx_.clear();
        rxPos_ = 0;
      }
      rx_.insert(rx_.end(), payload.begin(), payload.end());
      if (h.flags & appcwire::WIRE_TURN) turnPending_ = true;
      if (h.flags & appcwire::WIRE_CONFIRM) writeFrame(appcwire::WIRE_CONFIRMED, 0, nullptr, 0);
      return;
    case appcwire::WIRE_DEALLOCATE: end_ = (h.flags & appcwire::WIRE_ABEND) ? End::ABEND : End::NORMAL; return;
    default: end_ = End::VIOLATION; return;
  }
}

void Conversation::reportEnd(APPC_HDR& h) {
  switch (end_) {
    case End::NORMAL: setRc(h, AP_DEALLOC_NORMAL, AP_NO_SECONDARY); break;
    case End::ABEND: setRc(h, AP_DEALLOC_ABEND, AP_NO_SECONDARY); break;
    case End::VIOLATION: setRc(h, AP_CONV_FAILURE_NO_RETRY, AP_PROTOCOL_VIOLATION); break;
    default: setRc(h, AP_CONV_FAILURE_NO_RETRY, AP_NO_SECONDARY); break;
  }
  finished_ = true;
}

void Conversation::fail(APPC_HDR& h, End how, std::uint32_t secondary) {
  end_ = how;
  reportEnd(h);
  if (secondary) h.secondary_rc = secondary;
  interrupt();
}

bool Conversation::partnerQuietWhileSending(APPC_HDR& h) {
  // In send state the partner may only end the conversation abnormally or go away.
  if (end_ == End::NONE && readable(fd_, 0)) {
    readFrame();
    if (end_ == End::NONE || end_ == End::NORMAL) end_ = End::VIOLATION;
  }
  if (end_ != End::NONE) {
    reportEnd(h);
    return false;
  }
  return true;
}

void Conversation::sendData(SEND_DATA& v) {
  APPC_HDR& h = hdr(&v);
  v.rts_rcvd = AP_NO;
  if (!sendState_) return setRc(h, AP_STATE_CHECK, AP_NOT_SEND_STATE);
  if (v.dlen && !v.dptr) return setRc(h, AP_PARAMETER_CHECK, AP_NO_DATA_POINTER);
  if (!partnerQuietWhileSending(h)) return;
  if (!sendCursor_.advance(v.dptr, v.dlen)) return setRc(h, AP_PARAMETER_CHECK, AP_BAD_LL);
  if (v.dlen) sendBuffer_.insert(sendBuffer_.end(), v.dptr, v.dptr + v.dlen);
  if (sendBuffer_.size() >= kSendBatch && !writeData(0)) reportEnd(h);
}

void Conversation::flush(FLUSH& v) {
  APPC_HDR& h = hdr(&v);
  if (!sendState_ || sendBuffer_.empty()) return;
  if (!partnerQuietWhileSending(h)) return;
  if (!writeData(0)) reportEnd(h);
}

void Conversation::confirm(CONFIRM& v) {
  APPC_HDR& h = hdr(&v);
  v.rts_rcvd = AP_NO;
  if (!confirmSync_) return setRc(h, AP_PARAMETER_CHECK, AP_BAD_SYNC_LEVEL);
  if (!sendState_) return setRc(h, AP_STATE_CHECK, AP_NOT_SEND_STATE);
  if (!sendCursor_.whole()) return setRc(h, AP_STATE_CHECK, AP_RECORD_INCOMPLETE);
  if (!partnerQuietWhileSending(h)) return;
  if (!writeData(appcwire::WIRE_CONFIRM)) return reportEnd(h);
  std::uint8_t header[appcwire::kWireHeaderSize];
  if (readFull(fd_, header, sizeof header, receiveTimeoutMs_) != IoResult::OK) return fail(h, End::LOST, 0);
  appcwire::WireHeader wh;
  if (!appcwire::decodeHeader(header, wh)) return fail(h, End::VIOLATION, 0);
  if (wh.type == appcwire::WIRE_CONFIRMED && wh.length == 0) return;
  if (wh.type == appcwire::WIRE_DEALLOCATE && (wh.flags & appcwire::WIRE_ABEND)) return fail(h, End::ABEND, 0);
  fail(h, End::VIOLATION, 0);
}

void Conversation::prepareToReceive(PREPARE_TO_RECEIVE& v) {
  APPC_HDR& h = hdr(&v);
  if (v.ptr_type != AP_PTR_SYNC_LEVEL && v.ptr_type != AP_PTR_FLUSH) return setRc(h, AP_PARAMETER_CHECK, AP_BAD_TYPE);
  if (!sendState_) return setRc(h, AP_STATE_CHECK, AP_NOT_SEND_STATE);
  if (!sendCursor_.whole()) return setRc(h, AP_STATE_CHECK, AP_RECORD_INCOMPLETE);
  if (!partnerQuietWhileSending(h)) return;
  if (!writeData(appcwire::WIRE_TURN)) return reportEnd(h);
  sendState_ = false;
}

bool Conversation::ensure(std::size_t n, bool wait) {
  while (rxAvailable() < n && !turnPending_ && end_ == End::NONE) {
    if (!wait && !readable(fd_, 0)) return false;
    readFrame();
  }
  return rxAvailable() >= n;
}

void Conversation::receive(RECEIVE_AND_WAIT& v, bool wait) {
  APPC_HDR& h = hdr(&v);
  v.what_rcvd = AP_NONE;
  v.rts_rcvd = AP_NO;
  v.dlen = 0;
  if (v.fill != AP_FILL_LL && v.fill != AP_FILL_BUFFER) return setRc(h, AP_PARAMETER_CHECK, AP_BAD_FILL);
  if (v.max_len && !v.dptr) return setRc(h, AP_PARAMETER_CHECK, AP_NO_DATA_POINTER);
  if (sendState_) {
    // A receive in send state passes the turn first; an immediate receive may not.
    if (!wait) return setRc(h, AP_STATE_CHECK, AP_NOT_RECEIVE_STATE);
    if (!sendCursor_.whole()) return setRc(h, AP_STATE_CHECK, AP_RECORD_INCOMPLETE);
    if (!partnerQuietWhileSending(h)) return;
    if (!writeData(appcwire::WIRE_TURN)) return reportEnd(h);
    sendState_ = false;
  }

  // Wait for anything: data, the turn or the end.
  if (!ensure(1, wait) && rxAvailable() == 0) {
    if (turnPending_) {
      turnPending_ = false;
      sendState_ = true;
      v.what_rcvd = AP_SEND;
      return;
    }
    if (end_ != End::NONE) return reportEnd(h);
    return setRc(h, AP_UNSUCCESSFUL, AP_NO_SECONDARY);
  }

  const std::uint8_t* data = rx_.data() + rxPos_;
  std::size_t n = 0;
  bool recordDone = false;
  if (v.fill == AP_FILL_BUFFER) {
    n = std::min<std::size_t>(v.max_len, rxAvailable());
    RecordCursor c = rxCursor_;
    if (!c.advance(data, n)) return fail(h, End::VIOLATION, AP_BAD_LL);
  } else {
    // The rest of the current logical record, LL included when it has not been handed out.
    std::size_t need = rxCursor_.llHave == 0 && rxCursor_.recordLeft == 0 ? 2 : rxCursor_.llHave == 1 ? 1 : 0;
    std::size_t rest = rxCursor_.recordLeft;
    if (need) {
      if (v.max_len == 0) {  // room for nothing: the record is there, none of it handed out
        v.what_rcvd = AP_DATA_INCOMPLETE;
        return;
      }
      if (!ensure(need, wait)) {
        if (!wait && end_ == End::NONE && !turnPending_) return setRc(h, AP_UNSUCCESSFUL, AP_NO_SECONDARY);
        return fail(h, end_ == End::NONE || end_ == End::NORMAL ? End::VIOLATION : end_, 0);
      }
      data = rx_.data() + rxPos_;
      std::uint32_t ll =
          need == 2 ? std::uint32_t(data[0]) << 8 | data[1] : std::uint32_t(rxCursor_.llHigh) << 8 | data[0];
      if (ll < 2 || ll > 0x7FFF) return fail(h, End::VIOLATION, AP_BAD_LL);
      rest = need + (ll - 2);
    }
    n = std::min<std::size_t>(v.max_len, rest);
    if (!ensure(n, wait)) {
      if (!wait && end_ == End::NONE && !turnPending_) return setRc(h, AP_UNSUCCESSFUL, AP_NO_SECONDARY);
      return fail(h, end_ == End::NONE || end_ == End::NORMAL ? End::VIOLATION : end_, 0);
    }
    data = rx_.data() + rxPos_;
    recordDone = n == rest;
  }

  std::memcpy(v.dptr, data, n);
  rxCursor_.advance(data, n);
  rxPos_ += n;
  v.dlen = static_cast<std::uint16_t>(n);
  if (v.fill == AP_FILL_BUFFER)
    v.what_rcvd = AP_DATA;
  else
    v.what_rcvd = recordDone ? AP_DATA_COMPLETE : AP_DATA_INCOMPLETE;
  // A turn right after what was handed out is folded in when status goes with data.
  bool atTurn = rxAvailable() == 0 && turnPending_ && (v.fill == AP_FILL_BUFFER || recordDone);
  if (v.rtn_status == AP_STATUS_WITH_DATA && atTurn) {
    turnPending_ = false;
    sendState_ = true;
    v.what_rcvd |= AP_SEND;
  }
}

void Conversation::end(bool hard) {
  if (!finished_) {
    if (!hard && sendState_ && sendCursor_.whole() && end_ == End::NONE) {
      if (writeData(0)) writeFrame(appcwire::WIRE_DEALLOCATE, 0, nullptr, 0);
    } else {
      sendBuffer_.clear();
      writeFrame(appcwire::WIRE_DEALLOCATE, appcwire::WIRE_ABEND, nullptr, 0);
    }
  }
  finished_ = true;
  if (fd_ >= 0) {
    ::shutdown(fd_, SHUT_WR);
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace wappc
