// The trace facade every tracing deliverable carries: registration at load, the live mask word,
// and entry, exit, error and data records written through the trace facility.
//
// Each deliverable that traces puts HVX_TRACE_DEFINE_COMPONENT(TRACE_COMP_x) (or
// HVX_TRACE_DEFINE_KERNEL_COMPONENT() in the driver) into exactly one of its source files.
// The module-wide state below has hidden visibility, so every shared library keeps its own copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "lumtrace.h"

class PiSySecureString;  // never traced: see traceBuffers

#define HVX_TRACE_HIDDEN __attribute__((visibility("hidden")))

enum : std::uint32_t { TRACE_FACILITY = 7 };

enum TraceComponent : std::uint32_t {
  TRACE_COMP_NLS = 1,
  TRACE_COMP_SERVICE = 2,
  TRACE_COMP_COMM = 3,
  TRACE_COMP_CONFIG = 4,
  TRACE_COMP_PROVIDER = 5,
  TRACE_COMP_DRIVER = 6,
};

enum TraceRecordKind : std::uint32_t {
  TRACE_KIND_ENTRY = 1,
  TRACE_KIND_ERROR = 2,
  TRACE_KIND_DATA = 4,
  TRACE_KIND_EXIT = 8,
};

enum TraceMaskBit : std::uint32_t {
  TRACE_MASK_ENTRY = 0x01,
  TRACE_MASK_ERROR = 0x02,
  TRACE_MASK_EXIT = 0x08,
  TRACE_MASK_DATA = 0x10,
  TRACE_MASK_DATA2 = 0x20,
  TRACE_MASK_RC = 0x80,
};

// component << 24 | unit << 8 | method
constexpr std::uint32_t traceId(std::uint32_t component, std::uint32_t unit, std::uint32_t method) {
  return component << 24 | (unit & 0xFFFF) << 8 | (method & 0xFF);
}

namespace pitrace_detail {
using WriteFn = void (*)(std::uint32_t, std::uint32_t, std::uint32_t, const void*, std::uint32_t);
inline constexpr std::uint32_t zeroWord = 0;
}  // namespace pitrace_detail

// What the facility's register call returned; 0 while unregistered.
HVX_TRACE_HIDDEN inline std::uint32_t traceHandle = 0;
// The component's mask word; the constant zero word until registration succeeds.
HVX_TRACE_HIDDEN inline std::atomic<const std::uint32_t*> traceMask{&pitrace_detail::zeroWord};
// The facility's write call (user or kernel mode).
HVX_TRACE_HIDDEN inline pitrace_detail::WriteFn traceWriteCall = &TraceWrite;

// The live mask word, read afresh at every record site: one load of the pointer, one of the word.
inline std::uint32_t traceMaskWord() {
  return __atomic_load_n(traceMask.load(std::memory_order_relaxed), __ATOMIC_RELAXED);
}
inline bool traceOn(std::uint32_t bit) { return (traceMaskWord() & bit) != 0; }

inline void traceRecord(std::uint32_t kind, std::uint32_t point, std::uint32_t length, const void* data) {
  traceWriteCall(traceHandle, kind | point << 8, length, data, 0);
}

// One record kind | point << 8 with a 32-bit value; the id is not written.
inline void traceValue(std::uint32_t /*id*/, std::uint32_t kind, std::uint32_t point, std::int32_t value) {
  traceRecord(kind, point, 4, &value);
}

// One record kind | point << 8 with the value; callers pass their trace id and TRACE_KIND_ERROR.
inline void traceError(std::int32_t value, std::uint32_t kind, std::uint32_t point) {
  traceRecord(kind, point, 4, &value);
}

// One record per (length, address) pair, stopping at the first length of 0 or less.
// The pairs are checked at compile time; a secure string can never be passed.
inline void traceBuffers(std::uint32_t /*id*/, std::uint32_t /*kind*/, std::uint32_t /*point*/) {}
template <class T, class... Rest>
void traceBuffers(std::uint32_t id, std::uint32_t kind, std::uint32_t point, std::int32_t length, const T* address,
                  Rest... rest) {
  static_assert(!std::is_same_v<std::remove_cv_t<T>, PiSySecureString>, "a secure string is never traced");
  static_assert(sizeof...(Rest) % 2 == 0, "traceBuffers takes (length, address) pairs");
  if (length <= 0) return;
  traceRecord(kind, point, static_cast<std::uint32_t>(length), address);
  if constexpr (sizeof...(Rest) > 0) traceBuffers(id, kind, point, rest...);
}

// The record of one traced function: entry on construction, exit at its end, also when an
// exception unwinds it.
class TraceScope {
 public:
  explicit TraceScope(std::uint32_t id) : id_(id) {
    if (traceOn(TRACE_MASK_ENTRY)) traceEntry(id);
  }
  ~TraceScope() {
    if (traceOn(TRACE_MASK_EXIT)) traceExit();
  }
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

  void traceEntry(std::uint32_t id) { traceRecord(TRACE_KIND_ENTRY, 0, 4, &id); }
  void traceExit() { traceRecord(TRACE_KIND_EXIT, 0, 4, &id_); }
  std::uint32_t id() const { return id_; }

  // Data record at point 1 and up, under TRACE_MASK_DATA.
  void data(std::uint32_t point, std::int32_t value) const {
    if (traceOn(TRACE_MASK_DATA)) traceValue(id_, TRACE_KIND_DATA, point, value);
  }
  // Error record at an error site (1, 2, ...), under TRACE_MASK_ERROR.
  void error(std::uint32_t point) const {
    if (traceOn(TRACE_MASK_ERROR)) traceError(static_cast<std::int32_t>(id_), TRACE_KIND_ERROR, point);
  }
  // The function's 16-bit result at point 0, under TRACE_MASK_RC; returns the result.
  std::uint16_t result(std::uint16_t rc) const {
    if (traceOn(TRACE_MASK_RC)) traceValue(id_, TRACE_KIND_DATA, 0, rc);
    return rc;
  }

 private:
  std::uint32_t id_;
};

// Registration of a user-mode deliverable: TraceDLLRegister, then TraceOp 15 for the mask.
inline void traceRegister(std::uint32_t component) {
  traceWriteCall = &TraceWrite;
  traceHandle = TraceDLLRegister(TRACE_FACILITY, component, "nobody", "in_particular");
  if (traceHandle == 0) return;
  TraceOpMaskBlock block{nullptr, traceHandle};
  if (TraceOp(TRACE_OP_GET_MASK, &block, 0) == 0 && block.mask != nullptr) {
    traceMask.store(block.mask, std::memory_order_release);
  }
}

// Registration of the kernel-mode driver: KTraceDevRegister writes the mask pointer.
inline void traceRegisterKernel() {
  traceWriteCall = &KTraceWrite;
  std::uint32_t* mask = nullptr;
  traceHandle = KTraceDevRegister(TRACE_FACILITY, TRACE_COMP_DRIVER, &mask);
  if (traceHandle != 0 && mask != nullptr) traceMask.store(mask, std::memory_order_release);
}

// At unload: the mask goes back to the zero word before the facility forgets the handle, so a
// thread still tracing reads a valid word.
inline void traceUnregister(bool kernel = false) {
  traceMask.store(&pitrace_detail::zeroWord, std::memory_order_release);
  if (kernel) {
    KTraceDevUnRegister(traceHandle);
  } else {
    TraceUnRegister(traceHandle);
  }
}

namespace pitrace_detail {
struct Registrar {
  explicit Registrar(std::uint32_t component) : kernel(false) { traceRegister(component); }
  explicit Registrar(bool) : kernel(true) { traceRegisterKernel(); }
  ~Registrar() { traceUnregister(kernel); }
  bool kernel;
};
}  // namespace pitrace_detail

#define HVX_TRACE_DEFINE_COMPONENT(component) \
  HVX_TRACE_HIDDEN pitrace_detail::Registrar hvxTraceRegistrar_ { static_cast<std::uint32_t>(component) }
#define HVX_TRACE_DEFINE_KERNEL_COMPONENT() \
  HVX_TRACE_HIDDEN pitrace_detail::Registrar hvxTraceRegistrar_ { true }
