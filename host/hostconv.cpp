// The host side of a conversation over its loopback connection.
#include "hostconv.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

namespace hvxhost {
namespace {

constexpr std::size_t kOutBatch = 256 * 1024;
using Clock = std::chrono::steady_clock;

// Reads n bytes; false when the line ends, fails or (deadline set) the time runs out first.
// timedOut tells the last apart.
bool readFull(int fd, std::uint8_t* p, std::size_t n, const std::optional<Clock::time_point>& deadline,
              bool* timedOut = nullptr) {
  std::size_t got = 0;
  while (got < n) {
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      pollfd pfd{fd, POLLIN, 0};
      // Past the deadline a last look still takes what has already arrived.
      int r = ::poll(&pfd, 1, left > 0 ? static_cast<int>(std::min<long long>(left, 60000)) : 0);
      if (r < 0 && errno == EINTR) continue;
      if (r == 0 && Clock::now() < *deadline) continue;
      if (r == 0) {
        if (timedOut) *timedOut = true;
        return false;
      }
      if (r < 0) return false;
    }
    ssize_t r = ::recv(fd, p + got, n - got, 0);
    if (r > 0)
      got += static_cast<std::size_t>(r);
    else if (r < 0 && errno == EINTR)
      continue;
    else
      return false;
  }
  return true;
}

std::optional<Clock::time_point> deadlineAfter(int timeoutMs) {
  if (timeoutMs < 0) return std::nullopt;
  return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

}  // namespace

HostConversation::HostConversation(int fd) : fd_(fd) {}

HostConversation::~HostConversation() {
  if (fd_ >= 0) ::close(fd_);
}

bool HostConversation::readAttach(appcwire::WireAttach& attach, int timeoutMs) {
  // The whole attach within the time-out: a peer that sends a byte and stops holds nothing.
  auto deadline = deadlineAfter(timeoutMs);
  std::uint8_t header[appcwire::kWireHeaderSize];
  appcwire::WireHeader h;
  if (!readFull(fd_, header, sizeof header, deadline) || !appcwire::decodeHeader(header, h) ||
      h.type != appcwire::WIRE_ATTACH || h.length != appcwire::kWireAttachSize)
    return false;
  std::uint8_t payload[appcwire::kWireAttachSize];
  return readFull(fd_, payload, sizeof payload, deadline) && appcwire::decodeAttach(payload, sizeof payload, attach);
}

bool HostConversation::answerAttach(std::uint32_t sense) {
  std::uint8_t payload[4];
  appcwire::putBe32(payload, sense);
  return writeFrame(appcwire::WIRE_ATTACH_REPLY, 0, payload);
}

bool HostConversation::writeFrame(std::uint8_t type, std::uint8_t flags, std::span<const std::uint8_t> payload) {
  if (fd_ < 0) return false;
  std::vector<std::uint8_t> frame(appcwire::kWireHeaderSize);
  appcwire::encodeHeader(frame.data(), static_cast<appcwire::WireFrame>(type), flags,
                         static_cast<std::uint32_t>(payload.size()));
  frame.insert(frame.end(), payload.begin(), payload.end());
  std::size_t sent = 0;
  while (sent < frame.size()) {
    ssize_t r = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (r > 0)
      sent += static_cast<std::size_t>(r);
    else if (r < 0 && errno == EINTR)
      continue;
    else
      return false;
  }
  return true;
}

bool HostConversation::writeBuffered(std::uint8_t flags) {
  std::size_t pos = 0;
  do {
    std::size_t n = std::min<std::size_t>(out_.size() - pos, appcwire::kWireMaxPayload);
    bool last = pos + n == out_.size();
    if (!writeFrame(appcwire::WIRE_DATA, last ? flags : 0, std::span(out_).subspan(pos, n))) {
      out_.clear();
      return false;
    }
    pos += n;
  } while (pos < out_.size());
  out_.clear();
  return true;
}

HostConversation::Event HostConversation::receive(std::vector<std::uint8_t>& record, int timeoutMs) {
  record.clear();
  auto deadline = deadlineAfter(timeoutMs);
  if (sendState_) return Event::VIOLATION;  // the host holds the turn: nothing can arrive
  for (;;) {                                // ends with the connection: every read blocks on it
    std::size_t avail = rx_.size() - rxPos_;
    if (avail >= 2) {
      std::uint32_t ll = appcwire::getBe16(rx_.data() + rxPos_);
      if (ll < 2 || ll > 0x7FFF) return Event::VIOLATION;
      if (avail >= ll) {
        record.assign(rx_.begin() + static_cast<std::ptrdiff_t>(rxPos_ + 2),
                      rx_.begin() + static_cast<std::ptrdiff_t>(rxPos_ + ll));
        rxPos_ += ll;
        return Event::RECORD;
      }
    }
    if (turnPending_) {
      if (avail != 0) return Event::VIOLATION;  // the turn with a record half sent
      turnPending_ = false;
      sendState_ = true;
      return Event::TURN;
    }
    // What was handed out goes; what stays is less than one record, so frames that keep ending
    // inside a record cannot grow the buffer.
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(rxPos_));
    rxPos_ = 0;
    std::uint8_t header[appcwire::kWireHeaderSize];
    appcwire::WireHeader h;
    bool timedOut = false;
    if (!readFull(fd_, header, sizeof header, deadline, &timedOut)) return timedOut ? Event::TIMED_OUT : Event::LOST;
    if (!appcwire::decodeHeader(header, h)) return Event::VIOLATION;
    std::vector<std::uint8_t> payload(h.length);
    if (h.length && !readFull(fd_, payload.data(), payload.size(), deadline, &timedOut))
      return timedOut ? Event::TIMED_OUT : Event::LOST;
    switch (h.type) {
      case appcwire::WIRE_DATA:
        if (h.flags & appcwire::WIRE_CONFIRM) return Event::VIOLATION;  // sync level none only
        rx_.insert(rx_.end(), payload.begin(), payload.end());
        if (h.flags & appcwire::WIRE_TURN) turnPending_ = true;
        break;
      case appcwire::WIRE_DEALLOCATE:
        if (h.flags & appcwire::WIRE_ABEND) return Event::ABENDED;
        return rx_.size() == rxPos_ ? Event::DEALLOCATED : Event::VIOLATION;
      default: return Event::VIOLATION;
    }
  }
}

bool HostConversation::sendRecord(std::span<const std::uint8_t> data) {
  if (!sendState_ || data.size() > 32765) return false;
  std::uint8_t ll[2];
  appcwire::putBe16(ll, static_cast<std::uint16_t>(data.size() + 2));
  out_.insert(out_.end(), ll, ll + 2);
  out_.insert(out_.end(), data.begin(), data.end());
  return out_.size() < kOutBatch || writeBuffered(0);
}

bool HostConversation::sendDatastream(std::span<const std::uint8_t> data) {
  std::size_t pos = 0;
  while (data.size() - pos >= 32766) {
    if (!sendRecord(data.subspan(pos, 32765))) return false;
    pos += 32765;
  }
  return sendRecord(data.subspan(pos));
}

bool HostConversation::flush() { return sendState_ && (out_.empty() || writeBuffered(0)); }

bool HostConversation::passTurn() {
  if (!sendState_) return false;
  sendState_ = false;
  return writeBuffered(appcwire::WIRE_TURN);
}

void HostConversation::deallocate(bool abend) {
  if (!abend && sendState_ && !out_.empty()) writeBuffered(0);
  out_.clear();
  writeFrame(appcwire::WIRE_DEALLOCATE, abend ? appcwire::WIRE_ABEND : 0, {});
  drop();
}

void HostConversation::drop() {
  out_.clear();
  std::lock_guard lock(fdMutex_);
  if (fd_ >= 0) {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
  }
}

void HostConversation::waitUntilGone() {
  std::uint8_t discard[4096];
  // Each pass waits for the line; it ends when the partner closes it or the host shuts it down.
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, 1000);
    if (r < 0 && errno != EINTR) return;
    if (r <= 0) continue;
    ssize_t n = ::recv(fd_, discard, sizeof discard, 0);
    if (n == 0 || (n < 0 && errno != EINTR)) return;
  }
}

void HostConversation::interrupt() {
  std::lock_guard lock(fdMutex_);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace hvxhost
