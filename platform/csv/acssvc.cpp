// ACSSVC: the common service verbs; CONVERT between ASCII and EBCDIC.
#include "acssvc.h"

#include <cstring>
#include <vector>

#include "ebcdic.h"

namespace {

bool inSetA(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '$' || c == '#' || c == '@';
}

bool inSet(std::uint8_t set, std::uint8_t ascii) {
  return set == SV_A ? inSetA(ascii) : ascii >= 0x20 && ascii <= 0x7E;
}

void convert(CONVERT& v) {
  if (v.direction != SV_ASCII_TO_EBCDIC && v.direction != SV_EBCDIC_TO_ASCII) {
    v.primary_rc = SV_PARAMETER_CHECK;
    v.secondary_rc = SV_INVALID_DIRECTION;
    return;
  }
  if (v.char_set != SV_A && v.char_set != SV_AE) {
    v.primary_rc = SV_PARAMETER_CHECK;
    v.secondary_rc = SV_INVALID_CHARACTER_SET;
    return;
  }
  if (v.len == 0) return;
  if (!v.source || !v.target) {
    v.primary_rc = SV_PARAMETER_CHECK;
    v.secondary_rc = SV_NO_DATA_POINTER;
    return;
  }
  // Source and target may overlap; work from a copy.
  std::vector<std::uint8_t> in(v.source, v.source + v.len);
  for (std::size_t i = 0; i < in.size(); ++i) {
    std::uint8_t ascii, out;
    if (v.direction == SV_ASCII_TO_EBCDIC) {
      ascii = in[i];
      out = csv::kAsciiToEbcdic[ascii];
    } else {
      ascii = csv::kEbcdicToAscii[in[i]];
      out = ascii;
    }
    if (!inSet(v.char_set, ascii)) {
      v.primary_rc = SV_PARAMETER_CHECK;
      v.secondary_rc = SV_INVALID_CHARACTER_FOUND;
      return;
    }
    v.target[i] = out;
  }
}

}  // namespace

extern "C" void ACSSVC(void* vcb) {
  if (!vcb) return;
  auto* hdr = static_cast<CONVERT*>(vcb);
  hdr->primary_rc = SV_OK;
  hdr->secondary_rc = SV_NO_SECONDARY;
  if (hdr->opcode != SV_CONVERT) {
    hdr->primary_rc = SV_INVALID_VERB;
    return;
  }
  convert(*hdr);
}
