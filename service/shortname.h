// 8.3 short names of host file names.
#pragma once

#include <pibsstr.h>

// 0 when the name already is an 8.3 name, 1 otherwise (characters are not checked).
int needsShortName(const PiBsString& name);
// The upper-case 8.3 form of a name: at most 12 characters and a terminator at out.
void makeShortName(const PiBsString& name, char16_t* out);
