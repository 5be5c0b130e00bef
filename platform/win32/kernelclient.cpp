// The client side of the kernel socket: the control connection made once per process with
// the arena attached, a connection per calling thread, and one request at a time on it.
#include "kernelclient.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <hvxbyteorder.h>
#include <hvxkernelproto.h>
#include <hvxroot.h>

#include "arena.h"
#include "internal.h"

namespace hvx::win32::detail {
namespace {

using namespace hvx::kernelproto;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe32;

std::mutex controlLock;
int controlFd = -1;
std::uint32_t cookie = 0;

int connectSocket() {
  std::string path = (hvx::workstationDir("kernel") / kSocketName).native();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  std::strcpy(address.sun_path, path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool writeAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool readAll(int fd, std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t r = recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

std::vector<std::uint8_t> frame(std::uint32_t operation, const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> m(kHeaderSize + body.size());
  putLe32(m.data(), 0, static_cast<std::uint32_t>(m.size()));
  putLe32(m.data(), 4, operation);
  putLe32(m.data(), 8, static_cast<std::uint32_t>(currentTid()));
  putLe32(m.data(), 12, 0);
  if (!body.empty()) std::memcpy(m.data() + kHeaderSize, body.data(), body.size());
  return m;
}

bool readReply(int fd, KernelReply* reply) {
  std::uint8_t header[kHeaderSize];
  if (!readAll(fd, header, kHeaderSize)) return false;
  std::uint32_t length = getLe32(header, 0);
  if (length < kHeaderSize || length > kMaxMessage) return false;
  reply->status = static_cast<NTSTATUS>(getLe32(header, 4));
  reply->information = getLe32(header, 8);
  reply->body.resize(length - kHeaderSize);
  return reply->body.empty() || readAll(fd, reply->body.data(), reply->body.size());
}

// The control connection: HELLO with the arena's descriptor; kept open for the process's life.
bool ensureControl() {
  std::lock_guard<std::mutex> g(controlLock);
  if (controlFd >= 0) return true;
  if (!ensureArena()) return false;
  int fd = connectSocket();
  if (fd < 0) return false;
  KernelMessage hello;
  hello.u32(kVersion).u32(hvx::win32::arenaBase()).u32(hvx::win32::arenaSize());
  std::vector<std::uint8_t> m = frame(OP_HELLO, hello.body());
  iovec io{m.data(), m.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  int passed = arenaFd();
  std::memcpy(CMSG_DATA(c), &passed, sizeof(int));
  KernelReply reply;
  if (sendmsg(fd, &msg, MSG_NOSIGNAL) != static_cast<ssize_t>(m.size()) || !readReply(fd, &reply) ||
      !NT_SUCCESS(reply.status)) {
    close(fd);
    return false;
  }
  controlFd = fd;
  cookie = reply.information;
  return true;
}

void dropControl() {
  std::lock_guard<std::mutex> g(controlLock);
  if (controlFd >= 0) close(controlFd);
  controlFd = -1;
  cookie = 0;
}

struct ThreadConnection {
  int fd = -1;
  std::uint32_t cookie = 0;
  ~ThreadConnection() {
    if (fd >= 0) close(fd);
  }
};
thread_local ThreadConnection connection;

bool ensureThreadConnection() {
  if (!ensureControl()) return false;
  std::uint32_t current;
  {
    std::lock_guard<std::mutex> g(controlLock);
    current = cookie;
  }
  if (connection.fd >= 0 && connection.cookie == current) return true;
  if (connection.fd >= 0) close(connection.fd);
  connection.fd = connectSocket();
  if (connection.fd < 0) return false;
  KernelMessage attach;
  attach.u32(kVersion).u32(current);
  std::vector<std::uint8_t> m = frame(OP_ATTACH, attach.body());
  KernelReply reply;
  if (!writeAll(connection.fd, m.data(), m.size()) || !readReply(connection.fd, &reply) || !NT_SUCCESS(reply.status)) {
    close(connection.fd);
    connection.fd = -1;
    return false;
  }
  connection.cookie = current;
  return true;
}

}  // namespace

KernelMessage& KernelMessage::u32(std::uint32_t v) {
  std::size_t at = body_.size();
  body_.resize(at + 4);
  putLe32(body_.data(), at, v);
  return *this;
}

KernelMessage& KernelMessage::u64(std::uint64_t v) {
  std::size_t at = body_.size();
  body_.resize(at + 8);
  hvx::byteorder::putLe64(body_.data(), at, v);
  return *this;
}

KernelMessage& KernelMessage::text(std::u16string_view s) {
  std::size_t at = body_.size();
  body_.resize(at + s.size() * 2);
  for (std::size_t i = 0; i < s.size(); ++i) hvx::byteorder::putLe16(body_.data(), at + 2 * i, s[i]);
  return *this;
}

KernelMessage& KernelMessage::bytes(const void* data, std::size_t length) {
  if (length)
    body_.insert(body_.end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + length);
  return *this;
}

KernelReply kernelCall(std::uint32_t operation, const KernelMessage& message) {
  KernelReply reply{kNoKernel, 0, {}};
  if (message.body().size() + kHeaderSize > kMaxMessage) return KernelReply{STATUS_INVALID_PARAMETER, 0, {}};
  if (!ensureThreadConnection()) return reply;
  std::vector<std::uint8_t> m = frame(operation, message.body());
  if (writeAll(connection.fd, m.data(), m.size()) && readReply(connection.fd, &reply)) return reply;
  // The kernel went away: its handles are gone with it; the next call connects afresh.
  close(connection.fd);
  connection.fd = -1;
  dropControl();
  return KernelReply{kNoKernel, 0, {}};
}

}  // namespace hvx::win32::detail
