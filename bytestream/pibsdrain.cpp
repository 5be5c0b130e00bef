// Draining unwanted message bodies through a scratch bit stream.
#include "pibsdrain.h"

#include <algorithm>

bool PiBsBodyDrain::start(std::uint32_t n) {
  remaining_ = 0;
  if (n == 0) return true;
  if (!scratch_) {
    scratch_ = std::make_unique<PiBbBitStream>();
    if (!scratch_->allocateBuffer(pieceLength)) {
      scratch_.reset();
      return false;
    }
  }
  remaining_ = n;
  return true;
}

PiBbBitStreamList* PiBsBodyDrain::next() {
  list_.clear();
  if (remaining_ == 0 || !scratch_) return &list_;
  view_.setBufferAddress(scratch_->getBufferAddress(), std::min(remaining_, pieceLength));
  list_.push_back(&view_);
  return &list_;
}

bool PiBsBodyDrain::afterReceive(bool failed) {
  if (remaining_ == 0) return false;
  std::uint32_t got = view_.getDataLength();
  if (failed || got == 0) {
    remaining_ = 0;
    return false;
  }
  remaining_ -= std::min(got, remaining_);
  return remaining_ != 0;
}
