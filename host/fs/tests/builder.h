// Test-side datastreams: a small request builder and reply reader written from the byte
// layouts, independent of the host's own codec.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hvxhost_fs.h"

namespace hostfs_test {

using Bytes = std::vector<std::uint8_t>;

// A request: template fields appended in order, then items.
class Req {
 public:
  Req(std::uint16_t functionId, std::uint32_t correlation = 7) : fid_(functionId), corr_(correlation) {}
  Req& u8(std::uint8_t v);
  Req& u16(std::uint16_t v);
  Req& u32(std::uint32_t v);
  Req& zeros(std::size_t n);
  // An item with its LL/CP head; names are UTF-16 big-endian.
  Req& item(std::uint16_t cp, const Bytes& payload);
  Req& name(std::uint16_t cp, const std::u16string& text);
  Req& raw(const Bytes& b);  // bytes behind the template with no item head
  // Forces the template length the header states (default: the template bytes written).
  Req& templateLength(std::uint16_t n) {
    tlen_ = n;
    return *this;
  }
  Bytes bytes() const;

 private:
  std::uint16_t fid_;
  std::uint32_t corr_;
  Bytes tmpl_, tail_;
  int tlen_ = -1;
};

struct Reply {
  std::uint32_t total = 0;
  std::uint16_t serverId = 0;
  std::uint32_t correlation = 0;
  std::uint16_t templateLength = 0;
  std::uint16_t replyId = 0;
  Bytes body;
  std::uint16_t u16(std::size_t at) const;
  std::uint32_t u32(std::size_t at) const;
  bool chained() const { return body.size() >= 2 && (u16(0) & 1); }
  // Generic replies: the return code at t+2.
  std::uint16_t code() const { return u16(2); }
};

Reply parse(const Bytes& message);
Bytes ccsids(std::initializer_list<std::uint16_t> list);
Bytes eaList(const std::vector<std::pair<std::string, std::string>>& eas, bool withValues);
Bytes bytesOf(const std::string& s);

// Requests as the client lays them out.
Bytes openReq(std::uint32_t wdh, const std::u16string& name, std::uint16_t mode, std::uint16_t access = 3,
              std::uint16_t share = 0, std::uint32_t createSize = 0, std::uint32_t createAttributes = 0,
              const Bytes* eas = nullptr, std::uint32_t corr = 7);
Bytes readReq(std::uint32_t handle, std::uint32_t offset, std::uint32_t length, std::uint32_t corr = 7);
Bytes writeReq(std::uint32_t handle, std::uint32_t offset, const std::string& data, bool reply = true,
               bool writeThrough = true, std::uint32_t corr = 7);
Bytes closeReq(std::uint32_t handle, std::uint16_t flags = 0x0B, std::uint8_t pattern = 0,
               std::uint32_t modifySeconds = 0, std::uint32_t corr = 7);
Bytes lockReq(std::uint32_t handle, std::uint16_t type, std::uint32_t offset, std::uint32_t length);
Bytes unlockReq(std::uint32_t handle, std::uint32_t offset, std::uint32_t length);
Bytes listReq(std::uint32_t wdh, const std::u16string& name, std::uint16_t maxEntries = 0xFFFF,
              std::uint32_t resumeIndex = 0, const std::u16string& resumeName = u"", std::uint32_t handle = 0,
              const Bytes* eaNames = nullptr);
Bytes nameReq(std::uint16_t functionId, std::uint16_t cp, std::uint32_t wdh, const std::u16string& name,
              std::uint16_t templateLength = 8);
Bytes copyMoveReq(std::uint16_t functionId, std::uint32_t wdh, const std::u16string& source, std::uint32_t targetWdh,
                  const std::u16string& target, std::uint16_t option);
Bytes changeAttrReq(std::uint32_t wdh, const std::u16string& name, std::uint32_t handle, std::uint32_t modifySeconds,
                    std::uint16_t mask, std::uint32_t fixed, std::uint32_t size, const Bytes* eas = nullptr);

// Drives one conversation and returns its replies.
class Client {
 public:
  Client(hvxhost::fs::FileServer& server) : conv_(server, "TESTUSER") {}
  std::vector<Reply> send(const Bytes& request);
  Reply one(const Bytes& request);  // expects exactly one reply
  // Helpers that fail the test when the host refuses.
  std::uint32_t open(std::uint32_t wdh, const std::u16string& name, std::uint16_t mode, std::uint16_t access = 3,
                     std::uint16_t share = 0);
  std::string read(std::uint32_t handle, std::uint32_t offset, std::uint32_t length);
  std::uint16_t write(std::uint32_t handle, std::uint32_t offset, const std::string& data);
  std::uint16_t close(std::uint32_t handle);
  std::uint32_t createWdh(std::uint32_t parent, const std::u16string& name);

 private:
  hvxhost::fs::FsConversation conv_;
};

}  // namespace hostfs_test
