// PiBbDataStream: the abstract host message with its 20-byte big-endian header and local
// error word, and the virtual operations through which a work queue sends and receives it.
#pragma once

#include "pibbbits.h"

#include <cstdint>
#include <memory>

// Wire header, all integers big-endian:
//   0  u32 total length = 20 + data length     12 u32 correlation ID
//   4  u16 header ID                           16 u16 template length
//   6  u16 client/server ID                    18 u16 function ID
//   8  u32 instance
//
// Receive contract (what a work queue does with a reply):
//   1. read the 20 header bytes of a message into a bit stream whose buffer is exactly 20 bytes;
//   2. while isComplete() answers 0: take getReceiveBitStreams(header) and, when it is not
//      null, fill each bit stream of the list in order with up to its buffer length of the
//      message body, setting its data length to the bytes received (on a receive failure call
//      setError with a nonzero code and stop filling);
//   3. the lists handed out for one message together hold exactly the body bytes still to be
//      received, so the next message starts right after the last byte received. A reply that
//      cannot keep a body (too long, no memory) still hands out scratch bit streams that
//      consume it, and reports its own return code.
// isComplete() answers nonzero once the message just received has been consumed; a reply
// that expects chained messages then answers 0 at the next question, before the next
// message of the same correlation ID arrives.
//
// Send contract (what a work queue does with a request): while isComplete() answers 0,
// take getSendBitStreams() and, when it is not null, send every bit stream of the list in
// order for its data length. A request that cannot be sent answers null with error word 1
// and stays incomplete, so the sender must stop asking after a null list.
class PiBbDataStream {
 public:
  // Largest body a reply keeps in a buffer of its own; a longer body is read and dropped.
  static constexpr std::uint32_t maxBodyLength = 0x100000;
  static constexpr std::uint32_t headerLength = 20;

  PiBbDataStream();
  virtual ~PiBbDataStream();

  PiBbDataStream(const PiBbDataStream&) = delete;
  PiBbDataStream& operator=(const PiBbDataStream&) = delete;

  // Bytes of the datastream after the 20-byte header.
  virtual std::uint32_t getDataLength() const;
  virtual std::uint32_t isComplete() = 0;
  virtual PiBbBitStreamList* getReceiveBitStreams(const PiBbBitStream& header) = 0;
  virtual PiBbBitStreamList* getSendBitStreams() = 0;

  std::uint32_t getHeaderLength() const { return headerLength; }
  void setDataLength(std::uint32_t n);
  void setClientServerID(std::uint16_t id);
  void setFunctionID(std::uint16_t id);
  std::uint16_t getFunctionID() const;
  void setCorrelationID(std::uint32_t id);
  std::uint32_t getCorrelationID() const;
  void setTemplateLength(std::uint16_t n);
  std::uint16_t getTemplateLength() const;
  void setError(std::uint16_t e);
  std::uint16_t getError() const;

 protected:
  // Writes the wire header into out: allocates a 20-byte buffer there (result 0 when that
  // fails, for instance when out holds a borrowed buffer), fills it, data length 20, 1.
  std::uint32_t getHeader(PiBbBitStream& out) const;

  // Parses a received header into this object: 0 and no change unless in's buffer length
  // is exactly 20. A total length below 20 is malformed and gives data length 0.
  std::uint32_t setHeader(const PiBbBitStream& in);

 private:
  struct Header;
  std::unique_ptr<Header> header_;
};
