// Access and share maps of the NT create.
#include "accessmap.h"

#include <pibsenum.h>

namespace {

constexpr std::uint32_t kWriteBits = 0x40000000u | 0x10000000u | 0x2u | 0x4u;  // GENERIC_WRITE/ALL, WRITE/APPEND_DATA
constexpr std::uint32_t kExecuteBits = 0x20000000u | 0x20u;                    // GENERIC_EXECUTE, FILE_EXECUTE
constexpr std::uint32_t kShareRead = 0x1;
constexpr std::uint32_t kShareWrite = 0x2;

}  // namespace

std::uint32_t hostAccessMode(std::uint32_t desiredAccess) {
  if ((desiredAccess & kWriteBits) != 0) {
    return BSAccessReadWrite;
  }
  if ((desiredAccess & kExecuteBits) != 0) {
    return BSAccessExecute;
  }
  return BSAccessRead;
}

std::uint32_t hostShareMode(std::uint32_t shareAccess) {
  bool read = (shareAccess & kShareRead) != 0;
  bool write = (shareAccess & kShareWrite) != 0;
  if (read && write) {
    return BSShareDenyNone;
  }
  if (read) {
    return BSShareDenyWrite;
  }
  return write ? BSShareDenyRead : BSShareDenyReadWrite;
}
