// PiNl_Convert_ASCII_To_UNI: the operating system's multi-byte to UTF-16 conversion, through
// the Win32 layer's MultiByteToWideChar with invalid characters refused.
#include "tqmnl.h"
#include "windows.h"

int PiNl_Convert_ASCII_To_UNI(int cp, const char* mb, int mbLength, char16_t* wide, int wideChars, int* bytes) {
  if (mb == nullptr || wide == nullptr) return NL_NULL_BUFFER;
  if (cp < 0 || cp > 65535) return ERROR_INVALID_PARAMETER;
  const int written = MultiByteToWideChar(static_cast<UINT>(cp), MB_ERR_INVALID_CHARS, mb, mbLength, wide, wideChars);
  if (written == 0) return static_cast<int>(GetLastError());
  if (bytes != nullptr) *bytes = 2 * written;
  return NL_OK;
}
