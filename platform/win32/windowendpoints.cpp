// The end of the session across processes. Every top-level window has an endpoint: a local
// stream socket "w-<process id>-<process start>-<window>" in the folder "windows" of the
// workstation root, listened on by the window's own thread inside its message calls, so the
// procedure runs on the owner thread. endSession asks every endpoint, each with a bounded
// wait; endpoints of processes that have ended are removed on the way.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "hvxbyteorder.h"
#include "hvxroot.h"
#include "hvxwin32.h"
#include "socketaddress.h"
#include "windowing.h"

namespace fs = std::filesystem;

namespace hvx::win32::detail {
namespace {

constexpr std::uint32_t kRequestMagic = 0x45575848u;  // "HXWE"
constexpr std::uint32_t kAnswerMagic = 0x41575848u;   // "HXWA"
constexpr std::size_t kRequestSize = 16;
constexpr std::size_t kAnswerSize = 8;
constexpr int kRequestWaitMs = 500;
constexpr int kBacklog = 16;

fs::path endpointDir() { return hvx::workstationDir("windows"); }

std::string endpointName(const char* prefix, std::uint32_t window) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s-%d-%" PRIu64 "-%08" PRIx32, prefix, static_cast<int>(getpid()), selfStartTime(),
                window);
  return buf;
}

// Reads exactly the bytes within the time-out (bytes already there are taken even when it
// has passed); false on a short read, an error or the time-out.
bool readFully(int fd, BYTE* buffer, std::size_t size, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t got = 0;
  while (got < size) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    ssize_t r = recv(fd, buffer + got, size - got, MSG_DONTWAIT);
    if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

bool peerGone(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// One request on an accepted connection, run on the owner thread.
void serveConnection(int listenFd, int conn) {
  BYTE request[kRequestSize];
  if (!readFully(conn, request, sizeof request, kRequestWaitMs)) return;
  if (hvx::byteorder::getLe32(request, 0) != kRequestMagic) return;
  UINT message = hvx::byteorder::getLe32(request, 4);
  // Only the end of the session travels between processes.
  if (message != WM_QUERYENDSESSION && message != WM_ENDSESSION) return;
  // The asker gave up waiting: the message is no longer wanted.
  if (peerGone(conn)) return;
  HWND window = nullptr;
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> g(windowingLock());
    for (const auto& [value, w] : windowTable()) {
      if (w->listenFd == listenFd && w->threadId == static_cast<DWORD>(currentTid())) {
        window = asWindow(value);
        proc = w->proc;
      }
    }
  }
  if (!proc) return;
  auto wParam = static_cast<WPARAM>(hvx::byteorder::getLe32(request, 8));
  auto lParam = static_cast<LPARAM>(hvx::byteorder::getLe32(request, 12));
  LRESULT result = proc(window, message, wParam, lParam);
  BYTE answer[kAnswerSize];
  hvx::byteorder::putLe32(answer, 0, kAnswerMagic);
  hvx::byteorder::putLe32(answer, 4, static_cast<std::uint32_t>(result));
  send(conn, answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// A window asked for the end of the session.
struct Target {
  EndSessionAnswer answer;
  std::string file;      // its endpoint
  int fd = -1;           // the connection to its endpoint, or -1
  HWND local = nullptr;  // a window of the calling thread, asked directly
  LRESULT result = 0;
};

struct EndpointName {
  pid_t pid = 0;
  std::uint64_t start = 0;
  std::uint32_t window = 0;
};

bool parseEndpoint(const std::string& name, EndpointName& out) {
  int pid = 0;
  unsigned long long start = 0;
  unsigned int window = 0;
  int used = 0;
  if (std::sscanf(name.c_str(), "w-%d-%llu-%x%n", &pid, &start, &window, &used) != 3 ||
      static_cast<std::size_t>(used) != name.size() || pid <= 0) {
    return false;
  }
  out = EndpointName{static_cast<pid_t>(pid), start, window};
  return true;
}

int connectEndpoint(const fs::path& dir, const std::string& file) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  SocketAddress address;
  if (!makeSocketAddress(dir, file, address) ||
      connect(fd, reinterpret_cast<sockaddr*>(&address.addr), address.length) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Every top-level window of the workstation root, connected (or, on the calling thread,
// noted for a direct call).
std::vector<Target> findTargets() {
  std::vector<Target> targets;
  fs::path dir = endpointDir();
  std::error_code ec;
  const DWORD self = static_cast<DWORD>(getpid());
  const std::uint64_t selfStart = selfStartTime();
  const DWORD thread = static_cast<DWORD>(currentTid());
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string file = entry.path().filename().string();
    EndpointName name;
    if (!parseEndpoint(file, name)) continue;
    Target t;
    t.file = file;
    t.answer.processId = static_cast<DWORD>(name.pid);
    t.answer.window = name.window;
    if (static_cast<DWORD>(name.pid) == self && name.start == selfStart) {
      std::lock_guard<std::mutex> g(windowingLock());
      std::shared_ptr<Window> w = findWindowLocked(asWindow(name.window));
      if (!w) continue;
      t.answer.threadId = w->threadId;
      if (w->threadId == thread) {
        t.local = asWindow(name.window);
        targets.push_back(t);
        continue;
      }
    } else if (!processAlive(name.pid, name.start)) {
      fs::remove(entry.path(), ec);
      continue;
    }
    t.fd = connectEndpoint(dir, file);
    // Refused: the window is going away; it no longer hears the session end.
    if (t.fd < 0 && errno == ECONNREFUSED) continue;
    targets.push_back(t);
  }
  return targets;
}

// Sends one message to every target and waits, at most timeoutMs for all together, for the
// answers. Targets that do not answer in time are marked so.
void ask(std::vector<Target>& targets, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs) {
  BYTE request[kRequestSize];
  hvx::byteorder::putLe32(request, 0, kRequestMagic);
  hvx::byteorder::putLe32(request, 4, message);
  hvx::byteorder::putLe32(request, 8, static_cast<std::uint32_t>(wParam));
  hvx::byteorder::putLe32(request, 12, static_cast<std::uint32_t>(lParam));
  for (auto& t : targets) {
    t.answer.answered = false;
    if (t.fd >= 0 && send(t.fd, request, sizeof request, MSG_NOSIGNAL | MSG_DONTWAIT) != kRequestSize) {
      close(t.fd);
      t.fd = -1;
    }
  }
  for (auto& t : targets) {
    if (t.local == nullptr) continue;
    t.answer.answered = sendToWindow(t.local, message, wParam, lParam, INFINITE, &t.result) != FALSE;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (auto& t : targets) {
    if (t.fd < 0) continue;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    BYTE answer[kAnswerSize];
    if (readFully(t.fd, answer, sizeof answer, static_cast<int>(left.count())) &&
        hvx::byteorder::getLe32(answer, 0) == kAnswerMagic) {
      t.answer.answered = true;
      t.result = static_cast<LRESULT>(static_cast<LONG>(hvx::byteorder::getLe32(answer, 4)));
    }
    close(t.fd);
    t.fd = -1;
  }
}

}  // namespace

void openEndpointLocked(Window& window) {
  fs::path dir = endpointDir();
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // Bound under a passing name and renamed once it listens, so an asker never finds a
  // socket that does not listen yet.
  std::string passing = endpointName("t", window.value);
  std::string final = endpointName("w", window.value);
  std::error_code ec;
  fs::remove(dir / passing, ec);
  SocketAddress address;
  if (!makeSocketAddress(dir, passing, address) ||
      bind(fd, reinterpret_cast<sockaddr*>(&address.addr), address.length) != 0 || listen(fd, kBacklog) != 0) {
    close(fd);
    fs::remove(dir / passing, ec);
    return;
  }
  fs::rename(dir / passing, dir / final, ec);
  if (ec) {
    close(fd);
    fs::remove(dir / passing, ec);
    return;
  }
  window.listenFd = fd;
  // The whole path: the root may be another one by the time the window goes.
  window.endpoint = (dir / final).string();
}

void closeEndpointLocked(Window& window) {
  if (window.listenFd < 0) return;
  close(window.listenFd);
  window.listenFd = -1;
  std::error_code ec;
  fs::remove(window.endpoint, ec);
  window.endpoint.clear();
}

std::vector<int> endpointsOfThreadLocked(DWORD threadId) {
  std::vector<int> fds;
  for (const auto& [value, w] : windowTable()) {
    if (w->threadId == threadId && w->listenFd >= 0) fds.push_back(w->listenFd);
  }
  return fds;
}

void serveEndpoint(int listenFd) {
  for (;;) {
    int conn = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (conn < 0) return;
    serveConnection(listenFd, conn);
    close(conn);
  }
}

}  // namespace hvx::win32::detail

namespace hvx::win32 {

DWORD endSession(bool logOff, DWORD timeoutMs, std::vector<EndSessionAnswer>* answers) {
  using namespace detail;
  std::vector<Target> targets = findTargets();
  LPARAM lParam = logOff ? static_cast<LPARAM>(ENDSESSION_LOGOFF) : 0;
  ask(targets, WM_QUERYENDSESSION, 0, lParam, timeoutMs);
  bool allAgreed = true;
  for (auto& t : targets) {
    t.answer.agreed = t.answer.answered && t.result != 0;
    allAgreed = allAgreed && t.answer.agreed;
  }
  // The windows that answered hear how it ended; a window that did not answer is not asked
  // again (it would only cost a second time-out).
  std::vector<Target> heard;
  fs::path dir = endpointDir();
  for (const auto& t : targets) {
    if (!t.answer.answered) continue;
    Target again = t;
    if (again.local == nullptr) {
      again.fd = connectEndpoint(dir, t.file);
      if (again.fd < 0) continue;
    }
    heard.push_back(again);
  }
  ask(heard, WM_ENDSESSION, allAgreed ? TRUE : FALSE, lParam, timeoutMs);
  if (answers) {
    answers->clear();
    for (const auto& t : targets) answers->push_back(t.answer);
  }
  return static_cast<DWORD>(targets.size());
}

}  // namespace hvx::win32
