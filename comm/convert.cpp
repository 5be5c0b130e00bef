// CONVERT, the common service verb that turns ASCII names and credentials into EBCDIC.
#include <acssvc.h>

#include <cstring>
#include <string>
#include <vector>

#include "comminternal.h"
#include "convert.h"

namespace hvxcomm {

int convertToEbcdic(AcsSvcFn acssvc, ConvertSet set, const char* source, std::uint32_t length, unsigned char* target,
                    MessageLogging& log, std::uint32_t line) {
  if (length == 0) return 0;
  if (acssvc == nullptr || source == nullptr || target == nullptr || length > 0xFFFF) {
    log.LogMessage(520, line, "sss", std::to_string(SV_INVALID_VERB), "0", "0");
    return 12;
  }
  // Converted in a scratch copy, so a failed verb leaves the target as it was.
  std::vector<std::uint8_t> scratch(source, source + length);
  CONVERT vcb;
  std::memset(&vcb, 0, sizeof vcb);
  vcb.opcode = SV_CONVERT;
  vcb.direction = SV_ASCII_TO_EBCDIC;
  vcb.char_set = set == CONVERT_SET_A ? SV_A : SV_AE;
  vcb.len = static_cast<std::uint16_t>(length);
  vcb.source = scratch.data();
  vcb.target = scratch.data();
  acssvc(&vcb);
  int rc = 0;
  if (vcb.primary_rc != SV_OK) {
    log.LogMessage(520, line, "sss", std::to_string(vcb.primary_rc), std::to_string(vcb.secondary_rc), "0");
    rc = 12;
  } else {
    std::memcpy(target, scratch.data(), length);
  }
  wipe(scratch.data(), scratch.size());
  return rc;
}

}  // namespace hvxcomm
