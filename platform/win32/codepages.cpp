// The workstation's ANSI and OEM code pages and the conversions between multi-byte text and
// UTF-16 (MultiByteToWideChar, WideCharToMultiByte) through the C library's converters.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <iconv.h>

#include "hvxroot.h"
#include "hvxtext.h"
#include "internal.h"

namespace hvx::win32::detail {
namespace {

UINT settingNumber(const char* key, UINT fallback) {
  std::string v = hvx::workstationSetting(key, "");
  char* end = nullptr;
  unsigned long n = std::strtoul(v.c_str(), &end, 10);
  if (v.empty() || end == v.c_str() || *end != '\0' || n == 0 || n > 65535) return fallback;
  return static_cast<UINT>(n);
}

UINT realCodePage(UINT cp) {
  if (cp == CP_ACP || cp == CP_THREAD_ACP) return GetACP();
  if (cp == CP_OEMCP) return GetOEMCP();
  return cp;
}

iconv_t openConverter(UINT cp, bool toWide) {
  std::vector<std::string> names;
  if (cp == CP_UTF8) {
    names = {"UTF-8"};
  } else if (cp == CP_UTF7) {
    names = {"UTF-7"};
  } else {
    char padded[16];
    std::snprintf(padded, sizeof padded, "%03u", cp);
    names = {"CP" + std::to_string(cp), std::string("CP") + padded, "IBM" + std::to_string(cp),
             std::string("IBM") + padded};
  }
  for (const auto& name : names) {
    iconv_t cd = toWide ? iconv_open("UTF-16LE", name.c_str()) : iconv_open(name.c_str(), "UTF-16LE");
    if (cd != reinterpret_cast<iconv_t>(-1)) return cd;
  }
  return reinterpret_cast<iconv_t>(-1);
}

bool singleByte(UINT cp) {
  switch (cp) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
    case CP_UTF7:
    case CP_UTF8: return false;
    default: return true;
  }
}

}  // namespace
}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

extern "C" {

UINT WINAPI GetOEMCP(void) { return settingNumber("oemcp", 437); }
UINT WINAPI GetACP(void) { return settingNumber("ansicp", 1252); }

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wideChar,
                               int wideCharCount) {
  if (multiByte == nullptr || multiByteCount == 0 || wideCharCount < 0 || (wideCharCount > 0 && wideChar == nullptr)) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT cp = realCodePage(codePage);
  std::size_t inLen = multiByteCount < 0 ? std::strlen(multiByte) + 1 : static_cast<std::size_t>(multiByteCount);
  iconv_t cd = openConverter(cp, true);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string out;
  out.reserve(inLen);
  char* in = const_cast<char*>(multiByte);
  std::size_t left = inLen;
  char16_t buf[256];
  while (left > 0) {
    char* o = reinterpret_cast<char*>(buf);
    std::size_t room = sizeof buf;
    std::size_t r = iconv(cd, &in, &left, &o, &room);
    out.append(buf, (sizeof buf - room) / sizeof(char16_t));
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      if (flags & MB_ERR_INVALID_CHARS) {
        iconv_close(cd);
        setError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      // An undefined byte keeps its value in a single-byte code page, else becomes U+FFFD.
      out.push_back(singleByte(cp) ? static_cast<char16_t>(static_cast<unsigned char>(*in)) : u'\uFFFD');
      ++in;
      --left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  if (wideCharCount == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<std::size_t>(wideCharCount)) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(wideChar, out.data(), out.size() * sizeof(char16_t));
  return static_cast<int>(out.size());
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wideChar, int wideCharCount, LPSTR multiByte,
                               int multiByteCount, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (wideChar == nullptr || wideCharCount == 0 || multiByteCount < 0 || (multiByteCount > 0 && multiByte == nullptr)) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT cp = realCodePage(codePage);
  if ((cp == CP_UTF8 || cp == CP_UTF7) && (defaultChar || usedDefaultChar)) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t inUnits = 0;
  if (wideCharCount < 0) {
    while (wideChar[inUnits]) ++inUnits;
    ++inUnits;
  } else {
    inUnits = static_cast<std::size_t>(wideCharCount);
  }
  iconv_t cd = openConverter(cp, false);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string fallback = defaultChar ? std::string(defaultChar) : std::string("?");
  if (usedDefaultChar) *usedDefaultChar = FALSE;
  std::string out;
  char* in = reinterpret_cast<char*>(const_cast<WCHAR*>(wideChar));
  std::size_t left = inUnits * sizeof(char16_t);
  char buf[512];
  while (left > 0) {
    char* o = buf;
    std::size_t room = sizeof buf;
    std::size_t r = iconv(cd, &in, &left, &o, &room);
    out.append(buf, sizeof buf - room);
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      out += fallback;
      if (usedDefaultChar) *usedDefaultChar = TRUE;
      std::size_t skip = left >= 2 ? 2 : left;
      char16_t unit = 0;
      std::memcpy(&unit, in, skip);
      if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4) skip = 4;
      in += skip;
      left -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  if (multiByteCount == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<std::size_t>(multiByteCount)) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(multiByte, out.data(), out.size());
  return static_cast<int>(out.size());
}

}  // extern "C"

namespace hvx::win32 {

std::string ansiFromUtf16(std::u16string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), length, out.data(), n, nullptr, nullptr);
  return out;
}

std::u16string utf16FromAnsi(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, out.data(), n);
  return out;
}

}  // namespace hvx::win32
