// PiAbSemaphore: handle class over the lock operations of the back end.
#include "piabsemaphore.h"

#include "opeimpl.h"

class PiAbSemaphoreImpl : public ope::HandleImpl<_opeIdUnion> {
  using HandleImpl::HandleImpl;
};

PiAbSemaphore::PiAbSemaphore(PiAbProcess* process, const std::string& name)
    : impl_(new PiAbSemaphoreImpl(process, name)) {}
PiAbSemaphore::PiAbSemaphore(const PiAbSemaphore& other) : impl_(new PiAbSemaphoreImpl(*other.impl_)) {}
PiAbSemaphore& PiAbSemaphore::operator=(const PiAbSemaphore& other) {
  if (this != &other) *impl_ = *other.impl_;
  return *this;
}
PiAbSemaphore::~PiAbSemaphore() { delete impl_; }

const std::string& PiAbSemaphore::name() const { return impl_->name; }
_opeIdUnion& PiAbSemaphore::semaphore() const { return impl_->record; }

_opeRet PiAbSemaphore::create() { return opeLockCreate(impl_->home(), impl_->name.c_str(), &impl_->record); }

_opeRet PiAbSemaphore::destroy(unsigned long) { return close(); }

_opeRet PiAbSemaphore::open() { return opeLockOpen(impl_->home(), impl_->name.c_str(), &impl_->record); }

_opeRet PiAbSemaphore::close() {
  _opeRet rc = opeLockClose(impl_->home(), impl_->name.c_str(), &impl_->record);
  if (rc.ok()) impl_->record = _opeIdUnion{};
  return rc;
}

_opeRet PiAbSemaphore::lock() { return opeLockRequest(impl_->home(), impl_->name.c_str(), &impl_->record, 0); }

_opeRet PiAbSemaphore::lockWait() { return opeLockRequest(impl_->home(), impl_->name.c_str(), &impl_->record, 1); }

_opeRet PiAbSemaphore::unlock() { return opeLockRelease(impl_->home(), impl_->name.c_str(), &impl_->record); }
