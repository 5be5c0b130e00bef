// PiAbWorld: the naming scope of environment objects.
#include "piabworld.h"

class PiAbWorldImpl {
 public:
  explicit PiAbWorldImpl(const std::string& worldName) : name(worldName) {}
  std::string name;
};

PiAbWorld::PiAbWorld() : impl_(new PiAbWorldImpl(defaultName)) {}
PiAbWorld::PiAbWorld(const std::string& name) : impl_(new PiAbWorldImpl(name)) {}
PiAbWorld::PiAbWorld(const PiAbWorld& other) : impl_(new PiAbWorldImpl(other.impl_->name)) {}

PiAbWorld& PiAbWorld::operator=(const PiAbWorld& other) {
  if (this != &other) impl_->name = other.impl_->name;
  return *this;
}

PiAbWorld::~PiAbWorld() { delete impl_; }

const std::string& PiAbWorld::name() const { return impl_->name; }

// A world owns no shared resources on this platform.
_opeRet PiAbWorld::destroy() { return _opeRet{}; }

// The usage query answers an all-zero record here, so no world is ever reported in use.
std::uint32_t PiAbWorld::isInUse() const {
  const std::uint32_t usage[4] = {0, 0, 0, 0};
  return usage[0] != 0 ? 1 : 0;
}
