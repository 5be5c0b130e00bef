// PiAbPool: handle class over the pool operations of the back end.
#include "piabpool.h"

#include "opeimpl.h"

class PiAbPoolImpl : public ope::HandleImpl<_opeIdUnion> {
  using HandleImpl::HandleImpl;
};

PiAbPool::PiAbPool(PiAbProcess* process, const std::string& name) : impl_(new PiAbPoolImpl(process, name)) {}
PiAbPool::PiAbPool(const PiAbPool& other) : impl_(new PiAbPoolImpl(*other.impl_)) {}
PiAbPool& PiAbPool::operator=(const PiAbPool& other) {
  if (this != &other) *impl_ = *other.impl_;
  return *this;
}
PiAbPool::~PiAbPool() { delete impl_; }

const std::string& PiAbPool::name() const { return impl_->name; }
_opeIdUnion& PiAbPool::pool() const { return impl_->record; }

_opeRet PiAbPool::create(long size) { return opePoolCreate(impl_->home(), impl_->name.c_str(), &impl_->record, size); }

_opeRet PiAbPool::destroy() { return close(); }

_opeRet PiAbPool::open() { return opePoolOpen(impl_->home(), impl_->name.c_str(), &impl_->record); }

_opeRet PiAbPool::close() {
  _opeRet rc = opePoolClose(impl_->home(), impl_->name.c_str(), &impl_->record);
  if (rc.ok()) impl_->record = _opeIdUnion{};
  return rc;
}

_opeRet PiAbPool::alloc(long size, _opeHandle* handle, void** address) {
  if (handle == nullptr) return ope::result(OPE_INVALID, ERROR_INVALID_PARAMETER);
  return opePoolAlloc(impl_->home(), impl_->name.c_str(), &impl_->record, size, handle, address);
}

_opeRet PiAbPool::free(_opeHandle& handle) {
  return opePoolFree(impl_->home(), impl_->name.c_str(), &impl_->record, &handle);
}

_opeRet PiAbPool::convert(_opeHandle& handle, void** address) {
  // The block's data must lie inside the pool's view of this process.
  const std::uint64_t data = impl_->record.word[2] + std::uint64_t{OPE_POOL_UNIT} * handle.address;
  return opeConvert(data, handle.size != 0 ? handle.size : 1, address);
}
