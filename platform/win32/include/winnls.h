// Code pages (kernel32): the workstation's ANSI and OEM code pages and the conversions
// between multi-byte text and UTF-16.
#pragma once

#include "windef.h"
#include "winerror.h"

// Code pages.
#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_MACCP 2u
#define CP_THREAD_ACP 3u
#define CP_UTF7 65000u
#define CP_UTF8 65001u
#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

extern "C" {

UINT WINAPI GetOEMCP(void);  // workstation setting "oemcp", default 437
UINT WINAPI GetACP(void);    // workstation setting "ansicp", default 1252
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wideChar,
                               int wideCharCount);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int wideCharCount, LPSTR multiByte,
                               int multiByteCount, LPCSTR defaultChar, LPBOOL usedDefaultChar);

}  // extern "C"
