// Work orders: the lists of an exchange, their completion state and the correlation ID stamp.
#include "picoworkorder.h"

#include "picoheaderds.h"
#include "picosync.h"

namespace {
// First datastream of the list that is not complete; null at the end, at a null entry or
// without a list.
PiBbDataStream* firstIncomplete(PiCoDataStreamList* list) {
  if (list == nullptr) return nullptr;
  for (PiBbDataStream* ds : *list) {
    if (ds == nullptr) return nullptr;
    if (ds->isComplete() == 0) return ds;
  }
  return nullptr;
}

void stampList(PiCoDataStreamList* list, std::uint32_t id) {
  if (list == nullptr) return;
  for (PiBbDataStream* ds : *list) {
    if (ds == nullptr) return;
    ds->setCorrelationID(id);
  }
}
}  // namespace

PiCoSystemWorkOrderImpl::PiCoSystemWorkOrderImpl() = default;
PiCoSystemWorkOrderImpl::~PiCoSystemWorkOrderImpl() = default;

PiBbDataStream* PiCoSystemWorkOrderImpl::getData(const PiBbBitStream&) const { return firstIncomplete(receiveList); }

PiCoDataStreamList* PiCoSystemWorkOrderImpl::getData() const {
  return firstIncomplete(sendList) != nullptr ? sendList : nullptr;
}

std::uint32_t PiCoSystemWorkOrderImpl::isSendDone() {
  if (orderError != 0) return 1;
  return firstIncomplete(sendList) == nullptr ? 1 : 0;
}

std::uint32_t PiCoSystemWorkOrderImpl::isReceiveDone() {
  if (orderError != 0) return 1;
  return firstIncomplete(receiveList) == nullptr ? 1 : 0;
}

std::uint32_t PiCoSystemWorkOrderImpl::isDone() { return isSendDone() && isReceiveDone() ? 1 : 0; }

PiCoSystemWorkOrder::PiCoSystemWorkOrder() : impl_(std::make_unique<PiCoSystemWorkOrderImpl>()) {}
PiCoSystemWorkOrder::~PiCoSystemWorkOrder() = default;

PiBbDataStream* PiCoSystemWorkOrder::getData(const PiBbBitStream& header) const { return impl_->getData(header); }
PiCoDataStreamList* PiCoSystemWorkOrder::getData() const { return impl_->getData(); }
std::uint32_t PiCoSystemWorkOrder::isSendDone() { return impl_->isSendDone(); }
std::uint32_t PiCoSystemWorkOrder::isReceiveDone() { return impl_->isReceiveDone(); }
std::uint32_t PiCoSystemWorkOrder::isDone() { return impl_->isDone(); }

void PiCoSystemWorkOrder::setCorrelationID(std::uint32_t id) {
  impl_->correlationID = id;
  stampList(impl_->sendList, id);
  stampList(impl_->receiveList, id);
}
std::uint32_t PiCoSystemWorkOrder::getCorrelationID() const { return impl_->correlationID; }
const std::uint32_t* PiCoSystemWorkOrder::getCorrelationIDPtr() const { return &impl_->correlationID; }
void PiCoSystemWorkOrder::setError(unsigned error) { impl_->orderError = error; }
unsigned PiCoSystemWorkOrder::getError() const { return impl_->orderError; }
PiCoEventSem* PiCoSystemWorkOrder::swoSem() const { return impl_->orderSemaphore.get(); }

void PiCoSystemWorkOrder::createSem() {
  if (impl_->orderSemaphore != nullptr) return;
  auto sem = std::make_unique<PiCoEventSem>();
  sem->create();
  impl_->orderSemaphore = std::move(sem);
}

PiCoDataStreamList* PiCoSystemWorkOrder::getSendList() const { return impl_->sendList; }
PiCoDataStreamList* PiCoSystemWorkOrder::getReceiveList() const { return impl_->receiveList; }
void PiCoSystemWorkOrder::setSendList(PiCoDataStreamList* list) { impl_->sendList = list; }
void PiCoSystemWorkOrder::setReceiveList(PiCoDataStreamList* list) { impl_->receiveList = list; }

PiCoSingleWorkOrder::PiCoSingleWorkOrder() { init(); }

PiCoSingleWorkOrder::PiCoSingleWorkOrder(PiBbDataStream* send, PiBbDataStream* receive) {
  init();
  setDataStreams(send, receive);
}

PiCoSingleWorkOrder::~PiCoSingleWorkOrder() {
  setSendList(nullptr);
  setReceiveList(nullptr);
}

void PiCoSingleWorkOrder::init() {
  setSendList(&ownSendList_);
  setReceiveList(&ownReceiveList_);
}

void PiCoSingleWorkOrder::setDataStreams(PiBbDataStream* send, PiBbDataStream* receive) {
  getSendList()->clear();
  getReceiveList()->clear();
  getSendList()->push_back(send);
  getReceiveList()->push_back(receive);
}

PiBbDataStream* PiCoSingleWorkOrder::getSendDataStream() {
  PiCoDataStreamList* list = getSendList();
  return list == nullptr || list->empty() ? nullptr : list->front();
}

PiBbDataStream* PiCoSingleWorkOrder::getReceiveDataStream() {
  PiCoDataStreamList* list = getReceiveList();
  return list == nullptr || list->empty() ? nullptr : list->front();
}

void PiCoSingleWorkOrder::getDataStreams(PiBbDataStream*& send, PiBbDataStream*& receive) {
  send = getSendDataStream();
  receive = getReceiveDataStream();
}

void PiCoMultipleWorkOrder::setDataLists(PiCoDataStreamList* send, PiCoDataStreamList* receive) {
  setSendList(send);
  setReceiveList(receive);
}

void PiCoMultipleWorkOrder::getDataLists(PiCoDataStreamList*& send, PiCoDataStreamList*& receive) {
  send = getSendList();
  receive = getReceiveList();
}

PiBbWorkOrderAlternate::PiBbWorkOrderAlternate(PiBbDataStream* send, PiBbDataStream* receive, PiBbDataStream* alternate,
                                               unsigned short functionID)
    : PiCoSingleWorkOrder(send, receive), alternateStream_(alternate), alternateFunctionID_(functionID) {}

PiBbDataStream* PiBbWorkOrderAlternate::checkAlternateDS(unsigned short functionID) {
  if (alternateFunctionID_ == 0 || functionID != alternateFunctionID_) return nullptr;
  alternateFunctionID_ = 0;
  return alternateStream_;
}

PiBbDataStream* PiBbWorkOrderAlternate::getData(const PiBbBitStream& header) const {
  // Switching the receive datastream is part of answering which datastream receives, so the
  // const interface changes the order's own receive list here.
  auto* self = const_cast<PiBbWorkOrderAlternate*>(this);
  PiCoHeaderDataStream parsed;
  if (parsed.parse(header) != 0) {
    if (PiBbDataStream* alternate = self->checkAlternateDS(parsed.getFunctionID())) {
      PiCoDataStreamList* list = getReceiveList();
      PiBbDataStream* previous = list->empty() ? nullptr : list->front();
      list->clear();
      list->push_back(alternate);
      self->alternateStream_ = previous;
    }
  }
  return PiCoSingleWorkOrder::getData(header);
}

PiCoDataStreamList* PiBbWorkOrderAlternate::getData() const { return PiCoSingleWorkOrder::getData(); }
