// PiAbEvent: handle class over the event operations of the back end.
#include "piabevent.h"

#include "opeimpl.h"

class PiAbEventImpl : public ope::HandleImpl<_opeIdUnion> {
  using HandleImpl::HandleImpl;
};

PiAbEvent::PiAbEvent(PiAbProcess* process, const std::string& name) : impl_(new PiAbEventImpl(process, name)) {}
PiAbEvent::PiAbEvent(const PiAbEvent& other) : impl_(new PiAbEventImpl(*other.impl_)) {}
PiAbEvent& PiAbEvent::operator=(const PiAbEvent& other) {
  if (this != &other) *impl_ = *other.impl_;
  return *this;
}
PiAbEvent::~PiAbEvent() { delete impl_; }

const std::string& PiAbEvent::name() const { return impl_->name; }

_opeRet PiAbEvent::create() { return opeEventCreate(impl_->home(), impl_->name.c_str(), &impl_->record); }

_opeRet PiAbEvent::destroy(unsigned long) { return close(); }

_opeRet PiAbEvent::open() { return opeEventOpen(impl_->home(), impl_->name.c_str(), &impl_->record); }

_opeRet PiAbEvent::close() {
  _opeRet rc = opeEventClose(impl_->home(), impl_->name.c_str(), &impl_->record);
  if (rc.ok()) impl_->record = _opeIdUnion{};
  return rc;
}

_opeRet PiAbEvent::wait() { return opeEventWait(impl_->home(), impl_->name.c_str(), &impl_->record); }

_opeRet PiAbEvent::reset() { return opeEventReset(impl_->home(), impl_->name.c_str(), &impl_->record); }

_opeRet PiAbEvent::post() { return opeEventPost(impl_->home(), impl_->name.c_str(), &impl_->record); }

std::uint32_t PiAbEvent::isReset() const {
  std::uint32_t posted = 0;
  opeEventQuery(impl_->home(), impl_->name.c_str(), &impl_->record, &posted);
  return posted ? 0 : 1;
}

std::uint32_t PiAbEvent::isPosted() const {
  std::uint32_t posted = 0;
  opeEventQuery(impl_->home(), impl_->name.c_str(), &impl_->record, &posted);
  return posted ? 1 : 0;
}
