// The common service verbs of our SNA node (wincsv32): entry ACSSVC and the CONVERT verb,
// which converts between ASCII and EBCDIC (code page 037) for the character sets below.
//
// Character set A: upper-case letters, digits, blank, '$', '#' and '@'.
// Character set AE: every printable ASCII character (0x20-0x7E) and its EBCDIC counterpart.
// A source byte outside the set stops the conversion: primary_rc SV_PARAMETER_CHECK, secondary
// SV_INVALID_CHARACTER_FOUND, and the target holds the bytes converted before it.
#pragma once

#include <cstdint>

enum : std::uint16_t { SV_CONVERT = 0x001A };

enum : std::uint16_t {
  SV_OK = 0x0000,
  SV_PARAMETER_CHECK = 0x0100,
  SV_INVALID_VERB = 0xFFFF,
};

enum : std::uint32_t {
  SV_NO_SECONDARY = 0,
  SV_INVALID_DIRECTION = 0x00000001,
  SV_INVALID_CHARACTER_SET = 0x00000002,
  SV_INVALID_CHARACTER_FOUND = 0x00000003,
  SV_NO_DATA_POINTER = 0x00000004,
};

enum : std::uint8_t {
  SV_ASCII_TO_EBCDIC = 0,
  SV_EBCDIC_TO_ASCII = 1,
  SV_A = 0,
  SV_AE = 1,
};

struct CONVERT {
  std::uint16_t opcode;  // SV_CONVERT
  std::uint8_t opext;
  std::uint8_t reserv2;
  std::uint16_t primary_rc;
  std::uint16_t reserv3;
  std::uint32_t secondary_rc;
  std::uint8_t direction;  // SV_ASCII_TO_EBCDIC or SV_EBCDIC_TO_ASCII
  std::uint8_t char_set;   // SV_A or SV_AE
  std::uint16_t len;       // bytes at source; as many are written at target
  const std::uint8_t* source;
  std::uint8_t* target;  // may equal source
};

extern "C" {
// Issues the common service verb in the block at vcb.
void ACSSVC(void* vcb);
}

typedef void (*ACSSVCFn)(void*);
