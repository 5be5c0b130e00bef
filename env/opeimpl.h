// The implementation objects behind the environment's handle classes: name, process and
// handle record. Not exported.
#pragma once

#include <string>

#include "opeback.h"
#include "piabprocess.h"

namespace ope {

// The home identity of the process, or an all-zero one (no world) without a process.
inline _opeIdUnion homeOf(const PiAbProcess* process) {
  if (process == nullptr) return _opeIdUnion{};
  return process->home();
}

template <class Record>
class HandleImpl {
 public:
  HandleImpl(PiAbProcess* p, const std::string& n) : name(n), process(p) {}
  HandleImpl(const HandleImpl&) = default;
  HandleImpl& operator=(const HandleImpl&) = default;
  virtual ~HandleImpl() = default;

  _opeIdUnion home() const { return homeOf(process); }

  std::string name;
  PiAbProcess* process;
  Record record{};
};

}  // namespace ope
