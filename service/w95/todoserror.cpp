// Core results to DOS error codes: one table for the host reply codes, a rule for the core's own.
#include "todoserror.h"

#include <array>

namespace w95 {
namespace {

constexpr std::array<std::uint16_t, 34> kHostCodes = {
    0,  32, 2,  3,  80, 5,   31, 206, 254, 5,  33, 112, 5,  5,  31, 15, 31,
    31, 18, 31, 31, 5,  232, 5,  31,  31,  31, 31, 31,  31, 31, 31, 32, 33,
};

constexpr std::uint16_t kCoreFirst = 0x8001;
constexpr std::uint16_t kCoreLast = 0x801F;
constexpr std::uint16_t kCoreServiceCode = 0x8013;

}  // namespace

std::uint16_t toDosError(std::uint16_t code) {
  if (code < kHostCodes.size()) return kHostCodes[code];
  if (code == kCoreServiceCode) return 111;
  if (code >= kCoreFirst && code <= kCoreLast) return 31;
  return code;
}

}  // namespace w95
