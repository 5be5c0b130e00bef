// The partner side of one APPC conversation (framing in appcwire.h): the attach, logical
// records in, the turn, records out, and the ways a conversation ends.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "appcwire.h"

namespace hvxhost {

class HostConversation {
 public:
  explicit HostConversation(int fd);  // owns and closes fd
  ~HostConversation();
  HostConversation(const HostConversation&) = delete;
  HostConversation& operator=(const HostConversation&) = delete;

  // Reads the whole ATTACH within timeoutMs; false when the peer sent anything else, or not
  // all of it in time.
  bool readAttach(appcwire::WireAttach& attach, int timeoutMs);
  bool answerAttach(std::uint32_t sense);

  enum class Event { RECORD, TURN, DEALLOCATED, ABENDED, LOST, VIOLATION, TIMED_OUT };
  // The next logical record (data without its LL), or the turn, or the end; TIMED_OUT when
  // timeoutMs (-1: no limit) passes first. What is kept between records is less than one
  // record and one frame.
  Event receive(std::vector<std::uint8_t>& record, int timeoutMs = -1);

  // Records go out when the turn passes (or the buffer grows large); false once the line is gone.
  bool sendRecord(std::span<const std::uint8_t> data);      // at most 32765 bytes
  bool sendDatastream(std::span<const std::uint8_t> data);  // 0x7FFF records, then the rest
  bool flush();                                             // buffered records now, keeping the turn
  bool passTurn();                                          // buffered records and the turn, in one frame
  void deallocate(bool abend);
  void drop();       // closes without a deallocation: the partner is lost
  void interrupt();  // wakes a blocked receive (host stop)
  // Answers nothing and waits until the partner goes or the host stops (a hung host).
  void waitUntilGone();

 private:
  bool writeFrame(std::uint8_t type, std::uint8_t flags, std::span<const std::uint8_t> payload);
  bool writeBuffered(std::uint8_t flags);

  std::mutex fdMutex_;  // drop and interrupt may run on different threads
  int fd_;
  bool sendState_ = false;
  std::vector<std::uint8_t> rx_;
  std::size_t rxPos_ = 0;
  bool turnPending_ = false;
  std::vector<std::uint8_t> out_;
};

}  // namespace hvxhost
