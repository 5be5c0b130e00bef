// Addresses of local sockets that live as files in a folder of the workstation root.
#include "socketaddress.h"

#include <cstddef>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace hvx::win32::detail {

SocketAddress::~SocketAddress() {
  if (dirFd >= 0) close(dirFd);
}

bool makeSocketAddress(const std::filesystem::path& dir, const std::string& file, SocketAddress& out) {
  out.dirFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (out.dirFd < 0) return false;
  out.addr.sun_family = AF_UNIX;
  int n = std::snprintf(out.addr.sun_path, sizeof out.addr.sun_path, "/proc/self/fd/%d/%s", out.dirFd, file.c_str());
  out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n + 1);
  return true;
}

}  // namespace hvx::win32::detail
