// The client side of the host tests, speaking the raw frames of appcwire.h, plus builders of
// the records and datastreams it sends, written from the byte layouts (independent of the
// host's own code).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "appcwire.h"

namespace hosttest {

using Bytes = std::vector<std::uint8_t>;

Bytes ebcdic(const std::string& ascii, std::size_t width);  // letters, digits, blank, '.', '$#@'
inline const Bytes kSignOnTp = {0x06, 0xF3, 0xF0, 0xF1};
inline const Bytes kFileServerTp = {0x30, 0xF0, 0xF2, 0xC8};

class RawClient {
 public:
  ~RawClient();
  bool connect(std::uint16_t port);
  // Sends the ATTACH and returns the partner's sense (0 accepted), or -1 without an answer.
  long attach(const Bytes& tp, const std::string& user = "", const std::string& password = "", bool security = false,
              const std::string& mode = "XFSMODE");

  void sendBytes(const Bytes& conversationBytes, bool turn);  // one DATA frame
  void sendRecords(const std::vector<Bytes>& records, bool turn);
  void sendDatastream(const Bytes& ds, bool turn);  // as the client frames one

  // What the host sent until it passed the turn or ended: the records (LL stripped) and how.
  enum class End { TURN, DEALLOCATED, ABENDED, LOST, TIMEOUT, BAD_FRAME };
  End receive(std::vector<Bytes>& records, int timeoutMs = 5000);
  // The records' data joined and cut into datastreams by their total length.
  static std::vector<Bytes> datastreams(const std::vector<Bytes>& records);
  void close();

 private:
  int fd_ = -1;
};

Bytes record(const Bytes& data);
Bytes verifyRecord(const std::string& user, const std::string& password);
Bytes exsat(std::uint32_t correlation, const std::vector<std::uint16_t>& ccsids);
Bytes noop(std::uint32_t correlation);
Bytes deleteWdhNoReply(std::uint32_t correlation, std::uint32_t wdh);
Bytes ioctl(std::uint32_t correlation, std::uint32_t code);
Bytes writeNoReply(std::uint32_t correlation, std::uint32_t handle, std::size_t dataBytes);

struct Header {
  std::uint32_t total = 0, correlation = 0;
  std::uint16_t serverId = 0, templateLength = 0, replyId = 0;
};
Header header(const Bytes& ds);
inline std::uint16_t be16(const Bytes& b, std::size_t at) { return appcwire::getBe16(b.data() + at); }

}  // namespace hosttest
