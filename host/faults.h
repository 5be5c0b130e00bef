// The transport half of the host's fault script: what the file-server program does to the
// line or to its replies at a chosen message. Lines of the file server's own go to it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace hvxhost {

struct TransportFault {
  enum Kind {
    DROP,            // drop N: the line drops when message N has arrived, before any answer
    DROP_HEADER,     // drop-header N: the first 10 header bytes of the answer, then the line drops
    UNKNOWN_ID,      // unknown-id N: a reply with a correlation ID nobody asked for goes first
    SPLIT,           // split N [BYTES]: the answer is sent in records of at most BYTES (default 7)
    SHORT_LENGTH,    // short-length N: the answer's total length says 12
    WRONG_REPLY_ID,  // wrong-reply-id N [ID]: the answer carries reply ID ID (default 0x8FFF)
    ANSWER_CODE,     // answer N code C: a generic reply with return code C instead of the answer
    SILENT,          // silent N: no answer, and the turn never comes back (the host hangs)
  } kind;
  std::uint32_t value = 0;
};

class FaultScript {
 public:
  // One line; NOT_MINE when it is no transport fault (then it belongs to the file server),
  // BAD when it is one but malformed.
  enum class LineResult { TAKEN, NOT_MINE, BAD };
  LineResult addLine(std::string_view line);
  // The fault planned for message n (1-based over the host's life); each fires once.
  std::optional<TransportFault> take(std::uint32_t message);
  // refuse-attach N: true when file-server attach n (1-based over the host's life) is to be
  // refused as an allocation failure; each fires once.
  bool refuseAttach(std::uint32_t attach);

 private:
  std::mutex mutex_;
  std::multimap<std::uint32_t, TransportFault> faults_;
  std::set<std::uint32_t> refusedAttaches_;
};

}  // namespace hvxhost
