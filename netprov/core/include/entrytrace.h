// The trace records of one provider entry point (trace component 5) and its result: a
// non-zero result is set as the thread's last error.
#pragma once

#include <pitrace.h>
#include <windows.h>

#include <cstdint>
#include <string>

namespace hvx::np {

// Sets a non-zero result as the thread's last error and returns it.
inline DWORD lastErrorResult(DWORD code) {
  if (code != 0) SetLastError(code);
  return code;
}

// Entry on construction, exit at the end; Unit is the binding's trace unit.
template <std::uint32_t Unit>
class EntryTrace {
 public:
  explicit EntryTrace(std::uint32_t method) : scope_(traceId(TRACE_COMP_PROVIDER, Unit, method)) {}
  // Records the result, sets it as the last error when it is not 0, and returns it.
  DWORD done(DWORD code) {
    scope_.result(static_cast<std::uint16_t>(code));
    return lastErrorResult(code);
  }
  void error(std::uint32_t point) const { scope_.error(point); }
  // A text record (a trace line of the entry) at the point.
  void text(std::uint32_t point, const std::string& line) const {
    if (traceOn(TRACE_MASK_DATA))
      traceBuffers(scope_.id(), TRACE_KIND_DATA, point, static_cast<std::int32_t>(line.size()), line.c_str());
  }

 private:
  TraceScope scope_;
};

}  // namespace hvx::np
