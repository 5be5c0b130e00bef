// PiBbBitStream: one byte buffer (owned or borrowed) with a count of valid bytes,
// and the list type in which bit streams travel between datastreams and the transport.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

class PiBbBitStream;

// An ordered list of bit-stream pointers (front and back insertion, removal at the front,
// traversal in order). The list never deletes its elements; the object that holds the list
// decides who frees the bit streams in it. Storage comes in blocks, so a list of many bit
// streams (one per cache block of a read) costs a few allocations, not one per entry.
using PiBbBitStreamList = std::deque<PiBbBitStream*>;

// The state of a bit stream, held by pointer; its fields change only through PiBbBitStream.
struct PiBbBitStreamState {
  enum Ownership { NONE, BORROWED, OWNED };
  unsigned char* buffer = nullptr;
  std::uint32_t bufferLength = 0;
  std::uint32_t dataLength = 0;  // never above bufferLength
  Ownership ownership = NONE;
};

class PiBbBitStream {
 public:
  PiBbBitStream();
  virtual ~PiBbBitStream();  // frees the buffer only when owned

  PiBbBitStream(const PiBbBitStream&) = delete;
  PiBbBitStream& operator=(const PiBbBitStream&) = delete;

  // Allocates an owned buffer of n bytes (data length 0). Result 0 when n is 0 (nothing
  // changes), when a borrowed buffer is attached (it stays), or when allocation fails
  // (an owned buffer held before is gone then); 1 on success.
  std::uint32_t allocateBuffer(std::uint32_t n);

  // Attaches caller memory as a borrowed buffer of n bytes (data length 0); the current
  // buffer is released first (freed when owned). A null p attaches nothing (length 0).
  // Always 1.
  std::uint32_t setBufferAddress(unsigned char* p, std::uint32_t n);

  unsigned char* getBufferAddress() const { return impl_->buffer; }
  std::uint32_t getBufferLength() const { return impl_->bufferLength; }
  std::uint32_t getDataLength() const { return impl_->dataLength; }

  // 0 and no change when n exceeds the buffer length; else the data length becomes n, 1.
  std::uint32_t setDataLength(std::uint32_t n) {
    if (n > impl_->bufferLength) return 0;
    impl_->dataLength = n;
    return 1;
  }

 private:
  void release();
  std::unique_ptr<PiBbBitStreamState> impl_;
};
