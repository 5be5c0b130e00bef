// The framing in which our SNA node carries one basic APPC conversation over one loopback TCP
// connection. Spoken by wappc32 (the allocating side) and by the simulated host (the partner).
//
// Every frame is an 8-byte header followed by its payload:
//   byte 0      frame type (WireFrame)
//   byte 1      flags (WireFlag)
//   bytes 2-3   zero
//   bytes 4-7   payload length, big-endian, at most kWireMaxPayload
//
// A conversation:
//   allocator -> partner  ATTACH (payload: WireAttach, kWireAttachSize bytes)
//   partner -> allocator  ATTACH_REPLY (payload: 4-byte big-endian sense code, 0 = accepted,
//                         else one of the AP_* allocation codes of winappc.h)
//   then half duplex: the allocator starts in send state. The side in send state sends DATA
//   frames whose payload is the conversation's bytes as SEND_DATA issued them (logical records,
//   each a 2-byte big-endian LL counting itself, LL 2..0x7FFF; a record may span frames). A DATA
//   frame flagged WIRE_TURN passes the turn after its bytes (an empty one passes it alone);
//   WIRE_CONFIRM asks for a CONFIRMED frame before the sender goes on. DEALLOCATE ends the
//   conversation (flags: 0 normal, WIRE_ABEND abnormal) and the connection is then closed.
//   A connection closed without DEALLOCATE is the loss of the partner.
// Secrets: the ATTACH frame carries user ID and password as the allocator gave them; neither
// side writes them to a log or trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <hvxbyteorder.h>

namespace appcwire {

enum WireFrame : std::uint8_t {
  WIRE_ATTACH = 0x01,
  WIRE_ATTACH_REPLY = 0x02,
  WIRE_DATA = 0x03,
  WIRE_CONFIRMED = 0x04,
  WIRE_DEALLOCATE = 0x05,
};

enum WireFlag : std::uint8_t {
  WIRE_TURN = 0x01,     // DATA: the turn passes after this frame
  WIRE_CONFIRM = 0x02,  // DATA: a confirmation is asked for
  WIRE_ABEND = 0x01,    // DEALLOCATE: abnormal end
};

inline constexpr std::size_t kWireHeaderSize = 8;
inline constexpr std::uint32_t kWireMaxPayload = 65536;
inline constexpr std::uint8_t kWireVersion = 1;

// ATTACH payload, at these byte offsets:
//   0  version (1)          1  conversation type (0 basic)
//   2  sync level (0 none, 1 confirm)
//   3  security (0 none, 2 program)
//   4  partner name as asked, ASCII, 17 bytes blank-filled (alias or NETID.LUNAME)
//  21  mode name, EBCDIC, 8 bytes    29  transaction program name, 64 bytes
//  93  user ID, EBCDIC, 10 bytes    103  password, EBCDIC, 10 bytes
struct WireAttach {
  std::uint8_t version = kWireVersion;
  std::uint8_t convType = 0;
  std::uint8_t syncLevel = 0;
  std::uint8_t security = 0;
  std::uint8_t partner[17] = {};
  std::uint8_t modeName[8] = {};
  std::uint8_t tpName[64] = {};
  std::uint8_t userId[10] = {};
  std::uint8_t password[10] = {};
};
inline constexpr std::size_t kWireAttachSize = 113;

// Frame fields are big-endian; the reads and writes are those of hvxbyteorder.
inline void putBe32(std::uint8_t* p, std::uint32_t v) { hvx::byteorder::putBe32(p, 0, v); }
inline std::uint32_t getBe32(const std::uint8_t* p) { return hvx::byteorder::getBe32(p); }
inline void putBe16(std::uint8_t* p, std::uint16_t v) { hvx::byteorder::putBe16(p, 0, v); }
inline std::uint16_t getBe16(const std::uint8_t* p) { return hvx::byteorder::getBe16(p); }

inline void encodeHeader(std::uint8_t* out, WireFrame type, std::uint8_t flags, std::uint32_t length) {
  out[0] = type;
  out[1] = flags;
  out[2] = 0;
  out[3] = 0;
  putBe32(out + 4, length);
}

struct WireHeader {
  std::uint8_t type = 0;
  std::uint8_t flags = 0;
  std::uint32_t length = 0;
};

// False for a header no peer of this framing sends (unknown type, nonzero reserved bytes,
// oversized payload).
inline bool decodeHeader(const std::uint8_t* in, WireHeader& out) {
  out.type = in[0];
  out.flags = in[1];
  out.length = getBe32(in + 4);
  if (in[2] != 0 || in[3] != 0) return false;
  if (out.type < WIRE_ATTACH || out.type > WIRE_DEALLOCATE) return false;
  return out.length <= kWireMaxPayload;
}

inline void encodeAttach(const WireAttach& a, std::uint8_t* out) {
  out[0] = a.version;
  out[1] = a.convType;
  out[2] = a.syncLevel;
  out[3] = a.security;
  std::memcpy(out + 4, a.partner, 17);
  std::memcpy(out + 21, a.modeName, 8);
  std::memcpy(out + 29, a.tpName, 64);
  std::memcpy(out + 93, a.userId, 10);
  std::memcpy(out + 103, a.password, 10);
}

inline bool decodeAttach(const std::uint8_t* in, std::size_t length, WireAttach& a) {
  if (length != kWireAttachSize) return false;
  a.version = in[0];
  a.convType = in[1];
  a.syncLevel = in[2];
  a.security = in[3];
  std::memcpy(a.partner, in + 4, 17);
  std::memcpy(a.modeName, in + 21, 8);
  std::memcpy(a.tpName, in + 29, 64);
  std::memcpy(a.userId, in + 93, 10);
  std::memcpy(a.password, in + 103, 10);
  return a.version == kWireVersion;
}

}  // namespace appcwire
