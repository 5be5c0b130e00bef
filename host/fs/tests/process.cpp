// Starting hvxhost as a process and speaking the APPC framing to it.
#include "process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "appcwire.h"
#include "hvxtest.h"

namespace hostfs_test {

namespace {

constexpr int kTimeoutMs = 10000;

std::uint8_t ebcdicOf(char c) {
  if (c >= 'A' && c <= 'I') return static_cast<std::uint8_t>(0xC1 + (c - 'A'));
  if (c >= 'J' && c <= 'R') return static_cast<std::uint8_t>(0xD1 + (c - 'J'));
  if (c >= 'S' && c <= 'Z') return static_cast<std::uint8_t>(0xE2 + (c - 'S'));
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(0xF0 + (c - '0'));
  return 0x40;
}

void putEbcdic(std::uint8_t* out, std::size_t width, const std::string& s) {
  for (std::size_t i = 0; i < width; ++i) out[i] = i < s.size() ? ebcdicOf(s[i]) : 0x40;
}

}  // namespace

HostProcess::HostProcess(std::filesystem::path root, std::filesystem::path store, std::filesystem::path users)
    : root_(std::move(root)), store_(std::move(store)), users_(std::move(users)) {}

HostProcess::~HostProcess() { stop(); }

bool HostProcess::start(std::string& error) {
  process_ = std::make_unique<hvx::test::HostProcess>(
      std::vector<std::string>{"--root", root_.string(), "--store", store_.string(), "--users", users_.string(),
                               "--port", "0"},
      false);
  port_ = process_->readPort(&error);
  if (port_ == 0) {
    stop();
    return false;
  }
  return true;
}

void HostProcess::stop() { process_.reset(); }

void HostProcess::kill() {
  if (!process_) return;
  process_->kill();
  process_->wait();
  process_.reset();
}

WireConversation::~WireConversation() {
  if (fd_ >= 0) {
    sendFrame(appcwire::WIRE_DEALLOCATE, 0, {});
    ::close(fd_);
  }
}

bool WireConversation::sendFrame(std::uint8_t type, std::uint8_t flags, const Bytes& payload) {
  Bytes f(appcwire::kWireHeaderSize + payload.size());
  appcwire::encodeHeader(f.data(), static_cast<appcwire::WireFrame>(type), flags,
                         static_cast<std::uint32_t>(payload.size()));
  std::copy(payload.begin(), payload.end(), f.begin() + appcwire::kWireHeaderSize);
  std::size_t done = 0;
  while (done < f.size()) {
    ssize_t n = ::send(fd_, f.data() + done, f.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WireConversation::readFull(std::uint8_t* p, std::size_t n, int timeoutMs) {
  std::size_t done = 0;
  while (done < n) {
    pollfd pf{fd_, POLLIN, 0};
    if (::poll(&pf, 1, timeoutMs) <= 0) return false;
    ssize_t k = ::recv(fd_, p + done, n - done, 0);
    if (k <= 0) return false;
    done += static_cast<std::size_t>(k);
  }
  return true;
}

bool WireConversation::open(std::uint16_t port, const std::string& user, const std::string& password,
                            std::string& error) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    error = "connect";
    return false;
  }
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  appcwire::WireAttach at;
  at.security = 2;
  std::memset(at.partner, ' ', sizeof at.partner);
  putEbcdic(at.modeName, sizeof at.modeName, "XFSMODE");
  std::memset(at.tpName, 0x40, sizeof at.tpName);
  const std::uint8_t tp[4] = {0x30, 0xF0, 0xF2, 0xC8};
  std::memcpy(at.tpName, tp, 4);
  putEbcdic(at.userId, sizeof at.userId, user);
  putEbcdic(at.password, sizeof at.password, password);
  Bytes payload(appcwire::kWireAttachSize);
  appcwire::encodeAttach(at, payload.data());
  if (!sendFrame(appcwire::WIRE_ATTACH, 0, payload)) {
    error = "send attach";
    return false;
  }
  std::uint8_t h[8], sense[4];
  appcwire::WireHeader wh;
  if (!readFull(h, 8, kTimeoutMs) || !appcwire::decodeHeader(h, wh) || wh.type != appcwire::WIRE_ATTACH_REPLY ||
      wh.length != 4 || !readFull(sense, 4, kTimeoutMs)) {
    error = "no attach reply";
    return false;
  }
  if (appcwire::getBe32(sense) != 0) {
    error = "attach refused";
    return false;
  }
  return true;
}

std::vector<Reply> WireConversation::exchange(const Bytes& ds) {
  // The datastream as logical records of at most 0x7FFF bytes each, LL counting itself.
  Bytes data;
  for (std::size_t at = 0; at < ds.size();) {
    std::size_t n = std::min<std::size_t>(0x7FFD, ds.size() - at);
    data.push_back(static_cast<std::uint8_t>((n + 2) >> 8));
    data.push_back(static_cast<std::uint8_t>(n + 2));
    data.insert(data.end(), ds.begin() + static_cast<std::ptrdiff_t>(at),
                ds.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  std::vector<Reply> out;
  for (std::size_t at = 0; at < data.size();) {
    std::size_t n = std::min<std::size_t>(appcwire::kWireMaxPayload, data.size() - at);
    bool last = at + n == data.size();
    if (!sendFrame(
            appcwire::WIRE_DATA, last ? appcwire::WIRE_TURN : 0,
            Bytes(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n))))
      return out;
    at += n;
  }
  // Frames until the turn comes back; every frame costs at least its header, so the loop ends.
  Bytes received;
  for (int frames = 0; frames < 100000; ++frames) {
    std::uint8_t h[8];
    appcwire::WireHeader wh;
    if (!readFull(h, 8, kTimeoutMs) || !appcwire::decodeHeader(h, wh)) return out;
    Bytes payload(wh.length);
    if (wh.length && !readFull(payload.data(), wh.length, kTimeoutMs)) return out;
    if (wh.type != appcwire::WIRE_DATA) return out;
    received.insert(received.end(), payload.begin(), payload.end());
    if (wh.flags & appcwire::WIRE_TURN) break;
  }
  // Strip the record heads, then cut the bytes into datastreams by their total length.
  Bytes joined;
  for (std::size_t at = 0; at + 2 <= received.size();) {
    std::size_t ll = (std::size_t{received[at]} << 8) | received[at + 1];
    if (ll < 2 || at + ll > received.size()) return out;
    joined.insert(joined.end(), received.begin() + static_cast<std::ptrdiff_t>(at + 2),
                  received.begin() + static_cast<std::ptrdiff_t>(at + ll));
    at += ll;
  }
  for (std::size_t at = 0; at + 20 <= joined.size();) {
    std::size_t total = appcwire::getBe32(joined.data() + at);
    if (total < 20 || at + total > joined.size()) break;
    out.push_back(parse(Bytes(joined.begin() + static_cast<std::ptrdiff_t>(at),
                              joined.begin() + static_cast<std::ptrdiff_t>(at + total))));
    at += total;
  }
  return out;
}

}  // namespace hostfs_test
