// PiBsRequest: the base of every host file-server request (template first, items behind
// it, header prepended when the request is handed out). The name item's process-wide name
// converter is in pibsname.h, brought in here for every request's users.
#pragma once

#include "pibbds.h"
#include "pibsenum.h"
#include "pibsname.h"

#include <cstddef>
#include <cstdint>

// Result codes of makeSendable.
enum BSRequestCode : unsigned {
  BSRequestReady = 0,
  BSRequestFailed = 0x8007  // no memory, a name that did not convert, or a field that does not fit
};

class PiBsRequest : public PiBbDataStream {
 public:
  std::uint32_t replyIndicator = 0;  // t+0 of most requests; BSNoReply asks for no reply
  std::uint16_t ccsid = 0xFFFF;      // CCSID of the names in the items
  std::uint32_t wdh = 1;             // working-directory handle names resolve against; 1 = none

  PiBsRequest();
  ~PiBsRequest() override;  // deletes every bit stream of the send list

  std::uint32_t isComplete() override;                                            // the sent flag
  PiBbBitStreamList* getReceiveBitStreams(const PiBbBitStream& header) override;  // null
  // Header first, then template and data; the list is handed out once. Null with error
  // word 1 when the request is not sendable (makeSendable not called or failed) or the
  // header cannot be built.
  PiBbBitStreamList* getSendBitStreams() override;

  virtual void setWDH(std::uint32_t handle);
  virtual std::uint32_t getWDH();
  // Builds the template and items: 0, or 0x8007 when the request cannot be built (then
  // nothing is sent). Only the first call builds; later calls return the first result.
  virtual unsigned makeSendable();
  virtual void appendBitStream(PiBbBitStream* bs);   // the request owns it from now on
  virtual void prependBitStream(PiBbBitStream* bs);  // the request owns it from now on

  void setCCSID(std::uint16_t c) { ccsid = c; }

 protected:
  // The class's own build step, run once by makeSendable.
  virtual unsigned build() = 0;

  // Creates the template bit stream of n bytes, first in the send list; sets its and the
  // datastream's data length to n. Null when no bit stream or buffer could be made.
  unsigned char* makeTemplate(std::uint32_t n);
  // Puts the n body bytes at p (template and items) into a new template bit stream:
  // 0, or 0x8007 when no buffer could be made or the message length would not fit.
  unsigned putBody(const unsigned char* p, std::size_t n);

 private:
  std::uint32_t sent_ = 0;
  std::uint32_t built_ = 0;
  unsigned buildResult_ = 0;
  PiBbBitStreamList sendList_;
};
