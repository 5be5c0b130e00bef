// What every entry point shares: the provider name, the stand-down test and the results.
#include <coexist.h>

#include "npentries95.h"

HVX_TRACE_DEFINE_COMPONENT(TRACE_COMP_PROVIDER);

namespace hvx::np9 {

bool standingDown() { return TS770RegistryKeyPresent() != 0; }

DWORD result(DWORD code) {
  if (code != 0) SetLastError(code);
  return code;
}

void EntryTrace::text(std::uint32_t point, const std::string& line) const {
  if (traceOn(TRACE_MASK_DATA))
    traceBuffers(scope_.id(), TRACE_KIND_DATA, point, static_cast<std::int32_t>(line.size()), line.c_str());
}

}  // namespace hvx::np9
