// Bit streams: an owned or borrowed buffer with a data length.
#include "pibbbits.h"

#include <new>

PiBbBitStream::PiBbBitStream() : impl_(std::make_unique<PiBbBitStreamState>()) {}

PiBbBitStream::~PiBbBitStream() { release(); }

void PiBbBitStream::release() {
  if (impl_->ownership == PiBbBitStreamState::OWNED) delete[] impl_->buffer;
  *impl_ = PiBbBitStreamState{};
}

std::uint32_t PiBbBitStream::allocateBuffer(std::uint32_t n) {
  if (n == 0) return 0;
  if (impl_->ownership == PiBbBitStreamState::OWNED) release();
  if (impl_->ownership == PiBbBitStreamState::BORROWED) return 0;
  unsigned char* p = new (std::nothrow) unsigned char[n];
  if (!p) return 0;
  impl_->buffer = p;
  impl_->bufferLength = n;
  impl_->dataLength = 0;
  impl_->ownership = PiBbBitStreamState::OWNED;
  return 1;
}

std::uint32_t PiBbBitStream::setBufferAddress(unsigned char* p, std::uint32_t n) {
  release();
  if (p) {
    impl_->buffer = p;
    impl_->bufferLength = n;
    impl_->ownership = PiBbBitStreamState::BORROWED;
  }
  return 1;
}
