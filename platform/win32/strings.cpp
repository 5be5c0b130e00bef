// Narrow string calls: lstrlenA, lstrcpyA, lstrcpynA, lstrcmpiA and CharUpperA.
#include <cstring>

#include "internal.h"

extern "C" {

int WINAPI lstrlenA(LPCSTR string) { return string ? static_cast<int>(std::strlen(string)) : 0; }

LPSTR WINAPI lstrcpyA(LPSTR destination, LPCSTR source) {
  if (!destination || !source) return nullptr;
  return std::strcpy(destination, source);
}

LPSTR WINAPI lstrcpynA(LPSTR destination, LPCSTR source, int maxLength) {
  if (!destination || !source || maxLength <= 0) return nullptr;
  int i = 0;
  for (; i < maxLength - 1 && source[i]; ++i) destination[i] = source[i];
  destination[i] = '\0';
  return destination;
}

int WINAPI lstrcmpiA(LPCSTR first, LPCSTR second) {
  if (!first || !second) return first ? 1 : (second ? -1 : 0);
  for (;; ++first, ++second) {
    unsigned char a = static_cast<unsigned char>(*first);
    unsigned char b = static_cast<unsigned char>(*second);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

LPSTR WINAPI CharUpperA(LPSTR string) {
  if (IS_INTRESOURCE(string)) {
    // A single character in the low word.
    unsigned char c = static_cast<unsigned char>(reinterpret_cast<ULONG_PTR>(string));
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(c));
  }
  for (char* p = string; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    // ASCII, and the letters of the Latin-1 range of the ANSI code page.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) *p = static_cast<char>(c - 32);
  }
  return string;
}

}  // extern "C"
