// CONVERT, the common service verb that turns ASCII names and credentials into EBCDIC.
#pragma once

#include <cstdint>

#include "xelvlog.h"

namespace hvxcomm {

// ASCII to EBCDIC through the common service verb CONVERT. A failing verb, or a missing entry,
// is logged on log as message 520 (primary, secondary return code, "0") and gives 12; the
// target then keeps what it held.
enum ConvertSet { CONVERT_SET_A, CONVERT_SET_AE };
using AcsSvcFn = void (*)(void*);
int convertToEbcdic(AcsSvcFn acssvc, ConvertSet set, const char* source, std::uint32_t length, unsigned char* target,
                    MessageLogging& log, std::uint32_t line);

}  // namespace hvxcomm
