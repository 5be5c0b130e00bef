// The scripted loopback partner of the wappc32 tests.
#include "partner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace apptest {
namespace {

bool waitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeoutMs);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

bool readFull(int fd, std::uint8_t* p, std::size_t n, int timeoutMs) {
  std::size_t got = 0;
  while (got < n) {
    if (!waitReadable(fd, timeoutMs)) return false;
    ssize_t r = ::recv(fd, p + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace

TestPartner::TestPartner() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 8) != 0)
    throw std::runtime_error("test partner cannot listen");
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
}

TestPartner::~TestPartner() {
  closeConnection();
  if (listenFd_ >= 0) ::close(listenFd_);
}

bool TestPartner::accept(appcwire::WireAttach& attach, std::uint32_t sense, int timeoutMs) {
  closeConnection();
  if (!waitReadable(listenFd_, timeoutMs)) return false;
  fd_ = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd_ < 0) return false;
  Frame f = read(timeoutMs);
  if (!f.ok || f.type != appcwire::WIRE_ATTACH || !appcwire::decodeAttach(f.payload.data(), f.payload.size(), attach))
    return false;
  std::vector<std::uint8_t> reply(4);
  appcwire::putBe32(reply.data(), sense);
  send(appcwire::WIRE_ATTACH_REPLY, 0, reply);
  return true;
}

bool TestPartner::acceptAndDrop(int timeoutMs) {
  closeConnection();
  if (!waitReadable(listenFd_, timeoutMs)) return false;
  int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

Frame TestPartner::read(int timeoutMs) {
  Frame f;
  std::uint8_t header[appcwire::kWireHeaderSize];
  appcwire::WireHeader h;
  if (fd_ < 0 || !readFull(fd_, header, sizeof header, timeoutMs) || !appcwire::decodeHeader(header, h)) return f;
  f.payload.resize(h.length);
  if (h.length && !readFull(fd_, f.payload.data(), h.length, timeoutMs)) return f;
  f.type = h.type;
  f.flags = h.flags;
  f.ok = true;
  return f;
}

std::vector<std::uint8_t> TestPartner::readUntilTurn(bool& ok, int timeoutMs) {
  std::vector<std::uint8_t> bytes;
  ok = false;
  for (int frames = 0; frames < 10000; ++frames) {
    Frame f = read(timeoutMs);
    if (!f.ok || f.type != appcwire::WIRE_DATA) return bytes;
    bytes.insert(bytes.end(), f.payload.begin(), f.payload.end());
    if (f.flags & appcwire::WIRE_TURN) {
      ok = true;
      return bytes;
    }
  }
  return bytes;
}

void TestPartner::send(std::uint8_t type, std::uint8_t flags, const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> frame(appcwire::kWireHeaderSize);
  appcwire::encodeHeader(frame.data(), static_cast<appcwire::WireFrame>(type), flags,
                         static_cast<std::uint32_t>(payload.size()));
  frame.insert(frame.end(), payload.begin(), payload.end());
  sendRaw(frame);
}

void TestPartner::sendRaw(const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    ssize_t r = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (r <= 0) return;
    sent += static_cast<std::size_t>(r);
  }
}

void TestPartner::closeConnection() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TestPartner::abort() {
  int fd = fd_;
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

Watchdog::Watchdog(std::chrono::milliseconds after, std::function<void()> fire)
    : thread_([this, after, fire] {
        std::unique_lock lock(mutex_);
        if (!cancelled_.wait_for(lock, after, [this] { return done_; })) fire();
      }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  cancelled_.notify_all();
  thread_.join();
}

std::vector<std::uint8_t> record(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> r(2);
  appcwire::putBe16(r.data(), static_cast<std::uint16_t>(data.size() + 2));
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

std::vector<std::vector<std::uint8_t>> chunkedRecords(const std::vector<std::uint8_t>& data) {
  std::vector<std::vector<std::uint8_t>> out;
  std::size_t pos = 0;
  while (data.size() - pos >= 32766) {
    out.push_back(record({data.begin() + pos, data.begin() + pos + 32765}));
    pos += 32765;
  }
  out.push_back(record({data.begin() + pos, data.end()}));
  return out;
}

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
  return v;
}

}  // namespace apptest
