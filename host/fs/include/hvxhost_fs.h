// The simulated host's file-server program: every file-server request answered over a real
// directory tree. It speaks whole datastreams: the conversation layer hands it one complete
// request (header included) and sends back the replies it produces, in order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hvxhost::fs {

class FileServerState;

// What every conversation of one host shares: the served tree, the host's store beside it,
// open files, share modes and locks.
class FileServer {
 public:
  // root: the served folder; store: where the host keeps what a Linux file cannot
  // (attributes, times, version stamps, extended attributes); survives a restart.
  FileServer(std::filesystem::path root, std::filesystem::path store);
  ~FileServer();
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  // A fault-script line about file-server content; false when the line is not one of the file
  // server's. Counts run over all conversations of the host, from 1:
  //   fail-write N [code C]   the Nth WriteFile fails with return code C (default 5)
  //   short-list-entry N      the Nth list entry message is cut to 40 body bytes
  //   bad-list-entry N        the Nth list entry's name item claims more bytes than it has
  //   read-excess N           every read answer carries N bytes more than asked
  //   ioctl CODE data HEX     IOCTL control code CODE is answered with these bytes ("-": none)
  //   ioctl CODE code C       IOCTL control code CODE is answered with return code C
  //   ioctl-excess N          every scripted IOCTL data answer carries N bytes more
  //   read-chunk N            read answers carry at most N data bytes per chained message
  //   exsat-ccsids N C1,C2    the Nth Exsat offers these CCSIDs instead ("-": none)
  // IOCTL codes without a line are answered with return code 31.
  bool configureFault(std::string_view line);
  // Working-directory handles held now, over all conversations.
  std::uint32_t workingDirectoriesHeld() const;
  // The CCSIDs Exsat offers.
  void setExsatCcsids(std::vector<std::uint16_t> ccsids);
  // Data bytes per ReadFile reply message; longer reads are answered by chained messages.
  void setReadChunk(std::uint32_t bytes);

  // Empty after a clean start; otherwise one line for the host's log saying that the store
  // file found was damaged, where it was kept and that a fresh store was started.
  const std::string& storeNotice() const;
  // Empty when the store can be used; otherwise why it cannot (the host must not start).
  const std::string& storeError() const;

  FileServerState& state() { return *state_; }

 private:
  std::unique_ptr<FileServerState> state_;
};

// One file-server conversation: its working-directory handle table and open handles.
class FsConversation {
 public:
  FsConversation(FileServer& server, std::string user);
  ~FsConversation();
  FsConversation(const FsConversation&) = delete;
  FsConversation& operator=(const FsConversation&) = delete;

  // One complete request datastream in; appends each reply datastream (complete, header
  // included) to replies. Requests that ask for no reply append nothing.
  void handle(std::span<const std::uint8_t> request, std::vector<std::vector<std::uint8_t>>& replies);
  // One line for the request log: correlation ID, function ID and key fields of a request.
  static std::string describe(std::span<const std::uint8_t> request);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hvxhost::fs
