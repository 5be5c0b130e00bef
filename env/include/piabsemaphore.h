// PiAbSemaphore: a named lock on a system mutex, owned by the thread that obtained it.
#pragma once

#include <string>

#include "opedefs.h"
#include "piabprocess.h"

class PiAbSemaphoreImpl;

// Copies refer to the same system mutex; nothing is closed by the destructor.
class PiAbSemaphore {
 public:
  PiAbSemaphore(PiAbProcess* process, const std::string& name);
  PiAbSemaphore(const PiAbSemaphore& other);
  PiAbSemaphore& operator=(const PiAbSemaphore& other);
  virtual ~PiAbSemaphore();

  const std::string& name() const;
  _opeIdUnion& semaphore() const;

  _opeRet create();  // unowned; unnamed when the name is empty
  _opeRet destroy(unsigned long unused = 0);
  _opeRet open();
  _opeRet close();
  _opeRet lock();      // without waiting: 27 when held elsewhere
  _opeRet lockWait();  // without time-out
  _opeRet unlock();

 private:
  PiAbSemaphoreImpl* impl_;
};
