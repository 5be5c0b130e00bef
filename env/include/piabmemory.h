// PiAbMemory: one block of shared memory, named, unnamed or received from another process.
#pragma once

#include <string>

#include "opedefs.h"
#include "piabprocess.h"

class PiAbMemoryImpl;

// Copies refer to the same mapping; nothing is released by the destructor.
class PiAbMemory {
 public:
  explicit PiAbMemory(PiAbProcess* process);
  PiAbMemory(PiAbProcess* process, const std::string& name);
  PiAbMemory(PiAbProcess* process, const _opeHandle& handle);
  PiAbMemory(const PiAbMemory& other);
  PiAbMemory& operator=(const PiAbMemory& other);
  virtual ~PiAbMemory();

  const std::string& name() const;
  _opeHandle& memory() const;

  _opeRet alloc(long size, void** address);
  _opeRet free();
  _opeRet attach(void** address);
  // Makes the mapping available to the target process (word 0 of target: its process id).
  _opeRet assign(_opeIdUnion& target);
  // *address := the block's address in this process; null and 15 when the record's address
  // does not lie inside a view of this process.
  _opeRet convert(void** address);

 private:
  PiAbMemoryImpl* impl_;
};
