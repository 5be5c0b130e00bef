// hvxhost as its own process: started on a free loopback port, spoken to through the APPC
// framing of appcwire.h with the file-server transaction program.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "builder.h"
#include "hvxhostprocess.h"

namespace hostfs_test {

class HostProcess {
 public:
  HostProcess(std::filesystem::path root, std::filesystem::path store, std::filesystem::path users);
  ~HostProcess();  // stops the process
  // Starts hvxhost and reads the port it prints; false (with the reason) when it does not come up.
  bool start(std::string& error);
  void stop();
  // Ends the process with SIGKILL (nothing of its own runs after) and waits for it.
  void kill();
  std::uint16_t port() const { return port_; }

 private:
  std::filesystem::path root_, store_, users_;
  std::unique_ptr<hvx::test::HostProcess> process_;
  std::uint16_t port_ = 0;
};

// One file-server conversation over loopback TCP.
class WireConversation {
 public:
  ~WireConversation();
  // Connects and attaches to the file-server program with program security.
  bool open(std::uint16_t port, const std::string& user, const std::string& password, std::string& error);
  // Sends one request datastream, passes the turn, and collects the datastreams of the answer
  // until the host passes the turn back (empty on a time-out or a lost line).
  std::vector<Reply> exchange(const Bytes& datastream);

 private:
  bool sendFrame(std::uint8_t type, std::uint8_t flags, const Bytes& payload);
  bool readFull(std::uint8_t* p, std::size_t n, int timeoutMs);
  int fd_ = -1;
};

}  // namespace hostfs_test
