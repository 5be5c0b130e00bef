// DosDateTimeToFileTime: the packed DOS date and time words as a FILETIME (no time zone).
#include "internal.h"

extern "C" {

BOOL WINAPI DosDateTimeToFileTime(WORD fatDate, WORD fatTime, LPFILETIME fileTime) {
  if (fileTime == nullptr) {
    hvx::win32::detail::setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(1980 + (fatDate >> 9));
  st.wMonth = static_cast<WORD>((fatDate >> 5) & 0xF);
  st.wDay = static_cast<WORD>(fatDate & 0x1F);
  st.wHour = static_cast<WORD>(fatTime >> 11);
  st.wMinute = static_cast<WORD>((fatTime >> 5) & 0x3F);
  st.wSecond = static_cast<WORD>(2 * (fatTime & 0x1F));
  return SystemTimeToFileTime(&st, fileTime);
}

}  // extern "C"
