// The result of every operation of the client core: 0, the host file server's reply codes
// 1 to 34 passed through, and the core's own codes in 0x8002-0x8012.
#pragma once

#include <cstdint>

using CLIENT_RETURN_CODE = std::uint16_t;

enum CLIENT_RETURN_CODE_VALUE : std::uint16_t {
  CLIENT_OK = 0,
  CLIENT_NO_ENTRIES = 2,         // host code value; also a listing that returned no entries
  CLIENT_ACCESS_NOT_CACHED = 5,  // host code value; also an access the block cache does not serve
  CLIENT_END_OF_FILE = 22,       // host code value; also a read at or past the end of the file
  CLIENT_CONTROL_REFUSED = 50,
  CLIENT_NO_MORE_RECORDS = 0x8002,
  CLIENT_EXISTS = 0x8003,
  CLIENT_NOT_FOUND = 0x8004,
  CLIENT_NOT_ATTACHED = 0x8006,
  CLIENT_NO_MEMORY = 0x8007,
  CLIENT_NO_SESSION = 0x8008,
  CLIENT_COMM_FAILURE = 0x8009,
  CLIENT_BAD_REPLY = 0x800A,
  CLIENT_UNKNOWN_HANDLE = 0x800B,
  CLIENT_SIGNON_FAILED = 0x800C,
  CLIENT_SIGNON_REJECTED = 0x800E,
  CLIENT_CONVERSATION_FAILED = 0x800F,
  CLIENT_CACHE_SETUP_FAILED = 0x8010,
  CLIENT_NO_CONVERSATION = 0x8011,
  CLIENT_SIGNON_DENIED = 0x8012,
  SERVICE_RECORD_OVERFLOW = 0x8013,  // the Windows NT request service's own
  SERVICE_NOT_SAME_DEVICE = 0x8014,  // the Windows NT request service's own
};
