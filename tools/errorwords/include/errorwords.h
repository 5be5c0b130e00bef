// The words of the Win32 error codes the tools show a person, one table for every tool.
#pragma once

#include <cstdint>

namespace hvx::tools {

// The words for a Win32 error code (a sentence ending in a full stop), null for a code the
// table does not know.
const char* errorWords(std::uint32_t code);

}  // namespace hvx::tools
