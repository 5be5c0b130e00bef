// The national-language library's flat functions: the workstation's code page, code page and
// CCSID, one-shot conversion, converters handed out as handles, and the operating system's
// multi-byte to UTF-16 conversion. Results are NL_RETURN_CODE values; callers test for non-zero.
#pragma once

#include <cstdint>

#include "pinlconv.h"
#include "pinlcp.h"
#include "pinlstr.h"

enum NL_RETURN_CODE : int {
  NL_OK = 0,
  NL_INVALID_HANDLE = 6,           // the handle is not a registered converter
  NL_BUFFER_TOO_SMALL = 111,       // the target buffer is too small
  NL_NULL_POINTER = 4014,          // a required pointer is null (also: a negative length)
  NL_NULL_BUFFER = 4016,           // a buffer of PiNl_Convert_ASCII_To_UNI is null
  NL_NO_TABLE = 6101,              // no usable conversion table, or an unsupported pair
  NL_HANDLE_WITHOUT_TABLE = 6102,  // tqmNL_Convert on a handle of two code pages without table
  NL_CONVERTER_WITHOUT_TABLE = 6103,
  NL_SUBSTITUTED = 6107,      // complete, but substitution characters were written
  NL_SPLIT_CHARACTER = 6108,  // the source ends inside a double-byte character
  NL_BAD_SISO = 6109,         // shift-out/shift-in flag above 1
  NL_BAD_PAD_LENGTH = 6110,   // pad length above 2
};

// The Unicode CCSIDs.
enum : int { NL_CCSID_UNICODE = 13488, NL_CCSID_UNICODE_HOST = 61952 };

int tqmNL_GetCodePage(int* cp);
int tqmNL_CodePageGet(int* cp);
int tqmNL_CodePageToCCSID(int cp, int* ccsid);
int tqmNL_CCSIDToCodePage(int ccsid, int* cp);

// A new registered converter for the pair. A result of 6101 still hands out a registered handle
// that the caller must delete.
int tqmNL_CreateConverter(int srcCp, int tgtCp, PiNlConverter** handle, unsigned siso, unsigned padLength,
                          const char* pad);
int tqmNL_Convert(PiNlConverter* handle, unsigned srcLen, unsigned tgtLen, const unsigned char* source,
                  unsigned char* target, std::uint32_t* errCount, std::uint32_t* firstErr, std::uint32_t* required);
int tqmNL_ConvertCodePages(int srcCp, int tgtCp, int srcLen, int tgtLen, const unsigned char* source,
                           unsigned char* target, std::uint32_t* errCount, std::uint32_t* firstErr,
                           std::uint32_t* required);
int tqmNL_DeleteConverter(PiNlConverter* handle);

// Multi-byte text of code page cp (0 the ANSI, 1 the OEM code page) to UTF-16 in workstation
// order; *bytes := 2 x the characters written. 0, 4016, or the system's error number
// (87 unknown code page or bad length, 122 target too small, 1113 invalid input).
int PiNl_Convert_ASCII_To_UNI(int cp, const char* mb, int mbLength, char16_t* wide, int wideChars, int* bytes);
