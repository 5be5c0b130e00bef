// Small name rules of the request services: wildcards, multimedia names, slashes, letter case,
// names as message inserts.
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
// The name as a message insert: units above 0x7F shown as '?', at most 79 characters (the
// message log's 80-byte insert buffer, terminator included).
std::string logInsertOf(const PiBsString& name);
