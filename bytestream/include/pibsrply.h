// Reply classes of the host file server: the return codes and reply IDs, the reply base with
// its receive and parse steps, and the replies derived from it that keep no caller's storage.
// The open reply (pibsopnr.h) and the read reply (pibsrdrp.h) have headers of their own; this
// header brings them in too, so that one include serves every reply.
#pragma once

#include "pibbds.h"

#include <cstdint>
#include <deque>
#include <memory>

// Return codes the replies set, besides 0 and the host's codes 1 to 34.
enum BSReplyCode : std::uint16_t {
  BSReplyNoData = 22,           // a read ended without a single data byte
  BSReplyNoMemory = 0x8007,     // no buffer for a message body, or a body the reply cannot keep
  BSReplyCommFailure = 0x8009,  // the transport set the error word
  BSReplyMalformed = 0x800A     // wrong reply ID, host code above 34, or a body too short or too long
};

// Reply IDs.
enum BSReplyID : std::uint16_t {
  BSReplyGeneric = 0x8001,
  BSReplyOpen = 0x8002,
  BSReplyRead = 0x8003,
  BSReplyClose = 0x8004,
  BSReplyList = 0x8005,
  BSReplyWDHandle = 0x8006,
  BSReplyQuerySpace = 0x8007,
  BSReplyExsat = 0x8009,
  BSReplyLock = 0x800A,
  BSReplyWrite = 0x800B,
  BSReplyIOCTL = 0x8015
};

class PiBsBodyDrain;

// Base of every reply that keeps its message body in a buffer of its own. A generic reply
// (0x8001) sets rc from its code; any other reply ID goes to the class's parse.
class PiBsReply : public PiBbDataStream {
 public:
  std::uint16_t rc = 0;

  PiBsReply();
  ~PiBsReply() override;

  std::uint32_t isComplete() override;
  PiBbBitStreamList* getReceiveBitStreams(const PiBbBitStream& header) override;
  PiBbBitStreamList* getSendBitStreams() override;  // null: a reply sends nothing
  virtual std::uint16_t getRC();
  virtual void setRC(std::uint16_t code);

 protected:
  // Parses one message whose reply ID is not 0x8001. The body is the first bit stream of
  // received (its data length is the bytes received); a parser may take it off the list,
  // whatever stays there is deleted afterwards. A parser sets complete to 1.
  virtual void parse(PiBbBitStreamList& received) = 0;

  // True when body holds at least n bytes; otherwise rc := 0x800A and false.
  bool requireBody(const PiBbBitStream& body, std::uint32_t n);

  // The first step of every parser: the message is consumed (complete := 1), and its body
  // is returned when the message carries replyID and at least n body bytes; otherwise
  // rc := 0x800A and null (the body stays in received).
  PiBbBitStream* acceptBody(PiBbBitStreamList& received, std::uint16_t replyID, std::uint32_t n);

  std::uint32_t complete = 0;
  std::uint32_t moreFollows = 0;

 private:
  void dropReceived();

  PiBbBitStreamList receivedList_;
  std::unique_ptr<PiBsBodyDrain> drain_;
};

// Accepts only the generic reply.
class PiBsRCReply : public PiBsReply {
 public:
  PiBsRCReply();
  ~PiBsRCReply() override;

 protected:
  void parse(PiBbBitStreamList& received) override;
};

class PiBsCloseFileReply : public PiBsReply {
 public:
  std::uint32_t versionStamp = 0;
  PiBsCloseFileReply();
  ~PiBsCloseFileReply() override;

 protected:
  void parse(PiBbBitStreamList& received) override;
};

class PiBsLockReply : public PiBsReply {
 public:
  std::uint32_t fileSize = 0xFFFFFFFF;
  PiBsLockReply();
  ~PiBsLockReply() override;

 protected:
  void parse(PiBbBitStreamList& received) override;
};

class PiBsWriteReply : public PiBsReply {
 public:
  std::uint32_t replyValue = 0;
  PiBsWriteReply();
  ~PiBsWriteReply() override;

 protected:
  void parse(PiBbBitStreamList& received) override;
};

class PiBsQuerySpaceReply : public PiBsReply {
 public:
  std::uint32_t unitSize = 0;
  std::uint32_t totalUnits = 0;
  std::uint32_t freeUnits = 0;
  PiBsQuerySpaceReply();
  ~PiBsQuerySpaceReply() override;

 protected:
  void parse(PiBbBitStreamList& received) override;
};

class PiBsWDHandleReply : public PiBsReply {
 public:
  std::uint32_t wdh = 0;
  PiBsWDHandleReply();
  ~PiBsWDHandleReply() override;

 protected:
  void parse(PiBbBitStreamList& received) override;
};

// Keeps the body of a control reply until getData copies it out.
class PiBsIOCTLReply : public PiBsReply {
 public:
  std::uint32_t dataSize = 0;

  PiBsIOCTLReply();
  ~PiBsIOCTLReply() override;

  // Copies the dataSize reply bytes to out and drops the kept body: 1. Refused (0, body
  // kept) when dataSize exceeds capacity or out is null while there is data. Without a
  // kept body nothing happens: 1.
  std::uint32_t getData(void* out, std::uint32_t capacity);

 protected:
  void parse(PiBbBitStreamList& received) override;

 private:
  std::unique_ptr<PiBbBitStream> body_;
};

// Hands each list entry (one per message) to the caller's list; the caller owns the bit
// streams from then on. The first two bytes of each entry are overwritten with the
// message's template length.
class PiBsListFileAttributesReply : public PiBsReply {
 public:
  explicit PiBsListFileAttributesReply(PiBbBitStreamList& out);
  ~PiBsListFileAttributesReply() override;

 protected:
  void parse(PiBbBitStreamList& received) override;

 private:
  PiBbBitStreamList& out_;
};

class PiBsExsatReply : public PiBsReply {
 public:
  std::uint16_t exchangeLevel = 0;
  std::uint32_t exchangeLimit = 0xFFFFFFFF;
  std::deque<std::uint16_t> ccsidList;

  PiBsExsatReply();
  ~PiBsExsatReply() override;

  // Removes and returns the first CCSID of the list; 0 when it is empty.
  std::uint16_t getNextCCSID();

 protected:
  void parse(PiBbBitStreamList& received) override;
};

#include "pibsopnr.h"
#include "pibsrdrp.h"
