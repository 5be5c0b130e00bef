// The queue's own header-only datastream: parses a received 20-byte header so the queue can read
// the correlation ID, the function ID and the body length. It sends and receives nothing.
#pragma once

#include "pibbds.h"

class PiCoHeaderDataStream : public PiBbDataStream {
 public:
  std::uint32_t isComplete() override { return 1; }
  PiBbBitStreamList* getReceiveBitStreams(const PiBbBitStream&) override { return nullptr; }
  PiBbBitStreamList* getSendBitStreams() override { return nullptr; }
  // 1 when the bit stream held a 20-byte header, else 0 and nothing changed.
  std::uint32_t parse(const PiBbBitStream& header) { return setHeader(header); }
};
