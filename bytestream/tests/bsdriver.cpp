// The work queue's side of sending and receiving, for tests.
#include "bsdriver.h"

#include <algorithm>
#include <cstring>

namespace bstest {

namespace {
constexpr std::size_t roundBound = 1000000;
}  // namespace

Feed feedStream(PiBbDataStream& reply, const unsigned char* p, std::size_t n, std::size_t failAt) {
  Feed f;
  std::size_t pos = 0;
  PiBbBitStream header;
  header.allocateBuffer(20);
  while (n - pos >= 20) {
    std::memcpy(header.getBufferAddress(), p + pos, 20);
    header.setDataLength(20);
    std::uint32_t total = readBE32(p + pos);
    pos += 20;
    std::size_t body = total < 20 ? 0 : total - 20;

    if (reply.isComplete()) {
      pos += std::min(body, n - pos);
      ++f.discarded;
      continue;
    }
    ++f.messages;
    std::size_t remaining = body;
    std::size_t rounds = 0;
    bool failed = false;
    while (!reply.isComplete()) {
      if (++rounds > roundBound) {
        f.stalled = true;
        f.consumed = pos;
        return f;
      }
      PiBbBitStreamList* list = reply.getReceiveBitStreams(header);
      if (!list || failed) continue;
      for (PiBbBitStream* bs : *list) {
        std::size_t want = bs->getBufferLength();
        if (want > remaining) {
          f.overrun = true;
          want = remaining;
        }
        std::size_t avail = std::min(n - pos, failAt > pos ? failAt - pos : 0);
        std::size_t take = std::min(want, avail);
        if (take) std::memcpy(bs->getBufferAddress(), p + pos, take);
        bs->setDataLength(static_cast<std::uint32_t>(take));
        pos += take;
        remaining -= take;
        if (take < want) {
          reply.setError(14);
          failed = true;
          break;
        }
      }
    }
    if (remaining > 0 && !failed) f.underrun = true;
    if (failed) break;
  }
  f.consumed = pos;
  return f;
}

Bytes hex(const char* text) {
  Bytes b;
  int nibble = -1;
  for (const char* c = text; *c; ++c) {
    int v;
    if (*c >= '0' && *c <= '9')
      v = *c - '0';
    else if (*c >= 'a' && *c <= 'f')
      v = *c - 'a' + 10;
    else if (*c >= 'A' && *c <= 'F')
      v = *c - 'A' + 10;
    else
      continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      b.push_back(static_cast<unsigned char>(nibble << 4 | v));
      nibble = -1;
    }
  }
  return b;
}

void be16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<unsigned char>(v >> 8));
  b.push_back(static_cast<unsigned char>(v));
}

void be32(Bytes& b, std::uint32_t v) {
  be16(b, static_cast<std::uint16_t>(v >> 16));
  be16(b, static_cast<std::uint16_t>(v));
}

std::uint32_t readBE32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& b : parts) r.insert(r.end(), b.begin(), b.end());
  return r;
}

Bytes messageWithTotal(std::uint32_t total, std::uint16_t functionID, const Bytes& body) {
  Bytes m;
  be32(m, total);
  be16(m, 0);
  be16(m, 0xE002);
  be32(m, 0);
  be32(m, 0);
  be16(m, 0);
  be16(m, functionID);
  m.insert(m.end(), body.begin(), body.end());
  return m;
}

Bytes message(std::uint16_t functionID, const Bytes& body, std::uint16_t templateLength, std::uint32_t correlationID) {
  Bytes m = messageWithTotal(static_cast<std::uint32_t>(20 + body.size()), functionID, body);
  m[12] = static_cast<unsigned char>(correlationID >> 24);
  m[13] = static_cast<unsigned char>(correlationID >> 16);
  m[14] = static_cast<unsigned char>(correlationID >> 8);
  m[15] = static_cast<unsigned char>(correlationID);
  m[16] = static_cast<unsigned char>(templateLength >> 8);
  m[17] = static_cast<unsigned char>(templateLength);
  return m;
}

Bytes sentBytes(PiBbDataStream& request) {
  Bytes out;
  std::size_t rounds = 0;
  while (!request.isComplete() && ++rounds < 16) {
    PiBbBitStreamList* list = request.getSendBitStreams();
    if (!list) break;
    for (PiBbBitStream* bs : *list)
      out.insert(out.end(), bs->getBufferAddress(), bs->getBufferAddress() + bs->getDataLength());
  }
  return out;
}

}  // namespace bstest
