// PiAbMemory: handle class over the shared memory operations of the back end.
#include "piabmemory.h"

#include "opeimpl.h"

class PiAbMemoryImpl : public ope::HandleImpl<_opeHandle> {
  using HandleImpl::HandleImpl;
};

PiAbMemory::PiAbMemory(PiAbProcess* process) : impl_(new PiAbMemoryImpl(process, std::string())) {}
PiAbMemory::PiAbMemory(PiAbProcess* process, const std::string& name) : impl_(new PiAbMemoryImpl(process, name)) {}
PiAbMemory::PiAbMemory(PiAbProcess* process, const _opeHandle& handle)
    : impl_(new PiAbMemoryImpl(process, std::string())) {
  impl_->record = handle;
}
PiAbMemory::PiAbMemory(const PiAbMemory& other) : impl_(new PiAbMemoryImpl(*other.impl_)) {}
PiAbMemory& PiAbMemory::operator=(const PiAbMemory& other) {
  if (this != &other) *impl_ = *other.impl_;
  return *this;
}
PiAbMemory::~PiAbMemory() { delete impl_; }

const std::string& PiAbMemory::name() const { return impl_->name; }
_opeHandle& PiAbMemory::memory() const { return impl_->record; }

_opeRet PiAbMemory::alloc(long size, void** address) {
  return opeMemoryAlloc(impl_->home(), impl_->name.c_str(), &impl_->record, size, address);
}

_opeRet PiAbMemory::free() {
  _opeRet rc = opeMemoryFree(impl_->home(), impl_->name.c_str(), &impl_->record);
  if (rc.ok()) impl_->record = _opeHandle{};
  return rc;
}

_opeRet PiAbMemory::attach(void** address) {
  return opeMemoryAttach(impl_->home(), impl_->name.c_str(), &impl_->record, address);
}

_opeRet PiAbMemory::assign(_opeIdUnion& target) {
  return opeMemoryGive(impl_->home(), impl_->name.c_str(), &impl_->record, target);
}

_opeRet PiAbMemory::convert(void** address) {
  // An attached block may not know its size yet: its first byte must lie in a view.
  const std::uint32_t size = impl_->record.size != 0 ? impl_->record.size : 1;
  return opeConvert(impl_->record.address, size, address);
}
