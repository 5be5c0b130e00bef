// Addresses of local sockets that live as files in a folder of the workstation root.
#pragma once

#include <filesystem>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>

namespace hvx::win32::detail {

// A socket address for a file in the folder, short enough whatever the folder's path: it
// names the file through an open of the folder. The open lives as long as the address.
struct SocketAddress {
  SocketAddress() = default;
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;
  ~SocketAddress();
  int dirFd = -1;
  sockaddr_un addr{};
  socklen_t length = 0;
};

// False with errno set when the folder cannot be opened.
bool makeSocketAddress(const std::filesystem::path& dir, const std::string& file, SocketAddress& out);

}  // namespace hvx::win32::detail
