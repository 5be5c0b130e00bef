// ReadSegment and WriteSegment: what each piece of a request moves between the host and its
// block or the caller's buffer.
#include "cachesegment.h"

#include "blockcache.h"

CacheSegment::CacheSegment(std::uint32_t size, std::uint32_t number, CacheBlock* b)
    : blockSize(size), blockNumber(number), block(b) {}
CacheSegment::~CacheSegment() = default;
ReadSegment::~ReadSegment() = default;
WriteSegment::~WriteSegment() = default;

// A read with a block fills the whole block; without one, the caller's piece directly.
std::uint32_t ReadSegment::fileOffset() const { return blockStart() + (block ? 0 : offsetInBlock); }
std::uint32_t ReadSegment::transferLength() const { return block ? blockSize : length; }
unsigned char* ReadSegment::dataAddress() const { return block ? block->data : buffer; }

bool ReadSegment::needsHostRead() const {
  if (!block) return true;
  if (!buffer) return block->validLength == 0;
  return offsetInBlock + length > block->validLength;
}

// A write with a buffer sends the caller's piece; a flush segment the block's valid bytes.
std::uint32_t WriteSegment::fileOffset() const { return blockStart() + (buffer ? offsetInBlock : 0); }
std::uint32_t WriteSegment::transferLength() const { return buffer ? length : block->validLength; }
unsigned char* WriteSegment::dataAddress() const { return buffer ? buffer : block->data; }
