// PiAbWorld: the naming scope of every environment object.
#pragma once

#include <cstdint>
#include <string>

#include "opedefs.h"

class PiAbWorldImpl;

class PiAbWorld {
 public:
  PiAbWorld();  // the default world "Tessary770"
  explicit PiAbWorld(const std::string& name);
  PiAbWorld(const PiAbWorld& other);
  PiAbWorld& operator=(const PiAbWorld& other);
  ~PiAbWorld();

  const std::string& name() const;
  // Releases the world's shared resources; there are none on this platform.
  _opeRet destroy();
  // Non-zero while other processes use the world; always 0 on this platform.
  std::uint32_t isInUse() const;

  static constexpr const char* defaultName = "Tessary770";

 private:
  PiAbWorldImpl* impl_;
};
