// The system work queue: one per host connection. It owns the conversation to the host, sends
// the requests of work orders and matches the replies to the orders by correlation ID.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "picoworkorder.h"

class PiNlString;
class PiSySecurity;
class PiCoConversation;
class PiCoSystemWorkQueueImpl;
class PiBbResource;

class PiCoSystemWorkQueue {
 public:
  enum RETURN_CODE : unsigned {
    RC_OK = 0,
    RC_NOT_STARTED = 1,
    RC_ALREADY_STARTED = 2,
    RC_UNKNOWN_ORDER = 3,
    RC_COMPLETED = 4,
    RC_IN_PROGRESS = 5,
    RC_SEND_FAILED = 6,
    RC_NOT_VERIFIED = 8,
    RC_NO_CONVERSATION = 9,
    RC_CONVERSATION_2 = 10,
    RC_CONVERSATION_3 = 11,
    RC_CONVERSATION_4 = 12,
    RC_CONVERSATION_FAILED = 14,
  };

  // 0: all sending and receiving on the caller's thread; 1: a receiver thread of the queue.
  explicit PiCoSystemWorkQueue(std::uint32_t threadMode = 0);
  virtual ~PiCoSystemWorkQueue();
  PiCoSystemWorkQueue(const PiCoSystemWorkQueue&) = delete;
  PiCoSystemWorkQueue& operator=(const PiCoSystemWorkQueue&) = delete;

  RETURN_CODE start(const PiNlString& system, const PiSySecurity& security);
  RETURN_CODE stop();
  RETURN_CODE enq(PiCoSystemWorkOrder& order);
  RETURN_CODE deqWait(PiCoSystemWorkOrder& order);
  RETURN_CODE deqQuery(PiCoSystemWorkOrder& order);
  RETURN_CODE deqAbort(PiCoSystemWorkOrder& order);
  RETURN_CODE query(PiCoSystemWorkOrder& order);

  std::uint32_t getCorrelationID();
  std::uint32_t isStarted() const;
  std::uint32_t isThreadQueue() const;
  std::uint32_t isFullDuplex() const;
  std::list<PiBbResource*>& resourceList();

  bool operator==(const PiCoSystemWorkQueue& other) const { return impl_ == other.impl_; }
  bool operator!=(const PiCoSystemWorkQueue& other) const { return impl_ != other.impl_; }

  // Unwanted reply bodies are read and dropped in pieces of at most this size.
  static constexpr std::uint32_t kDiscardChunk = 4096;

 protected:
  PiCoConversation* conversation() const;
  std::uint32_t attached() const;
  void attached(std::uint32_t started);
  // Hands the queue a conversation; the queue owns it from here and deletes it.
  void setpConversation(PiCoConversation* conversation);
  void destroyConversation();
  void setdeqw_try(int tries);
  // Starts the queue on a conversation that is already connected (a subclass's own transport);
  // the queue owns it from here, except on 2 (already started), when the caller keeps it.
  // The same results as start after its connect.
  RETURN_CODE startConnected(PiCoConversation* conversation);

 private:
  std::unique_ptr<PiCoSystemWorkQueueImpl> impl_;
};
