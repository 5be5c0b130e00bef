// libFuzzer entry: random host byte streams into the reply classes, through the test driver.
#include "bsfuzzone.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return bstest::fuzzOne(data, size);
}
