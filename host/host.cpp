// The host: its listener on 127.0.0.1, one thread per conversation, and the attach checks
// that choose and admit a transaction program.
#include "hvxhost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <list>
#include <sstream>
#include <thread>

#include "ebcdic.h"
#include "programs.h"
#include "winappc.h"

namespace hvxhost {
namespace {

const std::uint8_t kSignOnTp[4] = {0x06, 0xF3, 0xF0, 0xF1};
const std::uint8_t kFileServerTp[4] = {0x30, 0xF0, 0xF2, 0xC8};

bool readText(const std::filesystem::path& path, std::string& text, std::string* error) {
  if (path.empty()) return true;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path.string();
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str() + "\n" + text;
  return true;
}

bool isTp(const appcwire::WireAttach& a, const std::uint8_t (&name)[4]) {
  if (std::memcmp(a.tpName, name, 4) != 0) return false;
  for (std::size_t i = 4; i < sizeof a.tpName; ++i)
    if (a.tpName[i] != 0x40 && a.tpName[i] != 0) return false;
  return true;
}

}  // namespace

struct Host::Impl {
  HostOptions options;
  HostContext context;
  int listenFd = -1;
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::thread acceptor;

  struct Running {
    std::shared_ptr<HostConversation> conversation;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
    std::shared_ptr<bool> signedOn;  // under runningMutex: a file-server conversation admitted
  };
  std::mutex runningMutex;
  std::list<Running> running;

  void reapFinished() {
    std::list<Running> finished;
    {
      std::lock_guard lock(runningMutex);
      for (auto it = running.begin(); it != running.end();) {
        if (it->done->load()) {
          finished.splice(finished.end(), running, it++);
        } else {
          ++it;
        }
      }
    }
    for (Running& r : finished) r.thread.join();
  }

  // Takes one of the signed-on places for a conversation; false when they are all taken.
  bool admitSignedOn(bool& signedOn) {
    std::lock_guard lock(runningMutex);
    std::size_t n = 0;
    for (const Running& r : running) n += *r.signedOn && !r.done->load();
    if (n >= kMaxSignedOnConversations) return false;
    signedOn = true;
    return true;
  }

  // Makes room for one more conversation that has not signed on: when the allowance is full the
  // oldest of them is closed (its thread ends at once). Called with runningMutex held.
  void makeRoomForUnsigned() {
    std::size_t n = 0;
    Running* oldest = nullptr;
    for (Running& r : running) {
      if (*r.signedOn || r.done->load()) continue;
      if (!oldest) oldest = &r;
      ++n;
    }
    if (n < kMaxUnsignedConversations || !oldest) return;
    context.log.write("attach: " + std::to_string(n) + " conversations have not signed on; the oldest is closed");
    oldest->conversation->interrupt();
    *oldest->signedOn = false;
    oldest->done->store(true);  // no longer counted; reaped once its thread ends
  }

  // Checks the attach and runs the program it names.
  void serve(HostConversation& c, bool& signedOn) {
    appcwire::WireAttach a;
    if (!c.readAttach(a,
                      static_cast<int>(std::min<std::uint64_t>(options.attachTimeoutSeconds * 1000ull, 0x7FFFFFFF)))) {
      context.log.write("attach: no valid attach within " + std::to_string(options.attachTimeoutSeconds) +
                        " s; line closed");
      return;
    }
    std::string mode = fromEbcdic(a.modeName, sizeof a.modeName);
    std::string user = fromEbcdic(a.userId, sizeof a.userId);
    auto refuse = [&](std::uint32_t sense, const std::string& why) {
      context.log.write("attach refused: " + why);
      c.answerAttach(sense);
    };
    bool signOn = isTp(a, kSignOnTp), fileServer = isTp(a, kFileServerTp);
    if (!signOn && !fileServer) return refuse(AP_TP_NAME_NOT_RECOGNIZED, "unknown transaction program");
    if (mode != "XFSMODE") return refuse(AP_MODE_NOT_RECOGNIZED, "mode '" + mode + "'");
    if (a.convType != 0) return refuse(AP_CONV_TYPE_MISMATCH, "not a basic conversation");
    if (a.syncLevel != 0) return refuse(AP_SYNC_LEVEL_NOT_SUPPORTED, "sync level confirm");
    if (signOn) {
      c.answerAttach(0);
      return runSignOn(c, context);
    }
    if (context.faults.refuseAttach(++context.fileServerAttaches))
      return refuse(AP_ALLOCATION_FAILURE_NO_RETRY, "fault: file-server attach refused");
    if (a.security != AP_SECURITY_PGM) return refuse(AP_SECURITY_NOT_VALID, "file server without program security");
    const UserEntry* entry = context.users.find(user);
    std::string password = fromEbcdic(a.password, sizeof a.password);
    bool valid = entry && !entry->expired && UserTable::programPasswordMatches(*entry, password);
    std::fill(password.begin(), password.end(), '\0');
    if (!valid) return refuse(AP_SECURITY_NOT_VALID, "file server security not valid for user=" + user);
    if (!admitSignedOn(signedOn))
      return refuse(AP_ALLOCATION_FAILURE_RETRY, std::to_string(kMaxSignedOnConversations) +
                                                     " file-server conversations already signed on; user=" + user);
    context.log.write("attach fileserver user=" + user);
    c.answerAttach(0);
    runFileServer(c, context, user);
  }

  void acceptLoop() {
    while (!stopping.load()) {
      pollfd p{listenFd, POLLIN, 0};
      int r = ::poll(&p, 1, 100);
      reapFinished();
      if (r <= 0) continue;
      int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::lock_guard lock(runningMutex);
      if (stopping.load()) {
        ::close(fd);
        continue;
      }
      makeRoomForUnsigned();
      auto conversation = std::make_shared<HostConversation>(fd);
      auto done = std::make_shared<std::atomic<bool>>(false);
      auto signedOn = std::make_shared<bool>(false);
      running.push_back({conversation, {}, done, signedOn});
      running.back().thread = std::thread([this, conversation, done, signedOn] {
        serve(*conversation, *signedOn);
        conversation->drop();
        std::lock_guard ended(runningMutex);
        *signedOn = false;
        done->store(true);
      });
    }
  }
};

Host::Host(HostOptions options) : impl_(std::make_unique<Impl>()) { impl_->options = std::move(options); }

Host::~Host() { stop(); }

bool Host::start(std::string* error) {
  Impl& m = *impl_;
  if (m.listenFd >= 0) return true;
  std::string users = m.options.usersText, faults = m.options.faultsText;
  if (!readText(m.options.usersFile, users, error) || !readText(m.options.faultsFile, faults, error)) return false;
  if (!m.context.users.parse(users, error)) return false;

  std::filesystem::path root = m.options.root;
  if (root.empty()) {
    if (error) *error = "no root folder";
    return false;
  }
  std::filesystem::path store = m.options.store;
  if (store.empty()) store = root.parent_path() / (root.filename().string() + ".store");
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (!std::filesystem::is_directory(root, ec)) {
    if (error)
      *error = "the served folder " + root.string() + " cannot be made (" +
               (ec ? ec.message() : std::string("a file of that name is in the way")) + ")";
    return false;
  }
  m.context.fileServer = std::make_unique<fs::FileServer>(root, store);
  if (const std::string& why = m.context.fileServer->storeError(); !why.empty()) {
    if (error) *error = why;
    m.context.fileServer.reset();
    return false;
  }
  m.context.signOnTimeoutMs =
      static_cast<int>(std::min<std::uint64_t>(m.options.signOnTimeoutSeconds * 1000ull, 0x7FFFFFFF));
  if (!m.options.exsatCcsids.empty()) m.context.fileServer->setExsatCcsids(m.options.exsatCcsids);

  std::istringstream lines(faults);
  std::string line;
  for (std::size_t n = 1; std::getline(lines, line); ++n) {
    auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    FaultScript::LineResult r = m.context.faults.addLine(line);
    if (r == FaultScript::LineResult::TAKEN) continue;
    if (r == FaultScript::LineResult::NOT_MINE && m.context.fileServer->configureFault(line)) continue;
    if (error) *error = "fault script: cannot use '" + line.substr(first) + "'";
    return false;
  }
  if (!m.context.log.open(m.options.logFile)) {
    if (error) *error = "cannot write the request log " + m.options.logFile.string();
    return false;
  }

  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
  addr.sin_port = htons(m.options.port);
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    if (error) *error = "cannot listen on 127.0.0.1:" + std::to_string(m.options.port) + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  m.port = ntohs(addr.sin_port);
  m.listenFd = fd;
  m.stopping = false;
  m.context.log.write("host listening on 127.0.0.1:" + std::to_string(m.port));
  if (const std::string& notice = m.context.fileServer->storeNotice(); !notice.empty()) {
    if (m.options.logFile.empty())
      std::fprintf(stderr, "hvxhost: %s\n", notice.c_str());
    else
      m.context.log.write(notice);
  }
  m.acceptor = std::thread([&m] { m.acceptLoop(); });
  return true;
}

void Host::stop() {
  Impl& m = *impl_;
  if (m.listenFd < 0) return;
  m.stopping = true;
  if (m.acceptor.joinable()) m.acceptor.join();
  std::list<Impl::Running> all;
  {
    std::lock_guard lock(m.runningMutex);
    all.swap(m.running);
  }
  for (auto& r : all) r.conversation->interrupt();
  for (auto& r : all) r.thread.join();
  ::close(m.listenFd);
  m.listenFd = -1;
  m.context.log.write("host stopped");
}

std::uint16_t Host::port() const { return impl_->port; }

std::uint32_t Host::messagesReceived() const { return impl_->context.messages.load(); }

std::uint32_t Host::workingDirectoriesHeld() const {
  return impl_->context.fileServer ? impl_->context.fileServer->workingDirectoriesHeld() : 0;
}

}  // namespace hvxhost
