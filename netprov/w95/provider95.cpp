// The trace component of the provider and the stand-down test every entry point makes.
#include <coexist.h>

#include "npentries95.h"

HVX_TRACE_DEFINE_COMPONENT(TRACE_COMP_PROVIDER);

namespace hvx::np9 {

bool standingDown() { return TS770RegistryKeyPresent() != 0; }

}  // namespace hvx::np9
