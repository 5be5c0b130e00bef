// The read reply: file data received straight into the caller's bit streams.
#pragma once

#include "pibsrply.h"

#include <cstdint>
#include <memory>

// Read reply: the 10-byte template gets a buffer of its own, the file data are received
// straight into the caller's bit streams. A message boundary inside a caller's buffer cuts
// it into parts that borrow its pieces; after every message each caller bit stream's data
// length is the number of bytes received into it so far.
class PiBsReadFileReply : public PiBbDataStream {
 public:
  std::uint32_t bytesReceived = 0;
  std::uint16_t dataCCSID = 0xFFFF;
  std::uint16_t rc = 0;

  PiBsReadFileReply();
  ~PiBsReadFileReply() override;  // never deletes a caller's bit stream

  std::uint32_t isComplete() override;
  PiBbBitStreamList* getReceiveBitStreams(const PiBbBitStream& header) override;
  PiBbBitStreamList* getSendBitStreams() override;  // null
  virtual std::uint16_t getRC();
  virtual void setRC(std::uint16_t code);

  // The caller's bit streams, in file order, with data length 0 and buffers that hold at
  // least the length asked for. The list and its bit streams stay the caller's.
  void setListOfDataAddresses(PiBbBitStreamList* list);

 private:
  struct State;
  std::unique_ptr<State> st_;
};
