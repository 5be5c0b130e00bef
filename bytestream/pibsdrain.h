// PiBsBodyDrain: reads a message body that no reply keeps, piece by piece through one
// reusable scratch bit stream, so that the next message is read from the right place.
#pragma once

#include "pibbbits.h"

#include <cstdint>
#include <memory>

class PiBsBodyDrain {
 public:
  static constexpr std::uint32_t pieceLength = 0x4000;

  // Begins draining n bytes; false when no scratch buffer could be made (nothing to hand out).
  bool start(std::uint32_t n);
  bool active() const { return remaining_ != 0; }
  // The scratch bit stream for the next piece, data length 0.
  PiBbBitStreamList* next();
  // After a receive into the scratch: true while body bytes remain. A piece that brought
  // nothing, or a transport failure, ends the drain.
  bool afterReceive(bool failed);
  void stop() { remaining_ = 0; }

 private:
  std::uint32_t remaining_ = 0;
  std::unique_ptr<PiBbBitStream> scratch_;  // owns the piece buffer
  PiBbBitStream view_;                      // borrows as much of it as the next piece needs
  PiBbBitStreamList list_;
};
