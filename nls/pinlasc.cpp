// PiNl_Convert_ASCII_To_UNI: the operating system's multi-byte to UTF-16 conversion, done here
// by the C library's iconv.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "pinlplat.h"
#include "tqmnl.h"

namespace {

// The system's error numbers of a failed multi-byte conversion.
enum : int {
  SYS_INVALID_PARAMETER = 87,
  SYS_INSUFFICIENT_BUFFER = 122,
  SYS_NO_UNICODE_TRANSLATION = 1113,
};

const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

// An iconv descriptor from code page cp to UTF-16 in workstation (little-endian) order.
iconv_t openFrom(int cp) {
  if (cp == 0) cp = pinl::ansiCodePage();
  if (cp == 1) cp = pinl::oemCodePage();
  if (cp == 65001) return iconv_open("UTF-16LE", "UTF-8");
  if (cp <= 1 || cp > 65535) return kNone;
  char name[32];
  for (const char* form : {"CP%d", "IBM%03d", "IBM-%d"}) {
    std::snprintf(name, sizeof name, form, cp);
    iconv_t cd = iconv_open("UTF-16LE", name);
    if (cd != kNone) return cd;
  }
  return kNone;
}

}  // namespace

int PiNl_Convert_ASCII_To_UNI(int cp, const char* mb, int mbLength, char16_t* wide, int wideChars, int* bytes) {
  if (mb == nullptr || wide == nullptr) return NL_NULL_BUFFER;
  if (mbLength < 0 || wideChars < 0) return SYS_INVALID_PARAMETER;
  iconv_t cd = openFrom(cp);
  if (cd == kNone) return SYS_INVALID_PARAMETER;
  char* in = const_cast<char*>(mb);
  std::size_t inLeft = static_cast<std::size_t>(mbLength);
  char* out = reinterpret_cast<char*>(wide);
  const std::size_t outSize = 2 * static_cast<std::size_t>(wideChars);
  std::size_t outLeft = outSize;
  int rc = 0;
  if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
    rc = errno == E2BIG ? SYS_INSUFFICIENT_BUFFER : SYS_NO_UNICODE_TRANSLATION;
  } else if (iconv(cd, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
    rc = errno == E2BIG ? SYS_INSUFFICIENT_BUFFER : SYS_NO_UNICODE_TRANSLATION;
  }
  iconv_close(cd);
  if (rc != 0) return rc;
  if (bytes != nullptr) *bytes = static_cast<int>(outSize - outLeft);
  return NL_OK;
}
