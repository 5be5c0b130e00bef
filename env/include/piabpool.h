// PiAbPool: a named shared heap of 16-byte units, changed under a named pool lock.
//
// The pool's mapping is an array of 16-byte units holding one chain of blocks in address order,
// starting at unit 0. Each block is a header unit of four little-endian words (magic "FREE"
// 0x45455246 or "USED" 0x44455355, length in units including the header, next block's unit,
// previous block's unit, 0xFFFFFFFF for none) followed by its data units. A used block is named
// by the index of its first data unit.
#pragma once

#include <cstdint>
#include <string>

#include "opedefs.h"
#include "piabprocess.h"

class PiAbPoolImpl;

enum : std::uint32_t {
  OPE_POOL_FREE = 0x45455246,
  OPE_POOL_USED = 0x44455355,
  OPE_POOL_NONE = 0xFFFFFFFF,
  OPE_POOL_UNIT = 16,
};

class PiAbPool {
 public:
  PiAbPool(PiAbProcess* process, const std::string& name);
  PiAbPool(const PiAbPool& other);
  PiAbPool& operator=(const PiAbPool& other);
  virtual ~PiAbPool();

  const std::string& name() const;
  // The pool record: lock handle, mapping handle, view address, pool size in bytes, 0.
  _opeIdUnion& pool() const;

  _opeRet create(long size);
  _opeRet destroy();
  _opeRet open();
  _opeRet close();
  _opeRet alloc(long size, _opeHandle* handle, void** address);
  _opeRet free(_opeHandle& handle);
  // *address := the block's data address; null and 15 when the block does not lie inside the
  // pool's view of this process.
  _opeRet convert(_opeHandle& handle, void** address);

 private:
  PiAbPoolImpl* impl_;
};
