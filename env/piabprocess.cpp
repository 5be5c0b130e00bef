// PiAbProcess: the calling process's identity within a world, and its child programs.
#include "piabprocess.h"

#include "opeback.h"

class PiAbProcessImpl {
 public:
  explicit PiAbProcessImpl(const PiAbWorld& w) : world(w) {}
  PiAbWorld world;
  _opeIdUnion home{};
};

PiAbProcess::PiAbProcess(const PiAbWorld& world) : impl_(new PiAbProcessImpl(world)) {}

PiAbProcess::PiAbProcess(const PiAbProcess& other) : impl_(new PiAbProcessImpl(other.impl_->world)) {
  impl_->home = other.impl_->home;
}

PiAbProcess& PiAbProcess::operator=(const PiAbProcess& other) {
  if (this != &other) {
    impl_->world = other.impl_->world;
    impl_->home = other.impl_->home;
  }
  return *this;
}

PiAbProcess::~PiAbProcess() { delete impl_; }

_opeIdUnion& PiAbProcess::home() const { return impl_->home; }
const PiAbWorld& PiAbProcess::world() const { return impl_->world; }

_opeRet PiAbProcess::open() { return opeProcessOpen(&impl_->home, impl_->world.name()); }
_opeRet PiAbProcess::close() { return opeProcessClose(&impl_->home); }

_opeRet PiAbProcess::sleep(long milliseconds) {
  if (milliseconds < 0) return ope::result(OPE_INVALID);
  Sleep(static_cast<DWORD>(milliseconds > 0x7FFFFFFFL ? 0x7FFFFFFFL : milliseconds));
  return ope::success();
}

_opeRet PiAbProcess::exec(_opeIdUnion& child, const std::string& program, const std::string& arguments) {
  return opeProcessStart(impl_->home, 0, program, arguments, &child);
}

_opeRet PiAbProcess::spawn(_opeIdUnion& child, const std::string& program, const std::string& arguments) {
  return opeProcessStart(impl_->home, 4, program, arguments, &child);
}

_opeRet PiAbProcess::wait(_opeIdUnion& child, unsigned int* exitCode) {
  return opeProcessWait(impl_->home, &child, exitCode);
}

_opeRet PiAbProcess::kill(_opeIdUnion& child) { return opeProcessKill(impl_->home, &child); }

// Nothing is left to clean up on this platform.
_opeRet PiAbProcess::cleanUp() { return ope::success(); }
