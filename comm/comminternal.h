// What the library's units share: the trace facade, the three message loggers and small helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pinlstr.h"
#include "pitrace.h"
#include "xelvlog.h"

class PiSySecureString;

namespace hvxcomm {

// An entry point from GetProcAddress as the function type it has.
template <class F, class P>
F procAs(P proc) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc));
}

// Node start: Product_Status is asked every 250 ms, for about 60 s at most.
inline constexpr unsigned kNodeStatusPauseMs = 250;
inline constexpr std::uint32_t kNodeStatusTries = 240;

// Loggers of the library (component 129): the transport, the connection functions, sign-on.
MessageLogging& logTransport();
MessageLogging& logConnect();
MessageLogging& logSignOn();

// ASCII to EBCDIC through the common service verb CONVERT. A failing verb, or a missing entry,
// is logged on log as message 520 (primary, secondary return code, "0") and gives 12; the
// target then keeps what it held.
enum ConvertSet { CONVERT_SET_A, CONVERT_SET_AE };
using AcsSvcFn = void (*)(void*);
int convertToEbcdic(AcsSvcFn acssvc, ConvertSet set, const char* source, std::uint32_t length,
                    unsigned char* target, MessageLogging& log, std::uint32_t line);

// Overwrites every byte of a string that held a secret.
void wipe(PiNlString& text);
void wipe(void* bytes, std::size_t length);

// The clear text of a secure string; the caller wipes it after use.
PiNlString clearText(const PiSySecureString& secure);

}  // namespace hvxcomm
