// WinNDC, the node-operator interface of our SNA node (winndc32): the partner-LU query, answered
// from the node configuration (snanode.h).
//
// Query block (NDC_QUERY_SIZE bytes, little-endian, zero-filled by the caller before the first
// query):
//   0   u16  request code NDC_QUERY_PARTNER_LU
//   4   u16  primary return code (answer)
//   6   u32  secondary return code (answer)
//   12  u32  address of the entry buffer; it must lie in a view mapped by MapViewOfFile (a
//            paging-file mapping), since only 32 bits of it travel
//   16  u32  size of the entry buffer; room for at least one entry
//   24  u16  number of entries wanted
//   26  u16  total number of partner LUs of the node (answer)
//   28  u8   list option: NDC_LIST_FROM_FIRST, or NDC_LIST_AFTER_NAME to continue after the
//            entry whose fully qualified name is at offset 38
//   38  17   the fully qualified name (EBCDIC, blank-padded) to continue after
// Each entry (NDC_ENTRY_SIZE bytes, in file order of the node configuration):
//   0   u16  entry size
//   2   8    partner LU alias, ASCII, blank-padded
//   10  17   fully qualified partner LU name, EBCDIC: network ID, 0x4B, LU name, padded with 0x40
//   27  17   description, ASCII, blank-padded
// The answer fills min(wanted, entries that fit, entries left) entries and clears the rest of
// the entry buffer; none are left after the last partner LU (primary 0, nothing filled).
#pragma once

#include <cstdint>

enum : std::uint32_t {
  NDC_QUERY_SIZE = 56,
  NDC_ENTRY_SIZE = 44,
  NDC_OFFSET_REQUEST = 0,
  NDC_OFFSET_PRIMARY = 4,
  NDC_OFFSET_SECONDARY = 6,
  NDC_OFFSET_BUFFER = 12,
  NDC_OFFSET_BUFFER_SIZE = 16,
  NDC_OFFSET_WANTED = 24,
  NDC_OFFSET_TOTAL = 26,
  NDC_OFFSET_LIST_OPTION = 28,
  NDC_OFFSET_CONTINUE_NAME = 38,
  NDC_ENTRY_ALIAS = 2,
  NDC_ENTRY_NAME = 10,
  NDC_ENTRY_DESCRIPTION = 27,
  NDC_ALIAS_LENGTH = 8,
  NDC_NAME_LENGTH = 17,
  NDC_DESCRIPTION_LENGTH = 17,
};

enum : std::uint16_t {
  NDC_QUERY_PARTNER_LU = 0x2112,
  // Primary return codes.
  NDC_OK = 0x0000,
  NDC_PARAMETER_CHECK = 0x0001,    // secondary: which field
  NDC_NODE_CONFIG_ERROR = 0x0002,  // the node configuration cannot be read
  NDC_INVALID_VERB = 0xFFFF,
};

enum : std::uint8_t { NDC_LIST_FROM_FIRST = 0x12, NDC_LIST_AFTER_NAME = 0x0A };

// Secondary return codes of NDC_PARAMETER_CHECK.
enum : std::uint32_t {
  NDC_BAD_LENGTH = 1,  // the block is shorter than NDC_QUERY_SIZE
  NDC_BAD_BUFFER = 2,  // the entry buffer is not mapped or too small
  NDC_BAD_LIST_OPTION = 3,
  NDC_NAME_NOT_FOUND = 4,  // no partner LU has the name to continue after
  NDC_BAD_WANTED = 5,      // no entries wanted
};

extern "C" {
// Issues the request in the block; the answers go into the block and the entry buffer. A
// length below NDC_QUERY_SIZE gets NDC_PARAMETER_CHECK / NDC_BAD_LENGTH when the block has room
// for the return codes (10 bytes); a null block or a shorter one is left alone.
void WinNDC(void* block, std::uint32_t length);
}

typedef void (*WinNDCFn)(void*, std::uint32_t);
