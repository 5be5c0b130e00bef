// Test driver that plays the work queue's part: it feeds a byte stream of host messages to a
// reply exactly as the queue does (20 header bytes, then the receive loop), and collects what
// a request sends. Shared by the tests, the fuzz target and the benchmark.
#pragma once

#include "pibbds.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bstest {

using Bytes = std::vector<unsigned char>;

struct Feed {
  std::size_t consumed = 0;   // stream bytes taken, headers included
  std::size_t messages = 0;   // messages received into the reply
  std::size_t discarded = 0;  // messages read and dropped because the reply was complete
  bool overrun = false;       // the reply asked for bytes beyond its message's body
  bool underrun = false;      // the reply ended a message before its body was read
  bool stalled = false;       // the receive loop did not end within its bound
};

// Feeds every complete header of the stream (and as much of its body as the stream holds;
// a body cut short counts as a receive failure). failAt: stream offset at which the
// transport fails (the reply's error word is set), or none.
Feed feedStream(PiBbDataStream& reply, const unsigned char* p, std::size_t n, std::size_t failAt = SIZE_MAX);
inline Feed feedStream(PiBbDataStream& reply, const Bytes& b, std::size_t failAt = SIZE_MAX) {
  return feedStream(reply, b.data(), b.size(), failAt);
}

// One host message: header (total length = 20 + body unless given), then the body.
Bytes message(std::uint16_t functionID, const Bytes& body, std::uint16_t templateLength = 0,
              std::uint32_t correlationID = 0);
Bytes messageWithTotal(std::uint32_t total, std::uint16_t functionID, const Bytes& body);

// Bytes from hex text such as "00 14 E0 02" (blanks ignored).
Bytes hex(const char* text);

// Big-endian building blocks.
void be16(Bytes& b, std::uint16_t v);
void be32(Bytes& b, std::uint32_t v);
std::uint32_t readBE32(const unsigned char* p);
Bytes cat(std::initializer_list<Bytes> parts);

// Everything a request sends, in wire order (header first), or empty when it hands out no list.
Bytes sentBytes(PiBbDataStream& request);

}  // namespace bstest
