// The fixed UTF-16 upper-case mapping of the datastream library, used for host paths.
//
// Each unit maps on its own (no length changes, no locale):
//   U+0061-007A  a-z               -> U+0041-005A
//   U+00B5       micro sign        -> U+039C
//   U+00E0-00FE  Latin-1 letters   -> U+00C0-00DE (except U+00F7 division sign)
//   U+00FF       y diaeresis       -> U+0178
//   U+0100-017F  Latin Extended-A: each lower-case letter to its capital partner
//                (U+0131 dotless i -> U+0049, U+017F long s -> U+0053; U+0138 and U+0149 stay)
//   U+03B1-03CB  Greek small       -> U+0391-03AB (U+03C2 final sigma -> U+03A3)
//   U+03AC-03AF, U+03CC-03CE       Greek small with tonos -> their capitals
//   U+0430-044F  Cyrillic small    -> U+0410-042F
//   U+0450-045F  Cyrillic small    -> U+0400-040F
//   U+FF41-FF5A  fullwidth a-z     -> U+FF21-FF3A
// Every other unit, surrogates included, stays as it is.
#pragma once

#include <string>

char16_t tqmBS_ToUpper(char16_t c);
void tqmBS_ToUpper(std::u16string& s);
