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

// Worlds keep no usage record on this platform (its usage query answers all zeros), so no world
// is ever reported in use.
std::uint32_t PiAbWorld::isInUse() const { return 0; }
