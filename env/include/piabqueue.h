// PiAbQueue: a named one-way queue that carries shared memory blocks and two values from any
// process of a world to the process that created it.
#pragma once

#include <string>

#include "opedefs.h"
#include "piabmemory.h"
#include "piabprocess.h"

class PiAbQueueImpl;

// Copies refer to the same mailslot; nothing is closed by the destructor.
class PiAbQueue {
 public:
  PiAbQueue(PiAbProcess* process, const std::string& name);
  PiAbQueue(const PiAbQueue& other);
  PiAbQueue& operator=(const PiAbQueue& other);
  virtual ~PiAbQueue();

  const std::string& name() const;
  // The owner's identity, to be passed to PiAbMemory::assign before write.
  _opeIdUnion& owner() const;

  _opeRet create();                                                 // become the owner
  _opeRet destroy();                                                // owner
  _opeRet open();                                                   // a writer
  _opeRet close();                                                  // a writer
  _opeRet read(PiAbMemory& block, long* value1, long* value2);      // 21 when empty
  _opeRet readWait(PiAbMemory& block, long* value1, long* value2);  // without time-out
  _opeRet write(PiAbMemory& block, long value1, long value2);

 protected:
  PiAbProcess* process() const;
  _opeIdUnion& queue() const;

 private:
  PiAbQueueImpl* impl_;
};
