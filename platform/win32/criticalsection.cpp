// Critical sections: process-local recursive locks in the caller's CRITICAL_SECTION record.
#include <mutex>
#include <new>

#include "internal.h"

extern "C" {

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
  static_assert(sizeof(std::recursive_mutex) <= sizeof(section->opaque));
  static_assert(alignof(std::recursive_mutex) <= 16);
  new (section->opaque) std::recursive_mutex;
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
  std::launder(reinterpret_cast<std::recursive_mutex*>(section->opaque))->~recursive_mutex();
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
  std::launder(reinterpret_cast<std::recursive_mutex*>(section->opaque))->lock();
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return std::launder(reinterpret_cast<std::recursive_mutex*>(section->opaque))->try_lock() ? TRUE : FALSE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
  std::launder(reinterpret_cast<std::recursive_mutex*>(section->opaque))->unlock();
}

}  // extern "C"
