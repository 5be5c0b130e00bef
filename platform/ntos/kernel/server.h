// The kernel socket: one listening socket per workstation root, a control connection per
// calling process (its context, made from the peer's credentials) and a connection per
// calling thread, each served by a kernel thread of its own.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

namespace hvxkernel {

class Server {
 public:
  // Binds "<dir>/hvxkernel.sock" (replacing a stale socket file); false with a message.
  bool listen(const std::filesystem::path& dir, std::string* error);
  // Accepts connections until stop() is called.
  void run();
  void stop();

 private:
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
};

}  // namespace hvxkernel
