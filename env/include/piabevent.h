// PiAbEvent: a named manual-reset event shared by the processes of one world.
#pragma once

#include <cstdint>
#include <string>

#include "opedefs.h"
#include "piabprocess.h"

class PiAbEventImpl;

// Copies refer to the same system event; nothing is closed by the destructor.
class PiAbEvent {
 public:
  PiAbEvent(PiAbProcess* process, const std::string& name);
  PiAbEvent(const PiAbEvent& other);
  PiAbEvent& operator=(const PiAbEvent& other);
  virtual ~PiAbEvent();

  const std::string& name() const;

  _opeRet create();  // unsignalled; unnamed when the name is empty
  _opeRet destroy(unsigned long unused = 0);
  _opeRet open();
  _opeRet close();
  _opeRet wait();  // without time-out
  _opeRet reset();
  _opeRet post();
  std::uint32_t isReset() const;
  std::uint32_t isPosted() const;

 private:
  PiAbEventImpl* impl_;
};
