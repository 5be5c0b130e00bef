// The workstation root: the one folder that holds a workstation's hives, named objects,
// node configuration, tables, traces and logs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace hvx {

// The workstation root: $HVX_ROOT when set and not empty, else ~/.hvx (or /tmp/hvx-<uid>
// without a home). Created with owner-only permissions when missing. Read afresh on every
// call, so a test may point HVX_ROOT at a fresh folder.
std::filesystem::path workstationRoot();

// A folder below the root (for example "registry" or "objects"), created owner-only when missing.
std::filesystem::path workstationDir(std::string_view sub);

// The folder holding the built platform and system libraries (HVX_LIBDIR, else the folder
// of the running program's ../lib).
std::filesystem::path libraryDir();

// The folder holding the built programs (HVX_BINDIR, else the running program's folder).
std::filesystem::path programDir();

// A workstation setting from "<root>/workstation.conf" (lines "key=value", '#' starts a comment),
// or the default when the file or the key is missing. Keys in use: "platform" (NT or 95),
// "oemcp" (the OEM code page, 437), "ansicp" (1252).
std::string workstationSetting(std::string_view key, std::string_view defaultValue);

// Sets one workstation setting, keeping the others; false when the file cannot be written.
// False (nothing written) for a key or value with a control character, or a key with '='.
bool setWorkstationSetting(std::string_view key, std::string_view value);

}  // namespace hvx
