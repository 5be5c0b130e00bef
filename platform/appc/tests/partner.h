// A scripted partner for the wappc32 tests: listens on a free loopback port, takes one
// conversation at a time and speaks the raw frames of appcwire.h, so a test controls exactly
// what the node sees (frame boundaries, where the turn goes, how the conversation ends).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "appcwire.h"

namespace apptest {

struct Frame {
  bool ok = false;  // false: the connection closed, broke or stayed silent past the time-out
  std::uint8_t type = 0;
  std::uint8_t flags = 0;
  std::vector<std::uint8_t> payload;
};

class TestPartner {
 public:
  TestPartner();
  ~TestPartner();
  TestPartner(const TestPartner&) = delete;
  TestPartner& operator=(const TestPartner&) = delete;

  std::uint16_t port() const { return port_; }
  // Accepts the next connection, reads its ATTACH and answers it with sense (0 accepts).
  bool accept(appcwire::WireAttach& attach, std::uint32_t sense = 0, int timeoutMs = 5000);
  // Accepts the next connection and closes it at once, without an answer.
  bool acceptAndDrop(int timeoutMs = 5000);

  Frame read(int timeoutMs = 5000);
  // Reads DATA frames until one passes the turn; their bytes in order. ok false on anything else.
  std::vector<std::uint8_t> readUntilTurn(bool& ok, int timeoutMs = 5000);
  void send(std::uint8_t type, std::uint8_t flags, const std::vector<std::uint8_t>& payload = {});
  void sendRaw(const std::vector<std::uint8_t>& bytes);
  void closeConnection();
  // Breaks the current connection from any thread (a verb blocked on it then fails).
  void abort();

 private:
  int listenFd_ = -1;
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Runs fire once the time is up unless destroyed before: the bound on a test's blocking verbs.
class Watchdog {
 public:
  Watchdog(std::chrono::milliseconds after, std::function<void()> fire);
  ~Watchdog();

 private:
  std::mutex mutex_;
  std::condition_variable cancelled_;
  bool done_ = false;
  std::thread thread_;
};

// One logical record: 2-byte big-endian LL, then the data.
std::vector<std::uint8_t> record(const std::vector<std::uint8_t>& data);
// The bytes the client sends for one datastream: LL 0x7FFF chunks of 32765 bytes, then the rest.
std::vector<std::vector<std::uint8_t>> chunkedRecords(const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed = 1);

}  // namespace apptest
