// A raw loopback TCP transfer timed from the connection to the last byte received: a listener
// thread that reads and discards, and a sender writing a buffer in large chunks.
#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace roadbench {

namespace {

constexpr std::size_t kChunk = 1 << 20;

// Closes the descriptor when it goes.
struct Socket {
  int fd = -1;
  explicit Socket(int f) : fd(f) {}
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
};

// Receive and send calls give up after ten quiet seconds instead of blocking for ever.
void boundWaits(int fd) {
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

}  // namespace

double loopbackSeconds(std::size_t bytes, std::string* error) {
  Socket listener(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener.fd < 0 || ::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.fd, 1) != 0 ||
      ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    *error = "the loopback listener could not be set up";
    return -1;
  }
  boundWaits(listener.fd);

  std::atomic<std::size_t> received{0};
  std::thread reader([&] {
    Socket peer(::accept(listener.fd, nullptr, nullptr));
    if (peer.fd < 0) return;
    boundWaits(peer.fd);
    std::vector<char> buffer(kChunk);
    while (received < bytes) {
      ssize_t got = ::recv(peer.fd, buffer.data(), buffer.size(), 0);
      if (got <= 0) return;
      received += static_cast<std::size_t>(got);
    }
  });

  std::vector<char> data(kChunk);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) & 0xFF);
  auto start = std::chrono::steady_clock::now();
  bool sent = false;
  {
    Socket sender(::socket(AF_INET, SOCK_STREAM, 0));
    if (sender.fd >= 0 && ::connect(sender.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      boundWaits(sender.fd);
      std::size_t at = 0;
      while (at < bytes) {
        std::size_t want = std::min(kChunk, bytes - at);
        ssize_t put = ::send(sender.fd, data.data(), want, MSG_NOSIGNAL);
        if (put <= 0) break;
        at += static_cast<std::size_t>(put);
      }
      sent = at == bytes;
    }
  }
  // Without a connection the listener's accept ends by its own time-out.
  reader.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!sent || received != bytes) {
    *error = "the loopback transfer ended short";
    return -1;
  }
  return seconds;
}

}  // namespace roadbench
