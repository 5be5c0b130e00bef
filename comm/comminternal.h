// What the library's units share: the trace facade, the three message loggers and small helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "pinlstr.h"
#include "pitrace.h"
#include "xelvlog.h"

class PiSySecureString;

namespace hvxcomm {

// A new T owned by the result, or null when there is no memory for it: the callers report that
// as a result code instead of letting the exception cross the library boundary.
template <class T, class... Args>
std::unique_ptr<T> makeOrNull(Args&&... args) {
  try {
    return std::make_unique<T>(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// A buffer of n bytes (contents undefined), or null when there is no memory for it.
inline std::unique_ptr<unsigned char[]> bytesOrNull(std::size_t n) {
  try {
    return std::make_unique_for_overwrite<unsigned char[]>(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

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

// Overwrites every byte of a string that held a secret.
void wipe(PiNlString& text);
void wipe(void* bytes, std::size_t length);

// The clear text of a secure string; the caller wipes it after use.
PiNlString clearText(const PiSySecureString& secure);

}  // namespace hvxcomm
