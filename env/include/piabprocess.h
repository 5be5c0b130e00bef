// PiAbProcess: the calling process inside a world, and the programs it starts.
#pragma once

#include <cstddef>
#include <string>

#include "opedefs.h"
#include "piabworld.h"

class PiAbProcessImpl;

class PiAbProcess {
 public:
  explicit PiAbProcess(const PiAbWorld& world);
  PiAbProcess(const PiAbProcess& other);
  PiAbProcess& operator=(const PiAbProcess& other);
  ~PiAbProcess();  // releases nothing: call close

  // The home identity passed to every environment operation; zero until open.
  _opeIdUnion& home() const;
  const PiAbWorld& world() const;

  _opeRet open();
  _opeRet close();
  _opeRet sleep(long milliseconds);
  // Starts "\"program\" arguments" detached; the child's handle is closed at once.
  _opeRet exec(_opeIdUnion& child, const std::string& program, const std::string& arguments);
  // Starts it and keeps the handle in child for wait and kill.
  _opeRet spawn(_opeIdUnion& child, const std::string& program, const std::string& arguments);
  // Waits without time-out for a spawned child; *exitCode receives the low byte of its exit
  // code, or 0xFF when that byte reads 0 or 1 but higher bits are set (a crash).
  _opeRet wait(_opeIdUnion& child, unsigned int* exitCode);
  _opeRet kill(_opeIdUnion& child);
  _opeRet cleanUp();

  // A command line holds at most this many bytes, its terminating NUL included.
  static constexpr std::size_t maxCommandLine = 256;

 private:
  PiAbProcessImpl* impl_;
};
