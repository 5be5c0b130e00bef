// What the host's transaction programs share, and the programs themselves.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "faults.h"
#include "hostconv.h"
#include "hvxhost_fs.h"
#include "requestlog.h"
#include "users.h"

namespace hvxhost {

// The largest request datastream the file-server program takes (header included).
inline constexpr std::uint32_t kMaxRequestLength = 1024 * 1024;

struct HostContext {
  UserTable users;
  FaultScript faults;
  RequestLog log;
  std::unique_ptr<fs::FileServer> fileServer;
  std::mutex fileServerMutex;  // one request at a time through the file server
  std::atomic<std::uint32_t> messages{0};
  std::atomic<std::uint32_t> fileServerAttaches{0};  // counted for refuse-attach
  int signOnTimeoutMs = 10000;                       // for the verify record and the turn after it
};

// The replies a file-server conversation may hold back until the client passes the turn (the
// largest single reply is a 16 MB read); beyond this the conversation is ended abnormally.
inline constexpr std::size_t kMaxHeldBackReplyBytes = 24u << 20;

// The sign-on program: one verify record in, one reply record out, then the end.
void runSignOn(HostConversation& conversation, HostContext& context);
// The file-server program for an attach with the user's verified program security.
void runFileServer(HostConversation& conversation, HostContext& context, const std::string& user);

}  // namespace hvxhost
