// The Win32 subset the workstation client calls (kernel32, advapi32, user32), with the
// Win32 names, types and constants. The calls are implemented by libhvxwin32 over the
// host system; where they differ from what a reader may expect, the note at the call says so.
// This header includes the others; the declarations are where a Windows programmer looks for
// them (types in windef.h and winnt.h, kernel32 in winbase.h, code pages in winnls.h, the
// registry in winreg.h, user32 in winuser.h, error numbers in winerror.h).
//
// Conventions of this layer:
// - Handles (HANDLE, HKEY, HMODULE, HWND, HINSTANCE) are pointers whose values are small
//   integers that fit in 32 bits; a handle is looked up by its low 32 bits, so a handle kept
//   in a u32 word and turned back into a pointer is the same handle. The pseudo-handle of the
//   current process is 0xFFFFFFFF (equal to INVALID_HANDLE_VALUE), that of the current
//   thread 0xFFFFFFFE. The predefined registry roots are 0x80000000 to 0x80000003.
// - Text is narrow (the "A" calls); UTF-16 text is WCHAR = char16_t.
// - Every call sets the thread's last error on failure (GetLastError). A call that this layer
//   declares but cannot perform fails with ERROR_CALL_NOT_IMPLEMENTED; none is a silent no-op.
// - Named events, mutexes, semaphores and file mappings share one object namespace per
//   workstation root (hvx::workstationDir("objects")); names are case-sensitive, "Local\"
//   is dropped, "Global\" is a namespace of its own, any other backslash is refused with
//   ERROR_INVALID_NAME. An object lives while any process holds a handle to it; a process
//   that dies releases its handles.
// - Views from MapViewOfFile are mapped below 4 GB, so a view address fits in a u32 word.
//   A small buffer whose address must travel in a u32 word is a paging-file mapping
//   (CreateFileMappingA(INVALID_HANDLE_VALUE, ...) + MapViewOfFile); the receiving side
//   resolves such an address with hvx::win32::resolveAddress32 (hvxwin32.h).
// - File paths may use '\' or '/' as separator; a path starting "\\.\mailslot\" names a
//   mailslot.
// - Further calls of this layer without a Win32 equivalent (library-missing controls,
//   mailslot messages carrying a mapping, the address resolver) are in hvxwin32.h; the
//   prompt hook for dialogs and message boxes is in hvxprompt.h.
#pragma once

// The headers of the subset, as a Windows program finds them.
#include "winbase.h"
#include "windef.h"
#include "winerror.h"
#include "winnls.h"
#include "winnt.h"
#include "winreg.h"
#include "winuser.h"

// Our platform libraries' resource tables and the calls of this layer without a Win32 name.
#include "hvxprompt.h"
#include "hvxresources.h"
#include "hvxwin32.h"

// The file, memory and device-control calls that reach the NT kernel process.
#include "fileapi.h"
#include "ioapiset.h"
#include "memoryapi.h"
#include "winioctl.h"
