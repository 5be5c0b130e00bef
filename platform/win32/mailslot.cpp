// Mailslots: local datagram sockets in the folder "mailslots" of the workstation root. Each
// datagram is an 8-byte frame header (magic, flags) and the message; a message may carry
// the open of a file mapping (SCM_RIGHTS), which the reader receives as a handle of its own.
#include "mailslot.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "hvxroot.h"
#include "objects.h"
#include "socketaddress.h"

namespace fs = std::filesystem;

namespace hvx::win32::detail {
namespace {

constexpr std::uint32_t kFrameMagic = 0x4D565848u;  // "HXVM"
constexpr std::uint32_t kFrameMapping = 1u;
constexpr DWORD kLargestMessage = 65536;

struct Frame {
  std::uint32_t magic;
  std::uint32_t flags;
};

// The socket file of a mailslot name ("\\.\mailslot\..."), or empty for a bad name.
std::string slotFileName(std::string_view name) {
  constexpr std::string_view prefix = "\\\\.\\mailslot\\";
  if (name.size() <= prefix.size() || !equalNoCase(name.substr(0, prefix.size()), prefix)) return {};
  std::string rest = lowerAscii(name.substr(prefix.size()));
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : rest) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "ms-%016llx", static_cast<unsigned long long>(h));
  return buf;
}

class FolderLock {
 public:
  explicit FolderLock(const fs::path& dir) {
    fd_ = open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

int firstReceivedFd(msghdr& msg) {
  int found = -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
      std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      int* fds = reinterpret_cast<int*>(CMSG_DATA(c));
      for (std::size_t i = 0; i < count; ++i) {
        if (found < 0) {
          found = fds[i];
        } else {
          close(fds[i]);
        }
      }
    }
  }
  return found;
}

}  // namespace

MailslotServer::~MailslotServer() {
  {
    std::lock_guard<std::mutex> g(lock);
    stopping = true;
  }
  changed.notify_all();
  if (wakeFd >= 0) {
    std::uint64_t one = 1;
    ssize_t ignored = write(wakeFd, &one, sizeof one);
    (void)ignored;
  }
  if (receiver.joinable()) receiver.join();
  for (auto& m : queue) {
    if (m.fd >= 0) close(m.fd);
  }
  if (wakeFd >= 0) close(wakeFd);
  close(sock);
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && st.st_ino == ino && st.st_dev == dev) {
    unlink(path.c_str());
    unlink((path + ".max").c_str());
  }
}

// Moves every datagram waiting on the socket into the queue (the caller holds the lock).
// Both the receiver thread and a reader call it, always under the lock, so messages keep
// their order of arrival.
void MailslotServer::drainLocked() {
  static thread_local std::vector<BYTE> buffer(sizeof(Frame) + kLargestMessage + 1);
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
  while (queue.size() < kQueueLimit) {
    iovec vec{buffer.data(), buffer.size()};
    msghdr msg{};
    msg.msg_iov = &vec;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t got = recvmsg(sock, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (got < 0) {
      if (errno == EINTR) continue;
      return;
    }
    int fd = firstReceivedFd(msg);
    Frame frame{};
    if (static_cast<std::size_t>(got) >= sizeof frame) std::memcpy(&frame, buffer.data(), sizeof frame);
    if (static_cast<std::size_t>(got) < sizeof frame || (msg.msg_flags & MSG_TRUNC) || frame.magic != kFrameMagic) {
      if (fd >= 0) close(fd);
      continue;  // not one of ours
    }
    Message m;
    m.data.assign(buffer.begin() + sizeof frame, buffer.begin() + got);
    m.fd = fd;
    queue.push_back(std::move(m));
  }
}

void MailslotServer::start() {
  wakeFd = eventfd(0, EFD_CLOEXEC);
  receiver = std::thread([this] {
    for (;;) {
      {
        std::unique_lock<std::mutex> g(lock);
        changed.wait(g, [this] { return stopping || queue.size() < kQueueLimit; });
        if (stopping) return;
      }
      pollfd p[2] = {{sock, POLLIN, 0}, {wakeFd, POLLIN, 0}};
      if (poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (p[1].revents) return;
      if (!(p[0].revents & POLLIN)) continue;
      {
        std::lock_guard<std::mutex> g(lock);
        drainLocked();
      }
      changed.notify_all();
    }
  });
}

MailslotClient::~MailslotClient() { close(sock); }

HANDLE openMailslotClient(LPCSTR name) {
  std::string file = slotFileName(name);
  if (file.empty()) {
    setError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  fs::path dir = hvx::workstationDir("mailslots");
  int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) {
    setErrorFromErrno();
    return INVALID_HANDLE_VALUE;
  }
  SocketAddress address;
  if (!makeSocketAddress(dir, file, address) ||
      connect(sock, reinterpret_cast<sockaddr*>(&address.addr), address.length) != 0) {
    close(sock);
    setError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  timeval tv{2, 0};
  setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  auto client = std::make_shared<MailslotClient>();
  client->sock = sock;
  std::ifstream in(dir / (file + ".max"));
  DWORD max = 0;
  if (in >> max) client->maxMessage = max;
  return insertHandle(client);
}

BOOL mailslotRead(MailslotServer& slot, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, HANDLE* mapping) {
  if (mapping) *mapping = nullptr;
  DWORD timeout = slot.readTimeout.load();
  std::unique_lock<std::mutex> g(slot.lock);
  slot.drainLocked();  // what was written before this call is there
  auto ready = [&] { return !slot.queue.empty() || slot.stopping; };
  if (timeout == MAILSLOT_WAIT_FOREVER) {
    slot.changed.wait(g, ready);
  } else if (!slot.changed.wait_for(g, std::chrono::milliseconds(timeout), ready)) {
    setError(ERROR_SEM_TIMEOUT);
    return FALSE;
  }
  if (slot.queue.empty()) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  MailslotServer::Message& front = slot.queue.front();
  DWORD size = static_cast<DWORD>(front.data.size());
  if (size > bytesToRead) {
    setError(ERROR_INSUFFICIENT_BUFFER);  // the message stays for a larger buffer
    return FALSE;
  }
  if (size > 0 && buffer == nullptr) {
    setError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (size) std::memcpy(buffer, front.data.data(), size);
  int fd = front.fd;
  slot.queue.pop_front();
  g.unlock();
  slot.changed.notify_all();
  if (fd >= 0) {
    HANDLE h = importMapping(fd);
    if (mapping) {
      *mapping = h;
    } else if (h) {
      CloseHandle(h);
    }
  }
  if (bytesRead) *bytesRead = size;
  return TRUE;
}

BOOL mailslotWrite(MailslotClient& slot, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, HANDLE mapping) {
  if (bytesWritten) *bytesWritten = 0;
  if ((slot.maxMessage != 0 && bytesToWrite > slot.maxMessage) || bytesToWrite > kLargestMessage) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (bytesToWrite > 0 && buffer == nullptr) {
    setError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  int fd = -1;
  if (mapping) {
    fd = exportMapping(mapping);
    if (fd < 0) return FALSE;
  }
  Frame frame{kFrameMagic, fd >= 0 ? kFrameMapping : 0u};
  iovec vec[2] = {{&frame, sizeof frame}, {const_cast<void*>(buffer), bytesToWrite}};
  msghdr msg{};
  msg.msg_iov = vec;
  msg.msg_iovlen = bytesToWrite > 0 ? 2 : 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  if (fd >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  ssize_t sent;
  do {
    sent = sendmsg(slot.sock, &msg, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  int err = errno;
  if (fd >= 0) close(fd);
  if (sent < 0) {
    // A full mailslot (the reader does not read) counts as lack of resources.
    setError(err == EAGAIN || err == EWOULDBLOCK      ? ERROR_NOT_ENOUGH_MEMORY
             : err == ECONNREFUSED || err == ENOTCONN ? ERROR_FILE_NOT_FOUND
                                                      : errnoToWin32(err));
    return FALSE;
  }
  if (bytesWritten) *bytesWritten = bytesToWrite;
  return TRUE;
}

}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

namespace hvx::win32 {

BOOL writeMailslotWithMapping(HANDLE mailslot, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                              HANDLE mapping) {
  auto slot = lookupAs<MailslotClient>(mailslot, Kind::MailslotClient);
  if (!slot) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return mailslotWrite(*slot, buffer, bytesToWrite, bytesWritten, mapping);
}

BOOL readMailslotWithMapping(HANDLE mailslot, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, HANDLE* mapping) {
  auto slot = lookupAs<MailslotServer>(mailslot, Kind::MailslotServer);
  if (!slot) {
    if (mapping) *mapping = nullptr;
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return mailslotRead(*slot, buffer, bytesToRead, bytesRead, mapping);
}

}  // namespace hvx::win32

extern "C" {

HANDLE WINAPI CreateMailslotA(LPCSTR name, DWORD maxMessageSize, DWORD readTimeout, LPSECURITY_ATTRIBUTES attributes) {
  std::string file = name ? slotFileName(name) : std::string();
  if (file.empty()) {
    setError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  if (!checkSecurity(attributes)) return INVALID_HANDLE_VALUE;
  fs::path dir = hvx::workstationDir("mailslots");
  FolderLock lock(dir);
  int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) {
    setErrorFromErrno();
    return INVALID_HANDLE_VALUE;
  }
  SocketAddress address;
  if (!makeSocketAddress(dir, file, address)) {
    close(sock);
    setErrorFromErrno();
    return INVALID_HANDLE_VALUE;
  }
  fs::path path = dir / file;
  if (bind(sock, reinterpret_cast<sockaddr*>(&address.addr), address.length) != 0) {
    if (errno != EADDRINUSE) {
      close(sock);
      setErrorFromErrno();
      return INVALID_HANDLE_VALUE;
    }
    // Taken: by a running owner, or left by one that ended.
    int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool alive = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&address.addr), address.length) == 0;
    if (probe >= 0) close(probe);
    if (alive) {
      close(sock);
      setError(ERROR_ALREADY_EXISTS);
      return INVALID_HANDLE_VALUE;
    }
    unlink(path.c_str());
    if (bind(sock, reinterpret_cast<sockaddr*>(&address.addr), address.length) != 0) {
      close(sock);
      setErrorFromErrno();
      return INVALID_HANDLE_VALUE;
    }
  }
  chmod(path.c_str(), modeFromSecurity(attributes, 0600));
  {
    std::ofstream out(dir / (file + ".max"), std::ios::trunc);
    out << maxMessageSize;
  }
  int buf = 1 << 20;
  setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  auto server = std::make_shared<MailslotServer>();
  server->sock = sock;
  server->path = path.string();
  server->maxMessage = maxMessageSize;
  server->readTimeout.store(readTimeout);
  server->start();
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    server->dev = st.st_dev;
    server->ino = st.st_ino;
  }
  setError(ERROR_SUCCESS);
  return insertHandle(server);
}

BOOL WINAPI SetMailslotInfo(HANDLE mailslot, DWORD readTimeout) {
  auto slot = lookupAs<MailslotServer>(mailslot, Kind::MailslotServer);
  if (!slot) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  slot->readTimeout.store(readTimeout);
  return TRUE;
}

}  // extern "C"
