// Work orders: one request/reply exchange handed to a system work queue. An order holds
// pointers to the datastreams it sends and receives into; it never owns them.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "pibbds.h"

class PiCoEventSem;
class PiCoSystemWorkQueueImpl;

using PiCoDataStreamList = std::list<PiBbDataStream*>;

class PiCoSystemWorkOrderImpl {
 public:
  PiCoSystemWorkOrderImpl();
  virtual ~PiCoSystemWorkOrderImpl();
  PiCoSystemWorkOrderImpl(const PiCoSystemWorkOrderImpl&) = delete;
  PiCoSystemWorkOrderImpl& operator=(const PiCoSystemWorkOrderImpl&) = delete;

  virtual PiBbDataStream* getData(const PiBbBitStream& header) const;
  virtual PiCoDataStreamList* getData() const;
  virtual std::uint32_t isSendDone();
  virtual std::uint32_t isReceiveDone();
  virtual std::uint32_t isDone();

  std::uint32_t correlationID = 0;
  std::uint32_t orderError = 0;
  std::unique_ptr<PiCoEventSem> orderSemaphore;  // mode-1 orders only; closed with the order
  PiCoDataStreamList* sendList = nullptr;
  PiCoDataStreamList* receiveList = nullptr;
};

class PiCoSystemWorkOrder {
 public:
  PiCoSystemWorkOrder();
  virtual ~PiCoSystemWorkOrder();
  PiCoSystemWorkOrder(const PiCoSystemWorkOrder&) = delete;
  PiCoSystemWorkOrder& operator=(const PiCoSystemWorkOrder&) = delete;

  virtual PiBbDataStream* getData(const PiBbBitStream& header) const;
  virtual PiCoDataStreamList* getData() const;
  virtual std::uint32_t isSendDone();
  virtual std::uint32_t isReceiveDone();
  virtual std::uint32_t isDone();

  // Stores the ID and stamps it into every send and then every receive datastream.
  void setCorrelationID(std::uint32_t id);
  std::uint32_t getCorrelationID() const;
  const std::uint32_t* getCorrelationIDPtr() const;
  void setError(unsigned error);
  unsigned getError() const;
  PiCoEventSem* swoSem() const;
  void createSem();

  bool operator==(const PiCoSystemWorkOrder& other) const { return impl_ == other.impl_; }
  bool operator!=(const PiCoSystemWorkOrder& other) const { return impl_ != other.impl_; }

 protected:
  PiCoDataStreamList* getSendList() const;
  PiCoDataStreamList* getReceiveList() const;
  void setSendList(PiCoDataStreamList* list);
  void setReceiveList(PiCoDataStreamList* list);

 private:
  std::unique_ptr<PiCoSystemWorkOrderImpl> impl_;
};

// An order over one request and one reply; it holds its own two lists.
// A null reply means the request asks for no answer.
class PiCoSingleWorkOrder : public PiCoSystemWorkOrder {
 public:
  PiCoSingleWorkOrder();
  PiCoSingleWorkOrder(PiBbDataStream* send, PiBbDataStream* receive);
  ~PiCoSingleWorkOrder() override;

  virtual void setDataStreams(PiBbDataStream* send, PiBbDataStream* receive);
  virtual PiBbDataStream* getSendDataStream();
  virtual PiBbDataStream* getReceiveDataStream();
  virtual void getDataStreams(PiBbDataStream*& send, PiBbDataStream*& receive);

 protected:
  void init();

 private:
  PiCoDataStreamList ownSendList_;
  PiCoDataStreamList ownReceiveList_;
};

// An order over the caller's lists, which the caller keeps and frees.
class PiCoMultipleWorkOrder : public PiCoSystemWorkOrder {
 public:
  PiCoMultipleWorkOrder() = default;
  ~PiCoMultipleWorkOrder() override = default;

  virtual void setDataLists(PiCoDataStreamList* send, PiCoDataStreamList* receive);
  virtual void getDataLists(PiCoDataStreamList*& send, PiCoDataStreamList*& receive);

  bool operator==(const PiCoMultipleWorkOrder& other) const { return this == &other; }
  bool operator!=(const PiCoMultipleWorkOrder& other) const { return this != &other; }
};

// A single order whose reply may come as a different reply kind: when the first reply header
// carries alternateFunctionID, the alternate datastream receives it instead (once).
class PiBbWorkOrderAlternate : public PiCoSingleWorkOrder {
 public:
  PiBbWorkOrderAlternate(PiBbDataStream* send, PiBbDataStream* receive, PiBbDataStream* alternate,
                         unsigned short functionID);
  ~PiBbWorkOrderAlternate() override = default;

  PiBbDataStream* getData(const PiBbBitStream& header) const override;
  PiCoDataStreamList* getData() const override;
  virtual PiBbDataStream* checkAlternateDS(unsigned short functionID);

 private:
  PiBbDataStream* alternateStream_;
  std::uint16_t alternateFunctionID_;
};
