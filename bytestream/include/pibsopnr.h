// The open reply: the host's file handle and identity, and the file's attributes, filled into
// the caller's PiBsAttr.
#pragma once

#include "pibsrply.h"

#include <cstdint>

class PiBsAttr;

// Fills the caller's attributes from the open reply.
class PiBsFileOpenReply : public PiBsReply {
 public:
  PiBsAttr& attr;
  std::uint32_t fileHandle = 0;  // the four bytes as received, not byte-swapped
  unsigned char fileId[8] = {};  // as received
  std::uint16_t dataCCSID = 0;
  std::uint32_t action = 0;  // BSOpenAction

  explicit PiBsFileOpenReply(PiBsAttr& attributes);
  ~PiBsFileOpenReply() override;

 protected:
  void parse(PiBbBitStreamList& received) override;
};
