// Interim trace facility until the trace file lands: registration is refused.
#include "lumtrace.h"

extern "C" {
std::uint32_t TraceDLLRegister(std::uint32_t, std::uint32_t, const char*, const char*) { return 0; }
std::uint32_t TraceOp(std::uint32_t, void*, std::uint32_t) { return 1; }
void TraceWrite(std::uint32_t, std::uint32_t, std::uint32_t, const void*, std::uint32_t) {}
void TraceUnRegister(std::uint32_t) {}
std::uint32_t KTraceDevRegister(std::uint32_t, std::uint32_t, std::uint32_t**) { return 0; }
void KTraceWrite(std::uint32_t, std::uint32_t, std::uint32_t, const void*, std::uint32_t) {}
void KTraceDevUnRegister(std::uint32_t) {}
}
