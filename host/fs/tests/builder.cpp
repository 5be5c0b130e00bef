// Test-side datastreams written from the byte layouts.
#include "builder.h"

#include <gtest/gtest.h>

namespace hostfs_test {

namespace {
void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, static_cast<std::uint16_t>(v >> 16));
  put16(b, static_cast<std::uint16_t>(v));
}
}  // namespace

Req& Req::u8(std::uint8_t v) {
  tmpl_.push_back(v);
  return *this;
}
Req& Req::u16(std::uint16_t v) {
  put16(tmpl_, v);
  return *this;
}
Req& Req::u32(std::uint32_t v) {
  put32(tmpl_, v);
  return *this;
}
Req& Req::zeros(std::size_t n) {
  tmpl_.insert(tmpl_.end(), n, 0);
  return *this;
}
Req& Req::raw(const Bytes& b) {
  tail_.insert(tail_.end(), b.begin(), b.end());
  return *this;
}

Req& Req::item(std::uint16_t cp, const Bytes& payload) {
  put32(tail_, static_cast<std::uint32_t>(6 + payload.size()));
  put16(tail_, cp);
  tail_.insert(tail_.end(), payload.begin(), payload.end());
  return *this;
}

Req& Req::name(std::uint16_t cp, const std::u16string& text) {
  if (text.empty()) return *this;
  Bytes p;
  for (char16_t c : text) put16(p, c);
  return item(cp, p);
}

Bytes Req::bytes() const {
  Bytes b;
  put32(b, static_cast<std::uint32_t>(20 + tmpl_.size() + tail_.size()));
  put16(b, 0);
  put16(b, 0xE002);
  put32(b, 0);
  put32(b, corr_);
  put16(b, static_cast<std::uint16_t>(tlen_ >= 0 ? tlen_ : static_cast<int>(tmpl_.size())));
  put16(b, fid_);
  b.insert(b.end(), tmpl_.begin(), tmpl_.end());
  b.insert(b.end(), tail_.begin(), tail_.end());
  return b;
}

std::uint16_t Reply::u16(std::size_t at) const {
  if (at + 2 > body.size()) return 0xDEAD;
  return static_cast<std::uint16_t>((body[at] << 8) | body[at + 1]);
}
std::uint32_t Reply::u32(std::size_t at) const {
  if (at + 4 > body.size()) return 0xDEADBEEF;
  return (std::uint32_t{u16(at)} << 16) | u16(at + 2);
}

Reply parse(const Bytes& m) {
  Reply r;
  EXPECT_GE(m.size(), 20u);
  if (m.size() < 20) return r;
  auto g16 = [&](std::size_t at) { return static_cast<std::uint16_t>((m[at] << 8) | m[at + 1]); };
  r.total = (std::uint32_t{g16(0)} << 16) | g16(2);
  r.serverId = g16(6);
  r.correlation = (std::uint32_t{g16(12)} << 16) | g16(14);
  r.templateLength = g16(16);
  r.replyId = g16(18);
  EXPECT_EQ(r.total, m.size()) << "header total must equal the message length";
  r.body.assign(m.begin() + 20, m.end());
  return r;
}

Bytes ccsids(std::initializer_list<std::uint16_t> list) {
  Bytes b;
  for (auto c : list) put16(b, c);
  return b;
}

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes eaList(const std::vector<std::pair<std::string, std::string>>& eas, bool withValues) {
  Bytes b;
  put16(b, static_cast<std::uint16_t>(eas.size()));
  for (const auto& [n, v] : eas) {
    put16(b, 437);
    put16(b, static_cast<std::uint16_t>(n.size()));
    put16(b, 0);
    put32(b, withValues ? static_cast<std::uint32_t>(v.size()) : 0);
    b.insert(b.end(), n.begin(), n.end());
    if (withValues) b.insert(b.end(), v.begin(), v.end());
  }
  return b;
}

Bytes openReq(std::uint32_t wdh, const std::u16string& name, std::uint16_t mode, std::uint16_t access,
              std::uint16_t share, std::uint32_t createSize, std::uint32_t createAttributes, const Bytes* eas,
              std::uint32_t corr) {
  Req q(0x0002, corr);
  q.u16(0)
      .u16(0xF200)
      .u32(wdh)
      .u16(0xFFFF)
      .u16(access)
      .u16(share)
      .u16(0)
      .u16(mode)
      .u32(createSize)
      .u32(createAttributes)
      .u16(1)
      .u32(0)
      .u32(0);
  q.name(2, name);
  if (eas) q.item(9, *eas);
  return q.bytes();
}

Bytes readReq(std::uint32_t handle, std::uint32_t offset, std::uint32_t length, std::uint32_t corr) {
  return Req(0x0003, corr).u16(0).u32(handle).u32(0).u32(offset).u32(length).u32(0).bytes();
}

Bytes writeReq(std::uint32_t handle, std::uint32_t offset, const std::string& data, bool reply, bool writeThrough,
               std::uint32_t corr) {
  Req q(0x0004, corr);
  q.u16(reply ? 0 : 0x0101)
      .u32(handle)
      .u32(offset)
      .u32(0)
      .u16(static_cast<std::uint16_t>((writeThrough ? 1 : 0) | (reply ? 2 : 0)))
      .u16(437);
  q.item(0x20, bytesOf(data));
  return q.bytes();
}

Bytes closeReq(std::uint32_t handle, std::uint16_t flags, std::uint8_t pattern, std::uint32_t modifySeconds,
               std::uint32_t corr) {
  return Req(0x0009, corr)
      .u16(0)
      .u32(handle)
      .u16(flags)
      .u16(0xF200)
      .u16(100)
      .u8(pattern)
      .u32(modifySeconds)
      .u32(0)
      .bytes();
}

Bytes lockReq(std::uint32_t handle, std::uint16_t type, std::uint32_t offset, std::uint32_t length) {
  Bytes range;
  put16(range, type);
  put32(range, 0);
  put32(range, offset);
  put32(range, length);
  return Req(0x0007).u16(0).u32(handle).u16(0).item(6, range).bytes();
}

Bytes unlockReq(std::uint32_t handle, std::uint32_t offset, std::uint32_t length) {
  return Req(0x0008).u16(0).u32(handle).u32(0).u32(offset).u32(length).bytes();
}

Bytes listReq(std::uint32_t wdh, const std::u16string& name, std::uint16_t maxEntries, std::uint32_t resumeIndex,
              const std::u16string& resumeName, std::uint32_t handle, const Bytes* eaNames) {
  Req q(0x000A);
  q.u16(0).u32(handle).u16(0xF200).u32(wdh).u16(0).u16(maxEntries).u16(1).u16(2);
  if (!handle) {
    q.name(2, name);
    if (resumeIndex) {
      Bytes i;
      put32(i, resumeIndex);
      q.item(0x0E, i);
    } else {
      q.name(7, resumeName);
    }
  }
  if (eaNames) q.item(8, *eaNames);
  return q.bytes();
}

Bytes nameReq(std::uint16_t functionId, std::uint16_t cp, std::uint32_t wdh, const std::u16string& name,
              std::uint16_t templateLength) {
  Req q(functionId);
  q.u16(0).u16(0xF200).u32(wdh).zeros(templateLength - 8u);
  q.name(cp, name);
  return q.bytes();
}

Bytes copyMoveReq(std::uint16_t functionId, std::uint32_t wdh, const std::u16string& source, std::uint32_t targetWdh,
                  const std::u16string& target, std::uint16_t option) {
  return Req(functionId)
      .u16(0)
      .u16(0xF200)
      .u16(0xF200)
      .u32(wdh)
      .u32(targetWdh)
      .u16(option)
      .name(3, source)
      .name(4, target)
      .bytes();
}

Bytes changeAttrReq(std::uint32_t wdh, const std::u16string& name, std::uint32_t handle, std::uint32_t modifySeconds,
                    std::uint16_t mask, std::uint32_t fixed, std::uint32_t size, const Bytes* eas) {
  Req q(0x000B);
  q.u16(0)
      .u32(handle)
      .u16(0xF200)
      .u32(wdh)
      .u16(1)
      .u32(0)
      .u32(0)
      .u32(modifySeconds)
      .u32(0)
      .u32(0)
      .u32(0)
      .u16(mask)
      .u32(fixed)
      .u32(size);
  if (!handle) q.name(2, name);
  if (eas) q.item(9, *eas);
  return q.bytes();
}

std::vector<Reply> Client::send(const Bytes& request) {
  std::vector<Bytes> raw;
  conv_.handle(request, raw);
  std::vector<Reply> out;
  for (const auto& m : raw) {
    out.push_back(parse(m));
    EXPECT_EQ(out.back().serverId, 0xE002);
  }
  return out;
}

Reply Client::one(const Bytes& request) {
  auto replies = send(request);
  EXPECT_EQ(replies.size(), 1u);
  return replies.empty() ? Reply{} : replies.front();
}

std::uint32_t Client::open(std::uint32_t wdh, const std::u16string& name, std::uint16_t mode, std::uint16_t access,
                           std::uint16_t share) {
  Reply r = one(openReq(wdh, name, mode, access, share));
  EXPECT_EQ(r.replyId, 0x8002) << "open refused with code " << r.code();
  return r.replyId == 0x8002 ? r.u32(2) : 0;
}

std::string Client::read(std::uint32_t handle, std::uint32_t offset, std::uint32_t length) {
  std::string data;
  for (const Reply& r : send(readReq(handle, offset, length))) {
    EXPECT_EQ(r.replyId, 0x8003);
    EXPECT_EQ(r.templateLength, 10);
    if (r.body.size() > 10) data.append(r.body.begin() + 10, r.body.end());
  }
  return data;
}

std::uint16_t Client::write(std::uint32_t handle, std::uint32_t offset, const std::string& data) {
  Reply r = one(writeReq(handle, offset, data));
  EXPECT_EQ(r.replyId, 0x800B);
  return r.code();
}

std::uint16_t Client::close(std::uint32_t handle) {
  Reply r = one(closeReq(handle));
  EXPECT_EQ(r.replyId, 0x8004);
  return r.code();
}

std::uint32_t Client::createWdh(std::uint32_t parent, const std::u16string& name) {
  Reply r = one(nameReq(0x0012, 1, parent, name));
  EXPECT_EQ(r.replyId, 0x8006) << "CreateWDH refused with code " << r.code();
  return r.replyId == 0x8006 ? r.u32(2) : 0;
}

}  // namespace hostfs_test
