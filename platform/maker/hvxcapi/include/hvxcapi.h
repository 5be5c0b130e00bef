// HVXCAPI, the maker's configuration interface: its request function, exported at ordinal 2.
// Request 0xCC01 answers the workstation's default configuration name (the workstation setting
// "default_configuration", "DEFAULT" when unset; hvxkonfig default shows and sets it).
//
// Request block (HVXCAPI_BLOCK_SIZE bytes, little-endian):
//   offset 4   u16  request code
//   offset 16  the answer: NUL-terminated name, at most 259 characters
#pragma once

#include <cstdint>

enum : std::uint32_t {
  HVXCAPI_ORDINAL_REQUEST = 2,
  HVXCAPI_BLOCK_SIZE = 276,
  HVXCAPI_OFFSET_CODE = 4,
  HVXCAPI_OFFSET_NAME = 16,
  HVXCAPI_MAX_NAME = 259,
};

enum : std::uint16_t { HVXCAPI_DEFAULT_CONFIGURATION = 0xCC01 };

// Results of the request function.
enum : std::uint32_t {
  HVXCAPI_OK = 0,
  HVXCAPI_BAD_BLOCK = 1,     // null block or a size below HVXCAPI_BLOCK_SIZE
  HVXCAPI_BAD_REQUEST = 2,   // unknown request code
  HVXCAPI_NAME_TOO_LONG = 3  // the default name has more than 259 characters; nothing written
};

extern "C" std::uint32_t HvxCapiRequest(void* block, std::uint32_t size);
typedef std::uint32_t (*HvxCapiRequestFn)(void*, std::uint32_t);
