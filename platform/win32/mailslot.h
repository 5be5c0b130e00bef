// Mailslot handles: the owner's read end and the writers' ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "internal.h"

namespace hvx::win32::detail {

// The owner's end. A receiver thread moves arriving datagrams from the socket into the
// queue at once, so writers never wait on a slow reader (the socket alone would hold only a
// few messages); the queue is bounded (kQueueLimit messages), after which writers wait.
struct MailslotServer : HandleObject {
  struct Message {
    std::vector<BYTE> data;
    int fd = -1;  // the open of a mapping that travels with it, or -1
  };
  static constexpr std::size_t kQueueLimit = 4096;

  MailslotServer() : HandleObject(Kind::MailslotServer) {}
  ~MailslotServer() override;
  void start();  // starts the receiver thread once sock is set
  void drainLocked();

  int sock = -1;
  int wakeFd = -1;  // an eventfd that ends the receiver thread
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  DWORD maxMessage = 0;
  std::atomic<DWORD> readTimeout{0};
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Message> queue;
  bool stopping = false;
  std::thread receiver;
};

struct MailslotClient : HandleObject {
  MailslotClient() : HandleObject(Kind::MailslotClient) {}
  ~MailslotClient() override;
  int sock = -1;
  DWORD maxMessage = 0;
};

// CreateFileA of "\\.\mailslot\...": INVALID_HANDLE_VALUE with the last error on failure.
HANDLE openMailslotClient(LPCSTR name);
BOOL mailslotRead(MailslotServer& slot, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, HANDLE* mapping);
BOOL mailslotWrite(MailslotClient& slot, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, HANDLE mapping);

}  // namespace hvx::win32::detail
