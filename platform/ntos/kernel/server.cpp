// The kernel socket: connections, HELLO and ATTACH, the request loop of each thread
// connection, and process teardown when a control connection ends.
#include "server.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <hvxbyteorder.h>
#include <hvxkernelproto.h>
#include <hvxntos.h>

#include "requests.h"

namespace hvxkernel {
namespace {

using namespace hvx::kernelproto;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe32;

struct ProcessEntry {
  PEPROCESS process;
  pid_t pid;
  uid_t uid;
};

// Never destroyed: connection threads may still be serving while the kernel process exits.
std::mutex& processLock = *new std::mutex;
std::map<std::uint32_t, ProcessEntry>& processes = *new std::map<std::uint32_t, ProcessEntry>;  // cookie -> process

bool readAll(int fd, void* buffer, std::size_t length) {
  auto* p = static_cast<std::uint8_t*>(buffer);
  while (length > 0) {
    ssize_t n = recv(fd, p, length, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool writeAll(int fd, const void* buffer, std::size_t length) {
  auto* p = static_cast<const std::uint8_t*>(buffer);
  while (length > 0) {
    ssize_t n = send(fd, p, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool sendReply(int fd, const Reply& r) {
  std::vector<std::uint8_t> m(kHeaderSize + r.body.size());
  putLe32(m.data(), 0, static_cast<std::uint32_t>(m.size()));
  putLe32(m.data(), 4, static_cast<std::uint32_t>(r.status));
  putLe32(m.data(), 8, r.information);
  putLe32(m.data(), 12, 0);
  if (!r.body.empty()) std::memcpy(m.data() + kHeaderSize, r.body.data(), r.body.size());
  return writeAll(fd, m.data(), m.size());
}

// Reads one request; false closes the connection (the header cannot be read or is not sane).
bool readRequest(int fd, std::uint32_t* operation, std::uint32_t* tid, std::vector<std::uint8_t>* body, int* passedFd,
                 pid_t pid) {
  std::uint8_t header[kHeaderSize];
  if (passedFd) {
    *passedFd = -1;
    iovec io{header, kHeaderSize};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do n = recvmsg(fd, &msg, MSG_CMSG_CLOEXEC | MSG_WAITALL);
    while (n < 0 && errno == EINTR);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int received;
        std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
        if (*passedFd < 0)
          *passedFd = received;
        else
          close(received);
      }
    }
    if (n != static_cast<ssize_t>(kHeaderSize)) return false;
  } else if (!readAll(fd, header, kHeaderSize)) {
    return false;
  }
  std::uint32_t length = getLe32(header, 0);
  if (length < kHeaderSize || length > kMaxMessage || getLe32(header, 12) != 0) {
    DbgPrint("process %d: connection closed, a message header of length %u is not sane", static_cast<int>(pid), length);
    return false;
  }
  *operation = getLe32(header, 4);
  *tid = getLe32(header, 8);
  body->resize(length - kHeaderSize);
  return body->empty() || readAll(fd, body->data(), body->size());
}

bool peerOf(int fd, pid_t* pid, uid_t* uid) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
  *pid = cred.pid;
  *uid = cred.uid;
  return true;
}

// The control connection of a process: it lives until the process closes it (or dies).
void serveControl(int fd, pid_t pid, uid_t uid, int arenaFd, std::uint32_t base, std::uint32_t size) {
  PEPROCESS p =
      size == hvx::ntos::kArenaSize ? hvx::ntos::createProcess(static_cast<std::uint32_t>(pid), uid, arenaFd) : nullptr;
  if (arenaFd >= 0) close(arenaFd);
  if (!p || !hvx::ntos::setArenaUserBase(p, base)) {
    DbgPrint("process %d: refused, its arena (%u bytes at 0x%08X) is not usable", static_cast<int>(pid), size, base);
    if (p) hvx::ntos::releaseProcess(p);
    sendReply(fd, Reply{STATUS_INVALID_PARAMETER, 0, {}});
    return;
  }
  static std::mt19937 random{std::random_device{}()};
  std::uint32_t cookie;
  {
    std::lock_guard<std::mutex> g(processLock);
    do cookie = static_cast<std::uint32_t>(random());
    while (cookie == 0 || processes.count(cookie));
    processes[cookie] = ProcessEntry{p, pid, uid};
  }
  if (sendReply(fd, Reply{STATUS_SUCCESS, cookie, {}})) {
    // Nothing more is expected on this connection: any byte or its end means the process is gone.
    char byte;
    while (recv(fd, &byte, 1, 0) < 0 && errno == EINTR) {
    }
  }
  {
    std::lock_guard<std::mutex> g(processLock);
    processes.erase(cookie);
  }
  hvx::ntos::processGone(p);
  hvx::ntos::releaseProcess(p);
}

// A thread connection: requests one after another, each on this kernel thread.
void serveThread(int fd, pid_t pid, uid_t uid, std::uint32_t cookie) {
  PEPROCESS p = nullptr;
  {
    std::lock_guard<std::mutex> g(processLock);
    auto it = processes.find(cookie);
    // Another process's cookie is refused: a connection acts only for its own process.
    if (it != processes.end() && it->second.pid == pid && it->second.uid == uid) {
      p = it->second.process;
      ObReferenceObject(p);
    }
  }
  if (!p) DbgPrint("process %d: a thread connection named no process of its own", static_cast<int>(pid));
  if (!sendReply(fd, Reply{p ? STATUS_SUCCESS : STATUS_ACCESS_DENIED, 0, {}}) || !p) {
    if (p) hvx::ntos::releaseProcess(p);
    return;
  }
  std::vector<std::uint8_t> body;
  std::uint32_t operation, tid;
  while (readRequest(fd, &operation, &tid, &body, nullptr, pid)) {
    Reply r;
    {
      hvx::ntos::ThreadScope scope(p, tid);
      if (!scope.admitted()) {
        r.status = STATUS_PROCESS_IS_TERMINATING;
      } else {
        try {
          r = runRequest(p, operation, body.data(), static_cast<std::uint32_t>(body.size()));
        } catch (const std::exception& e) {
          DbgPrint("process %d: request %u failed: %s", static_cast<int>(pid), operation, e.what());
          r = Reply{STATUS_INSUFFICIENT_RESOURCES, 0, {}};
        }
      }
    }
    if (!sendReply(fd, r)) break;
  }
  hvx::ntos::releaseProcess(p);
}

void serveConnection(int fd) {
  pid_t pid;
  uid_t uid;
  std::uint32_t operation, tid;
  std::vector<std::uint8_t> body;
  int arenaFd = -1;
  if (peerOf(fd, &pid, &uid) && readRequest(fd, &operation, &tid, &body, &arenaFd, pid) && body.size() >= 8 &&
      getLe32(body.data(), 0) == kVersion) {
    if (operation == OP_HELLO && body.size() >= 12) {
      serveControl(fd, pid, uid, arenaFd, getLe32(body.data(), 4), getLe32(body.data(), 8));
      arenaFd = -1;
    } else if (operation == OP_ATTACH) {
      serveThread(fd, pid, uid, getLe32(body.data(), 4));
    } else {
      DbgPrint("process %d: a first message of operation %u is neither HELLO nor ATTACH", static_cast<int>(pid),
               operation);
      sendReply(fd, Reply{STATUS_INVALID_PARAMETER, 0, {}});
    }
  }
  if (arenaFd >= 0) close(arenaFd);
  close(fd);
}

}  // namespace

bool Server::listen(const std::filesystem::path& dir, std::string* error) {
  std::filesystem::path path = dir / kSocketName;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) {
    *error = "the socket path " + path.native() + " is too long";
    return false;
  }
  std::strcpy(address.sun_path, path.c_str());
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) {
    *error = std::string("cannot make a socket: ") + std::strerror(errno);
    return false;
  }
  unlink(path.c_str());  // a stale socket of a kernel that ended (the caller holds the root's lock)
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0) {
    *error = "cannot listen on " + path.native() + ": " + std::strerror(errno);
    close(listener_);
    listener_ = -1;
    return false;
  }
  return true;
}

void Server::run() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    int n = poll(&p, 1, 200);
    if (n <= 0) continue;
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::thread(serveConnection, fd).detach();
  }
  close(listener_);
  listener_ = -1;
}

void Server::stop() { stopping_ = true; }

}  // namespace hvxkernel
