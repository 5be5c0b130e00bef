// PiAbQueue: handle class over the queue operations of the back end.
#include "piabqueue.h"

#include "opeimpl.h"

class PiAbQueueImpl : public ope::HandleImpl<_opeIdUnion> {
 public:
  using HandleImpl::HandleImpl;
  _opeIdUnion owner{};
};

PiAbQueue::PiAbQueue(PiAbProcess* process, const std::string& name) : impl_(new PiAbQueueImpl(process, name)) {}
PiAbQueue::PiAbQueue(const PiAbQueue& other) : impl_(new PiAbQueueImpl(*other.impl_)) {}
PiAbQueue& PiAbQueue::operator=(const PiAbQueue& other) {
  if (this != &other) *impl_ = *other.impl_;
  return *this;
}
PiAbQueue::~PiAbQueue() { delete impl_; }

const std::string& PiAbQueue::name() const { return impl_->name; }
_opeIdUnion& PiAbQueue::owner() const { return impl_->owner; }
PiAbProcess* PiAbQueue::process() const { return impl_->process; }
_opeIdUnion& PiAbQueue::queue() const { return impl_->record; }

_opeRet PiAbQueue::create() {
  return opeQueueCreate(impl_->home(), impl_->name.c_str(), &impl_->record, &impl_->owner);
}

_opeRet PiAbQueue::destroy() {
  _opeRet rc = opeQueueDestroy(impl_->home(), impl_->name.c_str(), &impl_->record);
  if (rc.ok()) {
    impl_->record = _opeIdUnion{};
    impl_->owner = _opeIdUnion{};
  }
  return rc;
}

_opeRet PiAbQueue::open() { return opeQueueOpen(impl_->home(), impl_->name.c_str(), &impl_->record, &impl_->owner); }

_opeRet PiAbQueue::close() {
  _opeRet rc = opeQueueClose(impl_->home(), impl_->name.c_str(), &impl_->record);
  if (rc.ok()) {
    impl_->record = _opeIdUnion{};
    impl_->owner = _opeIdUnion{};
  }
  return rc;
}

_opeRet PiAbQueue::read(PiAbMemory& block, long* value1, long* value2) {
  return opeQueueRead(impl_->home(), impl_->name.c_str(), &impl_->record, &block.memory(), value1, value2, 0);
}

_opeRet PiAbQueue::readWait(PiAbMemory& block, long* value1, long* value2) {
  return opeQueueRead(impl_->home(), impl_->name.c_str(), &impl_->record, &block.memory(), value1, value2, 1);
}

_opeRet PiAbQueue::write(PiAbMemory& block, long value1, long value2) {
  return opeQueueWrite(impl_->home(), impl_->name.c_str(), &impl_->record, block.memory(), value1, value2);
}
