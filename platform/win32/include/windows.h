// The Win32 subset the workstation client calls (kernel32, advapi32, user32), with the
// Win32 names, types and constants. The calls are implemented by libhvxwin32 over the
// host system; where they differ from what a reader may expect, the note at the call says so.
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

#include <cstddef>
#include <cstdint>

#include "winerror.h"

// ---------------------------------------------------------------------------------------
// Basic types
// ---------------------------------------------------------------------------------------

#define WINAPI
#define APIENTRY
#define CALLBACK
#define WINAPIV
#ifndef CONST
#define CONST const
#endif
#ifndef VOID
#define VOID void
#endif

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned char UCHAR;
typedef char CHAR;
typedef std::uint16_t WORD;
typedef std::uint16_t USHORT;
typedef std::int16_t SHORT;
typedef std::uint32_t DWORD;
typedef std::uint32_t ULONG;
typedef std::uint32_t UINT;
typedef std::int32_t LONG;
typedef std::int32_t INT;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef std::uint64_t DWORDLONG;
typedef char16_t WCHAR;
typedef BYTE BOOLEAN;
typedef std::intptr_t INT_PTR;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef std::uintptr_t DWORD_PTR;
typedef std::size_t SIZE_T;
typedef ULONG_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;

typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BOOL* PBOOL;
typedef BOOL* LPBOOL;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef WORD* PWORD;
typedef WORD* LPWORD;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef ULONG* PULONG;
typedef INT* LPINT;
typedef UINT* PUINT;
typedef CHAR* PCHAR;
typedef CHAR* LPSTR;
typedef CHAR* PSTR;
typedef const CHAR* LPCSTR;
typedef const CHAR* PCSTR;
typedef WCHAR* LPWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* PCWSTR;

typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HWND__;
typedef HWND__* HWND;
typedef HANDLE HLOCAL;
typedef HANDLE HGLOBAL;
typedef HANDLE HRSRC;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;
typedef LONG LSTATUS;

// An entry point as GetProcAddress returns it. It is void(*)(), the type compilers accept
// in a cast to any function type without a warning; cast it to the entry's real type.
typedef void (*FARPROC)();
typedef void (*NEARPROC)();
typedef void (*PROC)();
typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);
typedef LPTHREAD_START_ROUTINE PTHREAD_START_ROUTINE;
typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xff))) << 8))
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
#define HIWORD(l) ((WORD)(((DWORD_PTR)(l) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)(((DWORD_PTR)(w) >> 8) & 0xff))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))

// A resource or ordinal given as a small integer in place of a name.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE(i) MAKEINTRESOURCEA(i)
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

// ---------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

typedef struct _TIME_ZONE_INFORMATION {
  LONG Bias;
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
} TIME_ZONE_INFORMATION, *PTIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;

#define TIME_ZONE_ID_UNKNOWN  0u
#define TIME_ZONE_ID_STANDARD 1u
#define TIME_ZONE_ID_DAYLIGHT 2u
#define TIME_ZONE_ID_INVALID  0xFFFFFFFFu

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;
typedef OSVERSIONINFOA OSVERSIONINFO;
typedef LPOSVERSIONINFOA LPOSVERSIONINFO;

#define VER_PLATFORM_WIN32s        0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT      2u

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;
typedef STARTUPINFOA STARTUPINFO;
typedef LPSTARTUPINFOA LPSTARTUPINFO;

typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;
typedef WIN32_FIND_DATAA WIN32_FIND_DATA;
typedef LPWIN32_FIND_DATAA LPWIN32_FIND_DATA;

typedef struct _MEMORY_BASIC_INFORMATION {
  PVOID BaseAddress;
  PVOID AllocationBase;
  DWORD AllocationProtect;
  SIZE_T RegionSize;
  DWORD State;
  DWORD Protect;
  DWORD Type;
} MEMORY_BASIC_INFORMATION, *PMEMORY_BASIC_INFORMATION;

// A process-local recursive lock. The storage is opaque; use only the calls below.
typedef struct _CRITICAL_SECTION {
  alignas(16) unsigned char opaque[64];
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;

typedef struct _RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *PRECT, *LPRECT;

// Security records (advapi32). The layouts are the documented self-relative forms.
typedef struct _SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
} SID_IDENTIFIER_AUTHORITY, *PSID_IDENTIFIER_AUTHORITY;

#define SID_MAX_SUB_AUTHORITIES 15
typedef struct _SID {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[1];
} SID;
typedef PVOID PSID;

typedef struct _ACL {
  BYTE AclRevision;
  BYTE Sbz1;
  WORD AclSize;
  WORD AceCount;
  WORD Sbz2;
} ACL, *PACL;

typedef struct _ACE_HEADER {
  BYTE AceType;
  BYTE AceFlags;
  WORD AceSize;
} ACE_HEADER, *PACE_HEADER;

typedef struct _ACCESS_ALLOWED_ACE {
  ACE_HEADER Header;
  ACCESS_MASK Mask;
  DWORD SidStart;
} ACCESS_ALLOWED_ACE, *PACCESS_ALLOWED_ACE;

typedef WORD SECURITY_DESCRIPTOR_CONTROL;
typedef struct _SECURITY_DESCRIPTOR {
  BYTE Revision;
  BYTE Sbz1;
  SECURITY_DESCRIPTOR_CONTROL Control;
  PSID Owner;
  PSID Group;
  PACL Sacl;
  PACL Dacl;
} SECURITY_DESCRIPTOR, *PISECURITY_DESCRIPTOR;
typedef PVOID PSECURITY_DESCRIPTOR;

typedef struct _SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
} SID_AND_ATTRIBUTES;
typedef struct _TOKEN_USER {
  SID_AND_ATTRIBUTES User;
} TOKEN_USER, *PTOKEN_USER;
typedef enum _TOKEN_INFORMATION_CLASS { TokenUser = 1 } TOKEN_INFORMATION_CLASS;

#define SECURITY_DESCRIPTOR_REVISION   1u
#define SECURITY_DESCRIPTOR_MIN_LENGTH (sizeof(SECURITY_DESCRIPTOR))
#define ACL_REVISION                   2u
#define ACCESS_ALLOWED_ACE_TYPE        0u
#define SE_DACL_PRESENT                0x0004u
#define SE_DACL_DEFAULTED              0x0008u
#define SECURITY_NULL_SID_AUTHORITY    {{0, 0, 0, 0, 0, 0}}
#define SECURITY_WORLD_SID_AUTHORITY   {{0, 0, 0, 0, 0, 1}}
#define SECURITY_LOCAL_SID_AUTHORITY   {{0, 0, 0, 0, 0, 2}}
#define SECURITY_CREATOR_SID_AUTHORITY {{0, 0, 0, 0, 0, 3}}
#define SECURITY_NT_AUTHORITY          {{0, 0, 0, 0, 0, 5}}
#define SECURITY_WORLD_RID             0u
#define SECURITY_CREATOR_OWNER_RID     0u
#define SECURITY_INTERACTIVE_RID       4u
#define SECURITY_AUTHENTICATED_USER_RID 11u
#define SECURITY_LOCAL_SYSTEM_RID      18u
#define SECURITY_BUILTIN_DOMAIN_RID    32u
#define DOMAIN_ALIAS_RID_ADMINS        544u
#define DOMAIN_ALIAS_RID_USERS         545u
#define TOKEN_QUERY                    0x0008u

// ---------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------

#define INVALID_HANDLE_VALUE ((HANDLE)(ULONG_PTR)0xFFFFFFFFu)
#define INFINITE             0xFFFFFFFFu

#define WAIT_OBJECT_0    0x00000000u
#define WAIT_ABANDONED   0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT     0x00000102u
#define WAIT_FAILED      0xFFFFFFFFu
#define STILL_ACTIVE     0x00000103u
#define MAXIMUM_WAIT_OBJECTS 64u

// Standard and object-specific access rights.
#define DELETE                   0x00010000u
#define READ_CONTROL             0x00020000u
#define WRITE_DAC                0x00040000u
#define WRITE_OWNER              0x00080000u
#define SYNCHRONIZE              0x00100000u
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#define STANDARD_RIGHTS_READ     READ_CONTROL
#define STANDARD_RIGHTS_WRITE    READ_CONTROL
#define STANDARD_RIGHTS_EXECUTE  READ_CONTROL
#define STANDARD_RIGHTS_ALL      0x001F0000u
#define GENERIC_READ             0x80000000u
#define GENERIC_WRITE            0x40000000u
#define GENERIC_EXECUTE          0x20000000u
#define GENERIC_ALL              0x10000000u
#define EVENT_MODIFY_STATE       0x0002u
#define EVENT_ALL_ACCESS         0x001F0003u
#define MUTEX_MODIFY_STATE       0x0001u
#define MUTEX_ALL_ACCESS         0x001F0001u
#define SEMAPHORE_MODIFY_STATE   0x0002u
#define SEMAPHORE_ALL_ACCESS     0x001F0003u
#define PROCESS_TERMINATE        0x0001u
#define PROCESS_CREATE_THREAD    0x0002u
#define PROCESS_VM_OPERATION     0x0008u
#define PROCESS_VM_READ          0x0010u
#define PROCESS_VM_WRITE         0x0020u
#define PROCESS_DUP_HANDLE       0x0040u
#define PROCESS_CREATE_PROCESS   0x0080u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_ALL_ACCESS       0x001F0FFFu
#define THREAD_TERMINATE         0x0001u
#define THREAD_ALL_ACCESS        0x001F03FFu
#define DUPLICATE_CLOSE_SOURCE   0x00000001u
#define DUPLICATE_SAME_ACCESS    0x00000002u

// Files.
#define FILE_READ_DATA           0x0001u
#define FILE_WRITE_DATA          0x0002u
#define FILE_APPEND_DATA         0x0004u
#define FILE_SHARE_READ          0x00000001u
#define FILE_SHARE_WRITE         0x00000002u
#define FILE_SHARE_DELETE        0x00000004u
#define CREATE_NEW               1u
#define CREATE_ALWAYS            2u
#define OPEN_EXISTING            3u
#define OPEN_ALWAYS              4u
#define TRUNCATE_EXISTING        5u
#define FILE_ATTRIBUTE_READONLY  0x00000001u
#define FILE_ATTRIBUTE_HIDDEN    0x00000002u
#define FILE_ATTRIBUTE_SYSTEM    0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE   0x00000020u
#define FILE_ATTRIBUTE_NORMAL    0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_FLAG_WRITE_THROUGH  0x80000000u
#define FILE_FLAG_OVERLAPPED     0x40000000u
#define FILE_FLAG_NO_BUFFERING   0x20000000u
#define FILE_BEGIN               0u
#define FILE_CURRENT             1u
#define FILE_END                 2u
#define INVALID_FILE_SIZE        0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_ATTRIBUTES  0xFFFFFFFFu

// File mappings and views.
#define PAGE_NOACCESS            0x01u
#define PAGE_READONLY            0x02u
#define PAGE_READWRITE           0x04u
#define PAGE_WRITECOPY           0x08u
#define SEC_COMMIT               0x08000000u
#define FILE_MAP_COPY            0x0001u
#define FILE_MAP_WRITE           0x0002u
#define FILE_MAP_READ            0x0004u
#define FILE_MAP_ALL_ACCESS      0x000F001Fu
#define MEM_COMMIT               0x00001000u
#define MEM_FREE                 0x00010000u
#define MEM_MAPPED               0x00040000u

// Mailslots.
#define MAILSLOT_WAIT_FOREVER    0xFFFFFFFFu
#define MAILSLOT_NO_MESSAGE      0xFFFFFFFFu

// Process creation.
#define DEBUG_PROCESS            0x00000001u
#define DEBUG_ONLY_THIS_PROCESS  0x00000002u
#define CREATE_SUSPENDED         0x00000004u
#define DETACHED_PROCESS         0x00000008u
#define CREATE_NEW_CONSOLE       0x00000010u
#define NORMAL_PRIORITY_CLASS    0x00000020u
#define CREATE_NEW_PROCESS_GROUP 0x00000200u
#define CREATE_NO_WINDOW         0x08000000u
#define STARTF_USESHOWWINDOW     0x00000001u
#define STARTF_USESTDHANDLES     0x00000100u

// Registry.
#define HKEY_CLASSES_ROOT        ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER        ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE       ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS               ((HKEY)(ULONG_PTR)0x80000003u)
#define REG_NONE                 0u
#define REG_SZ                   1u
#define REG_EXPAND_SZ            2u
#define REG_BINARY               3u
#define REG_DWORD                4u
#define REG_DWORD_LITTLE_ENDIAN  4u
#define REG_DWORD_BIG_ENDIAN     5u
#define REG_LINK                 6u
#define REG_MULTI_SZ             7u
#define KEY_QUERY_VALUE          0x0001u
#define KEY_SET_VALUE            0x0002u
#define KEY_CREATE_SUB_KEY       0x0004u
#define KEY_ENUMERATE_SUB_KEYS   0x0008u
#define KEY_NOTIFY               0x0010u
#define KEY_CREATE_LINK          0x0020u
#define KEY_READ                 0x00020019u
#define KEY_WRITE                0x00020006u
#define KEY_EXECUTE              0x00020019u
#define KEY_ALL_ACCESS           0x000F003Fu
#define REG_OPTION_RESERVED      0x00000000u
#define REG_OPTION_NON_VOLATILE  0x00000000u
#define REG_OPTION_VOLATILE      0x00000001u
#define REG_CREATED_NEW_KEY      0x00000001u
#define REG_OPENED_EXISTING_KEY  0x00000002u

// Code pages.
#define CP_ACP                   0u
#define CP_OEMCP                 1u
#define CP_MACCP                 2u
#define CP_THREAD_ACP            3u
#define CP_UTF7                  65000u
#define CP_UTF8                  65001u
#define MB_PRECOMPOSED           0x00000001u
#define MB_ERR_INVALID_CHARS     0x00000008u
#define WC_NO_BEST_FIT_CHARS     0x00000400u

// Message boxes and their results.
#define MB_OK                    0x00000000u
#define MB_OKCANCEL              0x00000001u
#define MB_ABORTRETRYIGNORE      0x00000002u
#define MB_YESNOCANCEL           0x00000003u
#define MB_YESNO                 0x00000004u
#define MB_RETRYCANCEL           0x00000005u
#define MB_TYPEMASK              0x0000000Fu
#define MB_ICONHAND              0x00000010u
#define MB_ICONERROR             0x00000010u
#define MB_ICONSTOP              0x00000010u
#define MB_ICONQUESTION          0x00000020u
#define MB_ICONEXCLAMATION       0x00000030u
#define MB_ICONWARNING           0x00000030u
#define MB_ICONASTERISK          0x00000040u
#define MB_ICONINFORMATION       0x00000040u
#define MB_DEFBUTTON1            0x00000000u
#define MB_DEFBUTTON2            0x00000100u
#define MB_DEFBUTTON3            0x00000200u
#define MB_APPLMODAL             0x00000000u
#define MB_SYSTEMMODAL           0x00001000u
#define MB_TASKMODAL             0x00002000u
#define MB_SETFOREGROUND         0x00010000u
#define MB_TOPMOST               0x00040000u
#define MB_SERVICE_NOTIFICATION  0x00200000u
#define IDOK                     1
#define IDCANCEL                 2
#define IDABORT                  3
#define IDRETRY                  4
#define IDIGNORE                 5
#define IDYES                    6
#define IDNO                     7

// Window messages, notifications and window calls used by dialogs.
#define WM_DESTROY               0x0002u
#define WM_SETTEXT               0x000Cu
#define WM_GETTEXT               0x000Du
#define WM_GETTEXTLENGTH         0x000Eu
#define WM_CLOSE                 0x0010u
#define WM_INITDIALOG            0x0110u
#define WM_COMMAND               0x0111u
#define EM_LIMITTEXT             0x00C5u
#define EM_SETLIMITTEXT          0x00C5u
#define BN_CLICKED               0u
#define SW_HIDE                  0
#define SW_SHOWNORMAL            1
#define SW_NORMAL                1
#define SW_SHOW                  5
#define SM_CXSCREEN              0
#define SM_CYSCREEN              1
#define HWND_TOP                 ((HWND)0)
#define SWP_NOSIZE               0x0001u
#define SWP_NOMOVE               0x0002u
#define SWP_NOZORDER             0x0004u
#define SWP_SHOWWINDOW           0x0040u
#define HELP_CONTEXT             0x0001u
#define HELP_QUIT                0x0002u
#define HELP_CONTENTS            0x0003u

// ---------------------------------------------------------------------------------------
// Resource and ordinal tables of our platform libraries
// ---------------------------------------------------------------------------------------
//
// A library loaded through LoadLibraryA declares what the real module would carry as
// exported C arrays; each array ends with an entry whose pointer member is null.
//
// - Exports by ordinal: `extern "C" const HvxOrdinal hvxOrdinals[]`. GetProcAddress with
//   MAKEINTRESOURCE(n) finds the entry with ordinal n and returns the exported C symbol of
//   that name. Example: `extern "C" const HvxOrdinal hvxOrdinals[] = {{8, "GetTableDir"}, {0, nullptr}};`
// - String table: `extern "C" const HvxStringResource hvxStrings[]`, read by LoadStringA.
// - Dialog templates: `extern "C" const HvxDialogTemplate hvxDialogs[]`, run by
//   DialogBoxParamA. A template is found by name (compared without case) or, for
//   MAKEINTRESOURCE names, by its id.
struct HvxOrdinal {
  WORD ordinal;
  const char* name;
};

struct HvxStringResource {
  UINT id;
  const char* text;
};

enum HvxControlKind : DWORD {
  HVX_CONTROL_STATIC = 0,    // a label
  HVX_CONTROL_EDIT = 1,      // a text field
  HVX_CONTROL_PASSWORD = 2,  // a text field whose text is not shown
  HVX_CONTROL_BUTTON = 3,    // a push button; pressing it sends WM_COMMAND with its id
};

struct HvxDialogControl {
  WORD id;
  HvxControlKind kind;
  const char* text;  // the template's text (may be overwritten by the dialog procedure)
  BOOL visible;
};

struct HvxDialogTemplate {
  const char* name;  // null ends the table
  WORD id;           // for MAKEINTRESOURCE names; 0 when the template has only a name
  const char* caption;
  const HvxDialogControl* controls;
  DWORD controlCount;
};

// Declared here so that a definition in a library (also one inside an extern "C" { } block)
// is exported; only the libraries that carry a table define it.
extern "C" {
extern const HvxOrdinal hvxOrdinals[];
extern const HvxStringResource hvxStrings[];
extern const HvxDialogTemplate hvxDialogs[];
}

extern "C" {

// ---------------------------------------------------------------------------------------
// Errors and handles
// ---------------------------------------------------------------------------------------

DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD error);
// Closes any handle of this layer but keys (RegCloseKey), searches (FindClose) and modules
// (FreeLibrary). Closing a pseudo-handle succeeds and does nothing.
BOOL WINAPI CloseHandle(HANDLE object);
// Duplicates a handle of the current process. Into the current process: any handle but
// keys, searches and modules. Into another process of this workstation (the target opened
// with OpenProcess): events, mutexes, semaphores and file mappings; the value stored in
// *targetHandle is valid only in the target process, which may use it at once, and the
// object stays alive for the target until it closes that handle or ends. Only the current
// process can be the source (else ERROR_INVALID_PARAMETER); other kinds into another
// process fail with ERROR_NOT_SUPPORTED.
BOOL WINAPI DuplicateHandle(HANDLE sourceProcess, HANDLE sourceHandle, HANDLE targetProcess,
                            LPHANDLE targetHandle, DWORD desiredAccess, BOOL inheritHandle,
                            DWORD options);
// TRUE when both handles of this process refer to the same kernel object (for example a
// mapping duplicated into this process and the one that arrived with a mailslot message).
BOOL WINAPI CompareObjectHandles(HANDLE first, HANDLE second);

// ---------------------------------------------------------------------------------------
// Synchronisation objects
// ---------------------------------------------------------------------------------------

// Create of an existing name returns a handle to the existing object and sets
// ERROR_ALREADY_EXISTS (the other arguments are then ignored); a name held by an object
// of another kind fails with ERROR_INVALID_HANDLE. A null or empty name creates an unnamed object.
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                           LPCSTR name);
HANDLE WINAPI OpenEventA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
BOOL WINAPI SetEvent(HANDLE event);
BOOL WINAPI ResetEvent(HANDLE event);

// Mutexes belong to a thread, may be obtained again by it, and are abandoned when the
// owning thread or its process ends: the next wait gets WAIT_ABANDONED (or
// WAIT_ABANDONED_0 + i) and owns the mutex.
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
HANDLE WINAPI OpenMutexA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
BOOL WINAPI ReleaseMutex(HANDLE mutex);  // ERROR_NOT_OWNER when the caller does not own it

HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount,
                               LONG maximumCount, LPCSTR name);
HANDLE WINAPI OpenSemaphoreA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
// ERROR_TOO_MANY_POSTS when the count would pass the maximum (the count is unchanged).
BOOL WINAPI ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);

// Waits on events, mutexes, semaphores, processes and threads.
DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll,
                                    DWORD milliseconds);

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section);
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);

LONG WINAPI InterlockedIncrement(LONG volatile* value);
LONG WINAPI InterlockedDecrement(LONG volatile* value);
LONG WINAPI InterlockedExchange(LONG volatile* target, LONG value);
LONG WINAPI InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);

// ---------------------------------------------------------------------------------------
// File mappings and memory
// ---------------------------------------------------------------------------------------

// Only the paging file (file INVALID_HANDLE_VALUE) is supported; a mapping of a real file
// fails with ERROR_CALL_NOT_IMPLEMENTED. A size of 0 fails with ERROR_INVALID_PARAMETER.
HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                                 DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR name);
HANDLE WINAPI OpenFileMappingA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
// The view lies below 4 GB. bytesToMap 0 maps from the offset to the end of the mapping.
LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh,
                            DWORD fileOffsetLow, SIZE_T bytesToMap);
BOOL WINAPI UnmapViewOfFile(LPCVOID baseAddress);  // ERROR_INVALID_ADDRESS when not a view
// For a view: its base and its size rounded up to whole pages (as the real call answers).
SIZE_T WINAPI VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION buffer, SIZE_T length);

// ---------------------------------------------------------------------------------------
// Processes and threads
// ---------------------------------------------------------------------------------------

DWORD WINAPI GetCurrentProcessId(void);
DWORD WINAPI GetCurrentThreadId(void);
HANDLE WINAPI GetCurrentProcess(void);  // the pseudo-handle 0xFFFFFFFF
HANDLE WINAPI GetCurrentThread(void);   // the pseudo-handle 0xFFFFFFFE

// Starts a real child process. The program is the application name when given, else the
// first token of the command line (quoted, or up to the first blank). A Windows path is
// mapped to a program of this workstation: its last component without ".exe" (as given,
// then in lower case) is looked up in hvx::programDir(), then on PATH; a path with '/'
// and no '\' is used as it is. The command line is split into the child's arguments by
// the Windows rules (blanks separate, double quotes group, 2n backslashes before a quote
// give n backslashes and the quote toggles, 2n+1 give n backslashes and a literal quote,
// "" inside quotes gives a quote). DETACHED_PROCESS starts the child in a session of its
// own with no terminal (its standard input and output are the null device; standard
// error stays, for diagnostics). The child gets no handles of ours: handles of this layer
// are never inheritable. Not found: ERROR_FILE_NOT_FOUND; not executable:
// ERROR_ACCESS_DENIED; not a program: ERROR_BAD_EXE_FORMAT. CREATE_SUSPENDED,
// DEBUG_PROCESS and STARTF_USESTDHANDLES fail with ERROR_CALL_NOT_IMPLEMENTED. The thread
// handle is a handle of its own (closing it does not affect the process).
BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine,
                           LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                           DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                           LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation);
// A process of this workstation by id (any process of the same user); waitable; the
// target of DuplicateHandle. ERROR_INVALID_PARAMETER when no such process runs.
HANDLE WINAPI OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
// STILL_ACTIVE while it runs; its exit status when it ended; for a process ended by a
// signal an NT-style status (0xC0000005 for a memory fault, 0xC000001D illegal instruction,
// 0xC0000094 arithmetic, 3 for abort, 0xC000013A interrupt or terminate, else
// 0xC0000000 + the signal number); the code given to TerminateProcess when it ended so.
// A process that is not a child of this one: once it has ended its exit code is not known
// here and the call fails with ERROR_NOT_SUPPORTED.
BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode);
DWORD WINAPI GetProcessId(HANDLE process);
void WINAPI ExitProcess(UINT exitCode);
void WINAPI Sleep(DWORD milliseconds);

// Threads of this process. The stack size is a hint (at least the system minimum).
// CREATE_SUSPENDED fails with ERROR_CALL_NOT_IMPLEMENTED.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                           LPTHREAD_START_ROUTINE startAddress, LPVOID parameter,
                           DWORD creationFlags, LPDWORD threadId);
BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// Cancels the thread at its next cancellation point (a blocking system call); its exit code
// becomes the given code. Use only on a thread that is blocked or about to block.
BOOL WINAPI TerminateThread(HANDLE thread, DWORD exitCode);

// ---------------------------------------------------------------------------------------
// Files and mailslots
// ---------------------------------------------------------------------------------------

// Regular files by path ('\' or '/' separators), or "\\.\mailslot\<name>" to open a
// mailslot for writing (ERROR_FILE_NOT_FOUND when no process created it). Other device
// names, drive letters and UNC names go to the kernel process (fileapi.h). Overlapped I/O is
// not supported.
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES attributes, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile);
// On a mailslot read handle: one whole message; with the read time-out 0 and no message,
// fails with ERROR_SEM_TIMEOUT; a message larger than the buffer fails with
// ERROR_INSUFFICIENT_BUFFER and stays queued. On a file, an OVERLAPPED record (if given)
// supplies the offset and the call completes synchronously.
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED overlapped);
// On a mailslot write handle: one message; a message larger than the mailslot's maximum
// fails with ERROR_INVALID_PARAMETER.
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED overlapped);
BOOL WINAPI FlushFileBuffers(HANDLE file);
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
BOOL WINAPI SetEndOfFile(HANDLE file);
BOOL WINAPI DeleteFileA(LPCSTR fileName);
DWORD WINAPI GetFileAttributesA(LPCSTR fileName);
BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES attributes);

// Directory search with '*' and '?' in the last path component, names compared without case.
HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData);
BOOL WINAPI FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA findData);  // ERROR_NO_MORE_FILES at the end
BOOL WINAPI FindClose(HANDLE search);

// A mailslot of this workstation (names compared without case). An existing name fails
// with ERROR_ALREADY_EXISTS. maxMessageSize 0 means any size (up to 64 KB). Messages are
// kept whole and in order of arrival; up to 4096 unread messages wait, after which writers
// wait (at most 2 s, then their write fails with ERROR_NOT_ENOUGH_MEMORY). A mailslot ends
// with its read handle; writes to it then fail with ERROR_FILE_NOT_FOUND.
HANDLE WINAPI CreateMailslotA(LPCSTR name, DWORD maxMessageSize, DWORD readTimeout,
                              LPSECURITY_ATTRIBUTES attributes);
BOOL WINAPI SetMailslotInfo(HANDLE mailslot, DWORD readTimeout);

// ---------------------------------------------------------------------------------------
// Libraries
// ---------------------------------------------------------------------------------------

// "wappc32.dll" (any case, with or without ".dll", with or without a directory) loads
// lib<name>.so from hvx::libraryDir() (or from the given directory). A library named in the
// workstation setting "missing_libraries" (a comma list of names such as
// "wappc32.dll,hvxsgn") or marked with hvx::win32::setLibraryMissing fails with
// ERROR_MOD_NOT_FOUND, as does one that is not there.
HMODULE WINAPI LoadLibraryA(LPCSTR libraryName);
BOOL WINAPI FreeLibrary(HMODULE module);
// By name, or by ordinal (MAKEINTRESOURCE(n)) through the library's hvxOrdinals table.
// ERROR_PROC_NOT_FOUND when missing.
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
// A module loaded by this process (through LoadLibraryA or linked in), by the same names;
// null gives the program's module.
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
// The module's directory and its Windows name: "<dir>/konfig2.dll" (the directory with '/'
// separators, as our file calls take it); for the program's module, the program's path.
// Cut to the buffer (and NUL-terminated) like the real call.
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// ---------------------------------------------------------------------------------------
// Version, code pages, time, strings
// ---------------------------------------------------------------------------------------

// From the workstation setting "platform": "95" answers Windows 95 (4.0.950,
// VER_PLATFORM_WIN32_WINDOWS), anything else Windows NT (4.0.1381, VER_PLATFORM_WIN32_NT).
// ERROR_INSUFFICIENT_BUFFER when dwOSVersionInfoSize is smaller than the record.
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA versionInformation);
DWORD WINAPI GetVersion(void);
UINT WINAPI GetOEMCP(void);  // workstation setting "oemcp", default 437
UINT WINAPI GetACP(void);    // workstation setting "ansicp", default 1252
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                               LPWSTR wideChar, int wideCharCount);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int wideCharCount,
                               LPSTR multiByte, int multiByteCount, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar);

DWORD WINAPI GetTickCount(void);
void WINAPI GetSystemTime(LPSYSTEMTIME systemTime);
void WINAPI GetLocalTime(LPSYSTEMTIME systemTime);
void WINAPI GetSystemTimeAsFileTime(LPFILETIME fileTime);
DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION timeZoneInformation);
BOOL WINAPI FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);

int WINAPI lstrlenA(LPCSTR string);
LPSTR WINAPI lstrcpyA(LPSTR destination, LPCSTR source);
LPSTR WINAPI lstrcpynA(LPSTR destination, LPCSTR source, int maxLength);
int WINAPI lstrcmpiA(LPCSTR first, LPCSTR second);
LPSTR WINAPI CharUpperA(LPSTR string);

// ---------------------------------------------------------------------------------------
// Registry (advapi32)
// ---------------------------------------------------------------------------------------
//
// HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS (and HKEY_CLASSES_ROOT) are hive files
// under the workstation root (hvx::workstationDir("registry"), "HKEY_CURRENT_USER.hive" ...),
// private to the user and shared by all processes; each change is read-modify-write under a
// file lock and replaces the hive atomically. Keys are opened with the access asked for
// (queries need KEY_QUERY_VALUE, enumerating subkeys KEY_ENUMERATE_SUB_KEYS, setting and
// deleting values KEY_SET_VALUE, creating a subkey KEY_CREATE_SUB_KEY on the parent; else
// ERROR_ACCESS_DENIED); a key deleted by another process gives ERROR_KEY_DELETED on handles
// still open to it. Volatile keys are not offered. A damaged hive fails every call on
// it with ERROR_BADDB and is never overwritten. Key and value names are compared without
// case and kept with their case; subkeys enumerate in name order, values in the order they
// were first set. Value data are stored exactly as given (no NUL is added to REG_SZ).
// The calls return the error number; they do not set the last error.

LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options,
                            REGSAM desired, LPSECURITY_ATTRIBUTES attributes, PHKEY result,
                            LPDWORD disposition);
LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LONG WINAPI RegCloseKey(HKEY key);
// *dataSize in: the buffer size; out: the data size. ERROR_MORE_DATA (with the size needed
// in *dataSize) when the buffer is too small; a null data pointer asks for the size only.
LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                             LPBYTE data, LPDWORD dataSize);
LONG WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type,
                           const BYTE* data, DWORD dataSize);
// *nameSize in: the buffer size in characters with the NUL; out: the name length without
// it. ERROR_MORE_DATA when the name does not fit, ERROR_NO_MORE_ITEMS past the last key.
LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                          LPSTR className, LPDWORD classSize, PFILETIME lastWriteTime);
LONG WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize,
                          LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
LONG WINAPI RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classSize, LPDWORD reserved,
                             LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                             LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                             LPDWORD securityDescriptorSize, PFILETIME lastWriteTime);
// ERROR_ACCESS_DENIED while the key has subkeys.
LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey);
LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName);
LONG WINAPI RegFlushKey(HKEY key);

// ---------------------------------------------------------------------------------------
// Security (advapi32): on this workstation a security descriptor decides the file
// permissions of the object it is given to (always readable and writable by the user who
// creates it; by the user's group and others as far as its access list grants access to
// Everyone, Authenticated Users or Users; a null access list grants everybody full access).
// ---------------------------------------------------------------------------------------

BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl,
                                      BOOL daclDefaulted);
BOOL WINAPI IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor);
BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount,
                                     DWORD subAuthority0, DWORD subAuthority1, DWORD subAuthority2,
                                     DWORD subAuthority3, DWORD subAuthority4, DWORD subAuthority5,
                                     DWORD subAuthority6, DWORD subAuthority7, PSID* sid);
PVOID WINAPI FreeSid(PSID sid);
DWORD WINAPI GetLengthSid(PSID sid);
BOOL WINAPI IsValidSid(PSID sid);
BOOL WINAPI EqualSid(PSID first, PSID second);
BOOL WINAPI CopySid(DWORD destinationLength, PSID destination, PSID source);
BOOL WINAPI InitializeAcl(PACL acl, DWORD aclLength, DWORD aclRevision);
BOOL WINAPI AddAccessAllowedAce(PACL acl, DWORD aceRevision, DWORD accessMask, PSID sid);
BOOL WINAPI IsValidAcl(PACL acl);
// The current process's token; TokenUser gives the user's SID (S-1-5-21-0-0-0-<uid>).
BOOL WINAPI OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token);
BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass,
                                LPVOID information, DWORD informationLength, PDWORD returnLength);

// ---------------------------------------------------------------------------------------
// Dialogs, message boxes and help (user32). These go to the prompt hook (hvxprompt.h):
// scripted in tests, a console prompt in an interactive tool, Cancel everywhere else;
// they never wait for a person who is not there.
// ---------------------------------------------------------------------------------------

// Runs a modal dialog from a template of the module's hvxDialogs table: sends WM_INITDIALOG
// (lParam = initParam), then hands the dialog to the prompt hook and sends WM_COMMAND for the
// button it pressed, until the procedure calls EndDialog; then WM_DESTROY. Returns the
// EndDialog result; -1 when the module or the template is missing.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner,
                               DLGPROC dialogProc, LPARAM initParam);
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
HWND WINAPI GetDlgItem(HWND dialog, int id);
BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount);
// WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH and EM_LIMITTEXT on controls; WM_SETTEXT,
// WM_GETTEXT and WM_CLOSE on the dialog.
LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);
int WINAPI GetWindowTextA(HWND window, LPSTR text, int maxCount);
BOOL WINAPI ShowWindow(HWND window, int command);
BOOL WINAPI EnableWindow(HWND window, BOOL enable);
HWND WINAPI SetFocus(HWND window);
BOOL WINAPI SetForegroundWindow(HWND window);
BOOL WINAPI BringWindowToTop(HWND window);
BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
HWND WINAPI GetDesktopWindow(void);
int WINAPI GetSystemMetrics(int index);
BOOL WINAPI IsWindow(HWND window);
// The string with that id from the module's hvxStrings table, cut to size - 1 characters
// and NUL-terminated; 0 when there is none.
int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
// Passed to the prompt hook's help step; TRUE.
BOOL WINAPI WinHelpA(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data);
// Through the prompt hook. Nobody to answer: IDCANCEL when the box has Cancel, else IDNO
// for Yes/No, IDABORT for Abort/Retry/Ignore, IDOK for OK alone.
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

}  // extern "C"

#include "hvxprompt.h"
#include "hvxwin32.h"
#include "memoryapi.h"
#include "fileapi.h"
#include "ioapiset.h"
#include "winioctl.h"
