// PiBsWDH: a host working-directory handle with its normalised path.
#pragma once

#include "pibsstr.h"

#include <cstdint>

class PiBsWDH {
 public:
  PiBsString path;       // normalised at construction
  std::uint32_t handle;  // 1 = no handle
  std::uint32_t useCount = 1;
  std::uint32_t deleteOnRelease = 1;

  // Copies and normalises path: upper-cased, except that below "/ZPOSIXFS/" only the
  // prefix is upper-cased and the rest keeps its case.
  PiBsWDH(const PiBsString& path, std::uint32_t handle);
  virtual ~PiBsWDH();

  int operator==(const PiBsWDH& other) const;  // identity, not equal contents

  void disable();  // path "/", handle 1
  PiBsString getPath() const;
};
