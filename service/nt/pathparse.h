// Parsing of the NT names the driver forwards: drive, host system, path and object name, and
// the object-library name rule.
#pragma once

#include <pibsstr.h>
#include <pinlstr.h>

#include <cstdint>

// Splits "\X:\SYS\A\B\NAME" or "\SYS\A\B\NAME". 0, or 7 (a name without a system: empty, "\",
// "\X:" or "\X:\") with the outputs left empty.
std::uint16_t parseNtPath(const PiBsString& name, PiNlString* drive, PiBsString* system, PiBsString* path,
                          PiBsString* objName);
// Under "/ZOBJ.LIB/<library>.LIB/" a member or component cut to ".FIL" gets its "E" back.
void applyObjectLibraryNames(PiBsString& path, PiBsString& objName);
