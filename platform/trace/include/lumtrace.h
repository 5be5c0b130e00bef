// Lumtrace and LumtraceNT: the trace facility's register, mask, write and unregister calls.
// Records go to the trace file under the workstation root; each component's live mask word
// sits in a shared mapping so it can be changed from outside while a program runs.
#pragma once

#include <cstdint>

extern "C" {

// TraceOp operation 15: fetch the mask pointer of a registered handle.
enum : std::uint32_t { TRACE_OP_GET_MASK = 15 };

// The two-word block of TraceOp 15: out the mask pointer, in the handle.
struct TraceOpMaskBlock {
  std::uint32_t* mask;
  std::uint32_t handle;
};

// User mode. Returns a non-zero handle, or 0 when registration is refused.
std::uint32_t TraceDLLRegister(std::uint32_t facility, std::uint32_t component, const char* label1, const char* label2);
// 0 on success.
std::uint32_t TraceOp(std::uint32_t operation, void* block, std::uint32_t zero);
// type = kind | point << 8. The data are copied before the call returns.
void TraceWrite(std::uint32_t handle, std::uint32_t type, std::uint32_t length, const void* data, std::uint32_t zero);
void TraceUnRegister(std::uint32_t handle);

// Kernel mode: the register call writes the mask pointer itself.
std::uint32_t KTraceDevRegister(std::uint32_t facility, std::uint32_t component, std::uint32_t** maskPointer);
void KTraceWrite(std::uint32_t handle, std::uint32_t type, std::uint32_t length, const void* data, std::uint32_t zero);
void KTraceDevUnRegister(std::uint32_t handle);
}
