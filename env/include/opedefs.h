// Result, identity and handle records shared by every environment operation ("ope").
#pragma once

#include <cstdint>

// The 32-bit result of every environment operation: the operation code in the low 16 bits
// (0 success), a detail in the high 16 bits (as a rule the system's error number, cut to
// 16 bits; for the wait codes the wait result).
struct _opeRet {
  std::uint16_t code = 0;
  std::uint16_t detail = 0;

  constexpr std::uint32_t value() const { return std::uint32_t{detail} << 16 | code; }
  constexpr bool ok() const { return code == 0; }
};

// Operation codes of _opeRet.
enum OPE_RETURN_CODE : std::uint16_t {
  OPE_OK = 0,
  OPE_INVALID_NAME = 1,
  OPE_NO_RESOURCES = 2,
  OPE_NOT_FOUND = 6,
  OPE_ALREADY_EXISTS = 7,
  OPE_WAIT_ABANDONED = 11,
  OPE_NOT_STARTABLE = 13,
  OPE_KILL_FAILED = 14,
  OPE_INVALID = 15,
  OPE_NOT_TRANSFERABLE = 16,
  OPE_QUEUE_EMPTY = 21,
  OPE_LOCK_NOT_OBTAINED = 27,
  OPE_WAIT_TIMEOUT = 35,
  OPE_UNMAP_FAILED = 36,
  OPE_PROCESS_WAIT_FAILED = 38,
  OPE_SYSTEM_FAILURE = 0x7FFF,
};

// Five 32-bit words; word[0] is the first word. Its shapes:
//   home identity:  process id, own process handle, address of the world name copy, 0, 0
//   child identity: process id, process handle when kept (else 0), 4 when kept (else 0)
//   event or lock:  system handle, 0, 0, 0, 0
//   queue:          mailslot read handle (owner only), write handle, owner-record mapping,
//                   owner-record view address, owner process id
//   queue owner:    the owner's home identity, or {owner process id, 0, 0, 0, 0}
//   pool:           pool lock handle, mapping handle, view address, pool size in bytes, 0
union _opeIdUnion {
  std::uint32_t word[5];
};

// A shared memory block or a pool block: mapping handle; handle duplicated into another process
// (0 when none); view address (shared memory) or first data unit (pool); size in bytes.
struct _opeHandle {
  std::uint32_t mapping = 0;
  std::uint32_t duplicate = 0;
  std::uint32_t address = 0;
  std::uint32_t size = 0;
};
