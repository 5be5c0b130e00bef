// The system work queue: files work orders, sends their requests, reads reply headers, matches
// replies to orders by correlation ID and completes the orders.
#include "picosystemworkqueue.h"

#include <hvxbyteorder.h>
#include <memory>
#include <new>
#include <unordered_map>

#include "comminternal.h"
#include "picoconversation.h"
#include "picoheaderds.h"
#include "picosync.h"
#include "pisysecurity.h"

namespace {
constexpr std::uint32_t kUnit = 0x0006;
constexpr std::uint32_t idSendPass = traceId(TRACE_COMP_COMM, kUnit, 0x01);
constexpr std::uint32_t idDiscard = traceId(TRACE_COMP_COMM, kUnit, 0x02);
constexpr std::uint32_t idStart = traceId(TRACE_COMP_COMM, kUnit, 0x03);
constexpr std::uint32_t idStop = traceId(TRACE_COMP_COMM, kUnit, 0x04);
constexpr std::uint32_t idEnq = traceId(TRACE_COMP_COMM, kUnit, 0x05);
constexpr std::uint32_t idDeqAbort = traceId(TRACE_COMP_COMM, kUnit, 0x06);
constexpr std::uint32_t idDeqQuery = traceId(TRACE_COMP_COMM, kUnit, 0x07);
constexpr std::uint32_t idDeqWait = traceId(TRACE_COMP_COMM, kUnit, 0x08);
constexpr std::uint32_t idQuery = traceId(TRACE_COMP_COMM, kUnit, 0x09);
constexpr std::uint32_t idReplyStep = traceId(TRACE_COMP_COMM, kUnit, 0x0A);
// How long the receiver thread waits for the sender to finish before it looks again.
constexpr DWORD kSendWaitMilliseconds = 5;

using RC = PiCoSystemWorkQueue::RETURN_CODE;

RC mapConversationRC(int rc) {
  switch (rc) {
    case PICO_COMM_OK: return PiCoSystemWorkQueue::RC_OK;
    case PICO_COMM_RC2: return PiCoSystemWorkQueue::RC_CONVERSATION_2;
    case PICO_COMM_RC3: return PiCoSystemWorkQueue::RC_CONVERSATION_3;
    case PICO_COMM_RC4: return PiCoSystemWorkQueue::RC_CONVERSATION_4;
    default: return PiCoSystemWorkQueue::RC_CONVERSATION_FAILED;
  }
}
}  // namespace

class PiCoSystemWorkQueueImpl {
 public:
  explicit PiCoSystemWorkQueueImpl(std::uint32_t mode) : threadMode(mode) {
    outstandingOrders.reserve(64);
    completedOrders.reserve(64);
    headerBitStream.allocateBuffer(headerDataStream.getHeaderLength());
  }

  using Dictionary = std::unordered_map<std::uint32_t, PiCoSystemWorkOrder*>;

  std::list<PiCoSystemWorkOrder*> pendingList;
  Dictionary outstandingOrders;
  Dictionary completedOrders;
  std::unique_ptr<PiCoConversation> conversation;
  std::uint32_t started = 0;
  PiBbBitStream headerBitStream;
  PiCoHeaderDataStream headerDataStream;
  std::int32_t sendCount = 10;
  std::int32_t deqQueryTries = 10;
  std::int32_t deqAbortTries = 5;
  std::int32_t queryTries = 5;
  std::int32_t deqWaitTries = 10;
  std::list<PiBbResource*> resources;
  std::uint32_t correlationCounter = 0;
  std::uint32_t threadMode;
  std::atomic<std::uint32_t> stopRequested{0};
  std::unique_ptr<PiCoEventSem> queueEvent;
  std::unique_ptr<PiCoMutexSem> queueMutex;
  std::unique_ptr<PiCoThread> receiverThread;
  std::uint32_t fullDuplex = 0;

  PiCoMutexSem* lockIfThreaded() const { return threadMode == 1 ? queueMutex.get() : nullptr; }

  bool inPending(const PiCoSystemWorkOrder* order) const {
    for (auto* o : pendingList) {
      if (o == order) return true;
    }
    return false;
  }

  void removePending(const PiCoSystemWorkOrder* order) { pendingList.remove(const_cast<PiCoSystemWorkOrder*>(order)); }

  // Removes the entry under the order's ID when it is this order.
  static void removeFrom(Dictionary& dict, PiCoSystemWorkOrder& order) {
    auto it = dict.find(order.getCorrelationID());
    if (it != dict.end() && it->second == &order) dict.erase(it);
  }

  RC orderStatus(PiCoSystemWorkOrder& order) {
    PiCoMutexLock lock(lockIfThreaded());
    auto id = order.getCorrelationID();
    auto done = completedOrders.find(id);
    if (done != completedOrders.end() && done->second != nullptr) return PiCoSystemWorkQueue::RC_COMPLETED;
    auto out = outstandingOrders.find(id);
    if (out != outstandingOrders.end() && out->second != nullptr) return PiCoSystemWorkQueue::RC_IN_PROGRESS;
    if (inPending(&order)) return PiCoSystemWorkQueue::RC_IN_PROGRESS;
    return PiCoSystemWorkQueue::RC_UNKNOWN_ORDER;
  }

  void forgetAll() {
    pendingList.clear();
    outstandingOrders.clear();
    completedOrders.clear();
  }

  RC sendOrders();
  RC sendOrder(PiCoSystemWorkOrder& order);
  RC receiveReply();
  RC receiveBody(PiCoSystemWorkOrder& order, PiBbDataStream& reply, std::uint32_t bodyLength);
  int discard(std::uint32_t length);
  RC discardReply(std::uint32_t length);
  RC dropMessageRest(std::uint32_t length);
  static RC failReply(PiCoSystemWorkOrder& order, PiBbDataStream& reply, RC code);
  RC takeCompleted(PiCoSystemWorkOrder& order);
  void completeAllOrders(RC code);
  static void receiverLoop(void* parameter);
  void destroySync();
};

RC PiCoSystemWorkQueueImpl::sendOrder(PiCoSystemWorkOrder& order) {
  PiCoDataStreamList* list = order.getData();
  if (list == nullptr) return PiCoSystemWorkQueue::RC_OK;
  for (PiBbDataStream* ds : *list) {
    if (ds == nullptr) break;
    int rc = PICO_COMM_OK;
    // Each pass hands out the request's bit streams once; a request that answers no list
    // while still incomplete cannot be sent, and asking it again would never end.
    std::uint32_t passes = 0;
    while (ds->isComplete() == 0) {
      PiBbBitStreamList* streams = ds->getSendBitStreams();
      if (streams == nullptr || ++passes > 1024) {
        rc = PICO_COMM_FAILED;
        break;
      }
      rc = conversation->send(*streams);
      if (rc != PICO_COMM_OK) break;
    }
    if (rc == PICO_COMM_OK) rc = conversation->flush();
    if (rc != PICO_COMM_OK) {
      RC mapped = mapConversationRC(rc);
      if (mapped == PiCoSystemWorkQueue::RC_CONVERSATION_FAILED) mapped = PiCoSystemWorkQueue::RC_SEND_FAILED;
      ds->setError(static_cast<std::uint16_t>(mapped));
      order.setError(mapped);
      return mapped;
    }
  }
  return PiCoSystemWorkQueue::RC_OK;
}

RC PiCoSystemWorkQueueImpl::sendOrders() {
  TraceScope scope(idSendPass);
  PiCoMutexLock lock(lockIfThreaded());
  if (pendingList.empty()) return static_cast<RC>(scope.result(PiCoSystemWorkQueue::RC_OK));
  std::int32_t visited = 0;
  for (auto it = pendingList.begin(); it != pendingList.end() && visited < sendCount; ++it, ++visited) {
    PiCoSystemWorkOrder& order = **it;
    if (order.isSendDone() == 1) continue;
    RC rc = sendOrder(order);
    if (rc != PiCoSystemWorkQueue::RC_OK) {
      scope.error(1);
      return static_cast<RC>(scope.result(rc));
    }
  }
  for (auto it = pendingList.begin(); it != pendingList.end();) {
    PiCoSystemWorkOrder* order = *it;
    if (order->isSendDone() != 1) {
      ++it;
      continue;
    }
    it = pendingList.erase(it);
    if (order->isDone() == 1) {
      removeFrom(outstandingOrders, *order);
      completedOrders[order->getCorrelationID()] = order;
    }
  }
  return static_cast<RC>(scope.result(PiCoSystemWorkQueue::RC_OK));
}

int PiCoSystemWorkQueueImpl::discard(std::uint32_t length) {
  // Read and drop in bounded pieces: the header's length is the peer's claim, not a size to
  // allocate.
  PiBbBitStream scratch;
  if (length > 0 &&
      scratch.allocateBuffer(length < PiCoSystemWorkQueue::kDiscardChunk ? length
                                                                         : PiCoSystemWorkQueue::kDiscardChunk) == 0) {
    return PICO_COMM_FAILED;
  }
  unsigned char* base = scratch.getBufferAddress();
  while (length > 0) {
    std::uint32_t piece = length < PiCoSystemWorkQueue::kDiscardChunk ? length : PiCoSystemWorkQueue::kDiscardChunk;
    PiBbBitStream part;
    part.setBufferAddress(base, piece);
    PiBbBitStreamList list{&part};
    int rc = conversation->receive(list);
    if (rc != PICO_COMM_OK) return rc;
    if (part.getDataLength() != piece) return PICO_COMM_FAILED;
    length -= piece;
  }
  return PICO_COMM_OK;
}

RC PiCoSystemWorkQueueImpl::discardReply(std::uint32_t length) {
  TraceScope scope(idDiscard);
  scope.data(1, static_cast<std::int32_t>(length));
  int rc = discard(length);
  if (rc == PICO_COMM_OK) return static_cast<RC>(scope.result(PiCoSystemWorkQueue::RC_OK));
  scope.error(1);
  return static_cast<RC>(scope.result(mapConversationRC(rc)));
}

RC PiCoSystemWorkQueueImpl::dropMessageRest(std::uint32_t length) {
  // A failed discard leaves the byte stream at an unknown place: no order can be answered.
  RC dropped = discardReply(length);
  if (dropped != PiCoSystemWorkQueue::RC_OK) completeAllOrders(dropped);
  return dropped;
}

RC PiCoSystemWorkQueueImpl::failReply(PiCoSystemWorkOrder& order, PiBbDataStream& reply, RC code) {
  reply.setError(static_cast<std::uint16_t>(code));
  order.setError(code);
  return code;
}

RC PiCoSystemWorkQueueImpl::takeCompleted(PiCoSystemWorkOrder& order) {
  PiCoMutexLock lock(lockIfThreaded());
  RC status = orderStatus(order);
  if (status != PiCoSystemWorkQueue::RC_COMPLETED) return status;
  removeFrom(completedOrders, order);
  // An order that a failure completed is handed back with that failure, not as done.
  return static_cast<RC>(order.getError());
}

RC PiCoSystemWorkQueueImpl::receiveBody(PiCoSystemWorkOrder& order, PiBbDataStream& reply, std::uint32_t bodyLength) {
  std::uint32_t remaining = bodyLength;
  bool asked = false;
  while (reply.isComplete() == 0) {
    if (asked && remaining == 0) {
      // The body is consumed but the reply still asks for more of this message.
      return failReply(order, reply, PiCoSystemWorkQueue::RC_CONVERSATION_FAILED);
    }
    asked = true;
    PiBbBitStreamList* streams = reply.getReceiveBitStreams(headerBitStream);
    std::uint64_t room = 0;
    if (streams != nullptr) {
      for (PiBbBitStream* bs : *streams) {
        if (bs != nullptr) room += bs->getBufferLength();
      }
    }
    if (streams == nullptr || room > remaining) {
      // No place to receive into, or more room than the message holds: reading would run
      // into the next message. Drop what is left of this one instead.
      RC dropped = dropMessageRest(remaining);
      if (dropped != PiCoSystemWorkQueue::RC_OK) return dropped;
      return failReply(order, reply, PiCoSystemWorkQueue::RC_CONVERSATION_FAILED);
    }
    int rc = conversation->receive(*streams);
    std::uint32_t got = 0;
    for (PiBbBitStream* bs : *streams) {
      if (bs != nullptr) got += bs->getDataLength();
    }
    remaining -= got < remaining ? got : remaining;
    if (rc != PICO_COMM_OK) return failReply(order, reply, mapConversationRC(rc));
  }
  // What the reply left of its body is dropped, so the next header is read from its start.
  if (remaining > 0) return dropMessageRest(remaining);
  return PiCoSystemWorkQueue::RC_OK;
}

RC PiCoSystemWorkQueueImpl::receiveReply() {
  TraceScope scope(idReplyStep);
  int peeked = conversation->peek(headerBitStream);
  if (peeked == PICO_COMM_NOTHING_RECEIVED) {
    Sleep(200);
    return static_cast<RC>(scope.result(PiCoSystemWorkQueue::RC_OK));
  }
  if (peeked == PICO_COMM_OK && headerBitStream.getDataLength() != headerDataStream.getHeaderLength()) {
    peeked = PICO_COMM_FAILED;
  }
  if (peeked != PICO_COMM_OK) {
    RC mapped = mapConversationRC(peeked);
    scope.error(1);
    completeAllOrders(mapped);
    return static_cast<RC>(scope.result(mapped));
  }

  PiCoMutexLock lock(lockIfThreaded());
  std::uint32_t total = hvx::byteorder::getBe32(headerBitStream.getBufferAddress());
  if (total < headerDataStream.getHeaderLength() || headerDataStream.parse(headerBitStream) == 0) {
    // A message shorter than its own header: the byte stream cannot be followed any further.
    scope.error(2);
    completeAllOrders(PiCoSystemWorkQueue::RC_CONVERSATION_FAILED);
    return static_cast<RC>(scope.result(PiCoSystemWorkQueue::RC_CONVERSATION_FAILED));
  }
  std::uint32_t id = headerDataStream.getCorrelationID();
  std::uint32_t bodyLength = total - headerDataStream.getHeaderLength();
  scope.data(1, static_cast<std::int32_t>(id));

  auto found = outstandingOrders.find(id);
  if (found == outstandingOrders.end() || found->second == nullptr) {
    return static_cast<RC>(scope.result(dropMessageRest(bodyLength)));
  }
  PiCoSystemWorkOrder& order = *found->second;
  RC result = PiCoSystemWorkQueue::RC_OK;
  PiBbDataStream* reply = order.getData(headerBitStream);
  if (reply == nullptr) {
    RC dropped = dropMessageRest(bodyLength);
    if (dropped != PiCoSystemWorkQueue::RC_OK) return static_cast<RC>(scope.result(dropped));
    order.setError(PiCoSystemWorkQueue::RC_CONVERSATION_FAILED);
    result = PiCoSystemWorkQueue::RC_CONVERSATION_FAILED;
  } else {
    result = receiveBody(order, *reply, bodyLength);
  }

  // completeAllOrders may already have moved the order; only finish it while still outstanding.
  auto again = outstandingOrders.find(id);
  if (again != outstandingOrders.end() && again->second == &order) {
    if (order.isReceiveDone() == 1) {
      outstandingOrders.erase(again);
      if (threadMode == 1 && order.swoSem() != nullptr) order.swoSem()->post();
    }
    if (order.isDone() == 1) {
      removePending(&order);
      completedOrders[id] = &order;
    }
  }
  return static_cast<RC>(scope.result(result));
}

void PiCoSystemWorkQueueImpl::completeAllOrders(RC code) {
  PiCoMutexLock lock(lockIfThreaded());
  for (auto* order : pendingList) {
    // A request that was never sent gets no answer either; one that was sent and awaits no
    // reply is done.
    if (order->isSendDone() == 0) order->setError(code);
    completedOrders[order->getCorrelationID()] = order;
  }
  pendingList.clear();
  for (auto& entry : outstandingOrders) {
    PiCoSystemWorkOrder* order = entry.second;
    if (order == nullptr) continue;
    completedOrders[entry.first] = order;
    order->setError(code);
    if (threadMode == 1 && order->swoSem() != nullptr) order->swoSem()->post();
  }
  outstandingOrders.clear();
}

void PiCoSystemWorkQueueImpl::receiverLoop(void* parameter) {
  auto* self = static_cast<PiCoSystemWorkQueueImpl*>(parameter);
  for (;;) {
    std::size_t outstanding = 0;
    {
      PiCoMutexLock lock(self->queueMutex.get());
      outstanding = self->outstandingOrders.size();
    }
    if (outstanding == 0 && self->stopRequested.load() == 0) self->queueEvent->wait();
    if (self->stopRequested.load() != 0) return;
    bool sending = false;
    {
      PiCoMutexLock lock(self->queueMutex.get());
      outstanding = self->outstandingOrders.size();
      sending = !self->pendingList.empty();
    }
    if (outstanding == 0) continue;
    if (sending) {
      // The conversation is half duplex: a receive now would pass the turn to the host before
      // the request went out, and the send would then fail. Receive once every request is sent.
      Sleep(kSendWaitMilliseconds);
      continue;
    }
    self->receiveReply();
  }
}

void PiCoSystemWorkQueueImpl::destroySync() {
  // The thread first: it uses the event and the mutex until it ends. Each object closes its
  // platform handle when it goes.
  receiverThread.reset();
  queueEvent.reset();
  queueMutex.reset();
}

PiCoSystemWorkQueue::PiCoSystemWorkQueue(std::uint32_t threadMode)
    : impl_(std::make_unique<PiCoSystemWorkQueueImpl>(threadMode)) {}

PiCoSystemWorkQueue::~PiCoSystemWorkQueue() {
  stop();
  destroyConversation();
}

RC PiCoSystemWorkQueue::start(const PiNlString& system, const PiSySecurity& security) {
  TraceScope scope(idStart);
  if (impl_->started == 1) return static_cast<RC>(scope.result(RC_ALREADY_STARTED));
  if (security.isVerified() == 0) return static_cast<RC>(scope.result(RC_NOT_VERIFIED));
  if (impl_->conversation == nullptr) {
    impl_->conversation = hvxcomm::makeOrNull<PiCoConversation>();
    if (impl_->conversation == nullptr) return static_cast<RC>(scope.result(RC_NO_CONVERSATION));
  }
  impl_->conversation->setThreaded(impl_->threadMode);
  impl_->conversation->setFullDuplex(impl_->fullDuplex);
  int rc = impl_->conversation->connect(system, security);
  if (rc != PICO_COMM_OK) {
    destroyConversation();
    return static_cast<RC>(scope.result(mapConversationRC(rc)));
  }
  return static_cast<RC>(scope.result(startConnected(impl_->conversation.get())));
}

RC PiCoSystemWorkQueue::startConnected(PiCoConversation* conversation) {
  if (impl_->started == 1) return RC_ALREADY_STARTED;
  setpConversation(conversation);
  if (impl_->conversation == nullptr) return RC_NO_CONVERSATION;
  if (impl_->threadMode == 1) {
    impl_->stopRequested.store(0);
    bool ok = true;
    impl_->queueEvent = std::make_unique<PiCoEventSem>();
    ok = impl_->queueEvent->create();
    if (ok) {
      impl_->queueMutex = std::make_unique<PiCoMutexSem>();
      ok = impl_->queueMutex->create();
    }
    if (ok) {
      impl_->receiverThread = std::make_unique<PiCoThread>();
      ok = impl_->receiverThread->start(&PiCoSystemWorkQueueImpl::receiverLoop, impl_.get());
    }
    if (!ok) {
      impl_->destroySync();
      destroyConversation();
      return RC_NOT_STARTED;
    }
  }
  impl_->started = 1;
  return RC_OK;
}

RC PiCoSystemWorkQueue::stop() {
  TraceScope scope(idStop);
  RC result = RC_NOT_STARTED;
  if (impl_->started == 1) {
    if (impl_->threadMode == 1) {
      impl_->stopRequested.store(1);
      // End a receive in progress first, so the receiver thread can see the flag; then wait.
      if (impl_->conversation != nullptr) impl_->conversation->interruptReceive();
      if (impl_->queueEvent != nullptr) impl_->queueEvent->post();
      if (impl_->receiverThread != nullptr) impl_->receiverThread->wait();
      if (impl_->conversation != nullptr) impl_->conversation->disconnect();
      impl_->destroySync();
    } else if (impl_->conversation != nullptr) {
      impl_->conversation->disconnect();
    }
    destroyConversation();
    impl_->started = 0;
    result = RC_OK;
  }
  impl_->forgetAll();
  return static_cast<RC>(scope.result(result));
}

RC PiCoSystemWorkQueue::enq(PiCoSystemWorkOrder& order) {
  TraceScope scope(idEnq);
  scope.data(1, static_cast<std::int32_t>(order.getCorrelationID()));
  if (impl_->started == 0) return static_cast<RC>(scope.result(RC_NOT_STARTED));
  {
    PiCoMutexLock lock(impl_->lockIfThreaded());
    auto id = order.getCorrelationID();
    std::uint32_t sendDone = order.isSendDone();
    std::uint32_t receiveDone = order.isReceiveDone();
    if (sendDone == 0) impl_->pendingList.push_back(&order);
    if (receiveDone == 0) {
      if (impl_->threadMode == 1) order.createSem();
      impl_->outstandingOrders[id] = &order;
    }
    if (sendDone == 1 && receiveDone == 1) impl_->completedOrders[id] = &order;
  }
  if (impl_->threadMode == 1 && impl_->queueEvent != nullptr) impl_->queueEvent->post();
  return static_cast<RC>(scope.result(impl_->sendOrders()));
}

RC PiCoSystemWorkQueue::deqWait(PiCoSystemWorkOrder& order) {
  TraceScope scope(idDeqWait);
  if (impl_->started == 0) return static_cast<RC>(scope.result(RC_NOT_STARTED));
  for (;;) {
    bool unsent = false;
    {
      // The status and the clearing of the order's error go together: a receiver thread that
      // completes the order with a failure in between would otherwise see its code erased.
      PiCoMutexLock lock(impl_->lockIfThreaded());
      if (impl_->orderStatus(order) != RC_IN_PROGRESS) break;
      order.setError(0);
      unsent = impl_->inPending(&order) && order.isSendDone() == 0;
    }
    RC step = RC_OK;
    if (unsent) {
      // Nobody answers a request that was never sent: send it first.
      step = impl_->sendOrders();
    } else if (impl_->threadMode == 0) {
      step = impl_->receiveReply();
    } else {
      impl_->queueEvent->post();
      bool wait = false;
      {
        PiCoMutexLock lock(impl_->queueMutex.get());
        wait = order.isReceiveDone() == 0;
      }
      if (wait && order.swoSem() != nullptr) order.swoSem()->wait();
      step = static_cast<RC>(order.getError());
    }
    if (step != RC_OK) return static_cast<RC>(scope.result(step));
  }
  RC status = impl_->takeCompleted(order);
  return static_cast<RC>(scope.result(status == RC_IN_PROGRESS ? RC_UNKNOWN_ORDER : status));
}

RC PiCoSystemWorkQueue::deqQuery(PiCoSystemWorkOrder& order) {
  TraceScope scope(idDeqQuery);
  if (impl_->started == 0) return static_cast<RC>(scope.result(RC_NOT_STARTED));
  return static_cast<RC>(scope.result(impl_->takeCompleted(order)));
}

RC PiCoSystemWorkQueue::deqAbort(PiCoSystemWorkOrder& order) {
  TraceScope scope(idDeqAbort);
  if (impl_->started == 0) return static_cast<RC>(scope.result(RC_NOT_STARTED));
  if (impl_->orderStatus(order) == RC_UNKNOWN_ORDER) return static_cast<RC>(scope.result(RC_UNKNOWN_ORDER));
  PiCoMutexLock lock(impl_->lockIfThreaded());
  impl_->removePending(&order);
  PiCoSystemWorkQueueImpl::removeFrom(impl_->outstandingOrders, order);
  PiCoSystemWorkQueueImpl::removeFrom(impl_->completedOrders, order);
  return static_cast<RC>(scope.result(RC_OK));
}

RC PiCoSystemWorkQueue::query(PiCoSystemWorkOrder& order) {
  TraceScope scope(idQuery);
  if (impl_->started == 0) return static_cast<RC>(scope.result(RC_NOT_STARTED));
  return static_cast<RC>(scope.result(impl_->orderStatus(order)));
}

std::uint32_t PiCoSystemWorkQueue::getCorrelationID() { return ++impl_->correlationCounter; }
std::uint32_t PiCoSystemWorkQueue::isStarted() const { return impl_->started; }
std::uint32_t PiCoSystemWorkQueue::isThreadQueue() const { return impl_->threadMode; }

std::uint32_t PiCoSystemWorkQueue::isFullDuplex() const {
  if (impl_->started == 0 || impl_->conversation == nullptr) return 0;
  return impl_->conversation->isFullDuplex();
}

std::list<PiBbResource*>& PiCoSystemWorkQueue::resourceList() { return impl_->resources; }
PiCoConversation* PiCoSystemWorkQueue::conversation() const { return impl_->conversation.get(); }
std::uint32_t PiCoSystemWorkQueue::attached() const { return impl_->started; }
void PiCoSystemWorkQueue::attached(std::uint32_t started) { impl_->started = started ? 1 : 0; }

void PiCoSystemWorkQueue::setpConversation(PiCoConversation* conversation) {
  if (impl_->conversation.get() != conversation) impl_->conversation.reset(conversation);
}

void PiCoSystemWorkQueue::destroyConversation() { impl_->conversation.reset(); }

void PiCoSystemWorkQueue::setdeqw_try(int tries) { impl_->deqWaitTries = tries; }
