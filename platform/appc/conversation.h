// One allocated basic conversation of wappc32: the half-duplex state, logical-record tracking
// in both directions and the verbs that run on it, over one loopback connection (appcwire.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "winappc.h"

namespace wappc {

class Conversation {
 public:
  // fd: a connection whose ATTACH was accepted; the conversation owns and closes it. A verb
  // that waits for the partner longer than receiveTimeoutMs (-1: no limit) fails as if the
  // line dropped.
  Conversation(int fd, bool confirmSync, int receiveTimeoutMs = -1);
  ~Conversation();
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  // The verbs; each sets primary_rc and secondary_rc in its block. The caller holds mutex().
  void sendData(SEND_DATA& v);
  void flush(FLUSH& v);
  void confirm(CONFIRM& v);
  void prepareToReceive(PREPARE_TO_RECEIVE& v);
  void receive(RECEIVE_AND_WAIT& v, bool wait);

  // Ends the conversation for TP_ENDED: in send state with every record whole and not hard,
  // a normal deallocation after the data still buffered; otherwise an abnormal one.
  void end(bool hard);
  // Wakes a verb blocked on the connection (it then fails); safe without mutex().
  void interrupt();

  // True once the conversation has ended (deallocated by the partner, lost, or ended here);
  // its id is then no longer valid.
  bool finished() const { return finished_.load(); }
  std::mutex& mutex() { return mutex_; }

 private:
  enum class End { NONE, NORMAL, ABEND, LOST, VIOLATION };

  // Logical-record parser of one direction: where the byte stream stands within its records.
  struct RecordCursor {
    std::uint32_t recordLeft = 0;  // bytes of the current record still to come (after its LL)
    int llHave = 0;                // LL bytes of the next record seen so far (0 or 1)
    std::uint8_t llHigh = 0;
    bool whole() const { return recordLeft == 0 && llHave == 0; }
    // Advances over bytes; false (cursor unchanged) when they hold an invalid LL.
    bool advance(const std::uint8_t* p, std::size_t n);
  };

  bool writeFrame(std::uint8_t type, std::uint8_t flags, const std::uint8_t* p, std::size_t n);
  bool writeData(std::uint8_t flags);  // the buffered send data as DATA frames, flags on the last
  void readFrame();                    // one frame into rx_ / turnPending_ / end_
  bool partnerQuietWhileSending(APPC_HDR& h);
  void reportEnd(APPC_HDR& h);
  void fail(APPC_HDR& h, End how, std::uint32_t secondary);
  std::size_t rxAvailable() const { return rx_.size() - rxPos_; }
  // Reads frames until n bytes are waiting or the partner can send no more (turn or end);
  // without wait, stops when nothing more is readable. True when n bytes are waiting.
  bool ensure(std::size_t n, bool wait);

  std::mutex mutex_;
  int fd_;
  bool confirmSync_;
  int receiveTimeoutMs_;
  bool sendState_ = true;
  std::atomic<bool> finished_{false};  // read without mutex() once a verb is done
  std::vector<std::uint8_t> sendBuffer_;
  RecordCursor sendCursor_;
  std::vector<std::uint8_t> rx_;
  std::size_t rxPos_ = 0;
  RecordCursor rxCursor_;
  bool turnPending_ = false;  // the turn passes after the last byte of rx_
  End end_ = End::NONE;       // what follows the last byte of rx_
};

}  // namespace wappc
