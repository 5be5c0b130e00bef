// The simulated MX/770 host as a library (hvxhostcore): it listens on 127.0.0.1, accepts the
// APPC conversations of our SNA node (framing in appcwire.h) and runs the sign-on transaction
// program (X'06F3F0F1') and the file-server transaction program (X'30F0F2C8'), both in mode
// XFSMODE. The program hvxhost is this library behind a command line; tests start it
// in-process on a free port.
//
// The user table, the fault script and the request log are described in host/README.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace hvxhost {

struct HostOptions {
  std::filesystem::path root;              // the served folder (created when missing)
  std::filesystem::path store;             // the host's own store; empty: "<root>.store" beside it
  std::uint16_t port = 0;                  // 0: any free port (see Host::port)
  std::filesystem::path usersFile;         // the user table; empty: none
  std::string usersText;                   // or the table's text itself (appended to the file's)
  std::filesystem::path faultsFile;        // the fault script; empty: none
  std::string faultsText;                  // or the script's text itself (appended to the file's)
  std::filesystem::path logFile;           // the request log; empty: no log
  std::vector<std::uint16_t> exsatCcsids;  // the CCSIDs Exsat offers; empty: the file server's own
  // A conversation that has not signed on must send its whole attach, and a sign-on
  // conversation its verify record and the turn, within these seconds, or the line is closed.
  std::uint32_t attachTimeoutSeconds = 10;
  std::uint32_t signOnTimeoutSeconds = 10;
};

// Signed-on file-server conversations at once; an attach beyond them is refused. Conversations
// that have not signed on (waiting for their attach, or in the sign-on program) have a
// separate allowance of the same size; when it is full the oldest of them is closed.
inline constexpr std::size_t kMaxSignedOnConversations = 64;
inline constexpr std::size_t kMaxUnsignedConversations = 64;

class Host {
 public:
  explicit Host(HostOptions options);
  ~Host();  // stops
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Reads the user table and the fault script, opens the served folder and the store, and starts
  // listening. False, with the reason in error, when a file is missing or malformed, the served
  // folder or the store cannot be had, or the port cannot be had.
  bool start(std::string* error = nullptr);
  // Ends every conversation (the partner sees the line drop) and stops listening; waits for
  // the host's threads.
  void stop();
  // The port it listens on, once started.
  std::uint16_t port() const;
  // File-server request datastreams received so far, over all conversations.
  std::uint32_t messagesReceived() const;
  // Working-directory handles the clients hold now, over all conversations.
  std::uint32_t workingDirectoriesHeld() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace hvxhost
