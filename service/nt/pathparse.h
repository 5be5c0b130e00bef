// Parsing of the NT names the driver forwards (create and connect names, rename targets):
// drive, host system, path and object name, and the object-library name rule.
#pragma once

#include <pibsstr.h>
#include <pinlstr.h>

#include <cstdint>

// Splits "\X:\SYS\A\B\NAME" or "\SYS\A\B\NAME". 0, or 7 (a name without a system: empty, "\",
// "\X:" or "\X:\") with the outputs left empty.
std::uint16_t parseNtPath(const PiBsString& name, PiNlString* drive, PiBsString* system, PiBsString* path,
                          PiBsString* objName);
// parseNtPath; then a drive name's path takes its object name too (unless "."), a UNC name's
// path is empty.
std::uint16_t parseConnectPath(const PiBsString& name, PiNlString* drive, PiBsString* system, PiBsString* path);
// A rename target "\??\X:\A\NAME" (the drive's mapped host path goes in front, system empty)
// or "\??\UNC\SYS\A\NAME". 0; 7 for a target of neither form; CLIENT_NOT_ATTACHED for a drive
// without a session.
std::uint16_t parseRenameTarget(const PiBsString& target, PiNlString* drive, PiBsString* system, PiBsString* path,
                                PiBsString* objName);
// Under "/ZOBJ.LIB/<library>.LIB/" a member or component cut to ".FIL" gets its "E" back.
void applyObjectLibraryNames(PiBsString& path, PiBsString& objName);
