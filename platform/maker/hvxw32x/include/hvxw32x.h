// HVXW32X, the maker's workstation library: the folder of the conversion-table files.
// Loaded by name ("hvxw32x.dll"); the table-directory function is exported by ordinal 8.
#pragma once

extern "C" {

// Ordinal of HVXW32X's table-directory function.
enum { HVXW32X_ORDINAL_TABLE_DIRECTORY = 8 };

// Fills the 256-byte buffer with the folder of the table files as a NUL-terminated path: the
// folder "tables" under the workstation root (created when missing). An empty text when the
// path does not fit. The result is 0, or 1 when the buffer is null or the path did not fit.
int HvxTableDirectory(char* buffer);

using HvxTableDirectoryFn = int (*)(char* buffer);
}
