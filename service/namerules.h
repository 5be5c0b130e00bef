// Small name rules of the request services: wildcards, multimedia names, slashes, letter case.
#pragma once

#include <pibsstr.h>

#include <string>

// 1 when the name contains "*" or "?".
int hasWildcards(const PiBsString& name);
// 1 when the name is longer than 4 characters and ends, in any letter case, in ".AVI", ".AVS",
// ".MPG" or ".WAV".
int isMultimediaName(const PiBsString& name);
// Every "/" becomes "\" in place.
void slashesToBackslashes(PiBsString& path);
// An upper-cased copy (ASCII and Latin-1 letters).
std::u16string upperCaseCopy(const std::u16string& text);
