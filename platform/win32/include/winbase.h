// The kernel32 and advapi32 calls of the Win32 subset: last error and handles,
// synchronisation objects, file mappings, processes and threads, files and mailslots,
// libraries, version, clocks and time, narrow strings, and security descriptors, with their
// records and constants.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "winnt.h"

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);
typedef LPTHREAD_START_ROUTINE PTHREAD_START_ROUTINE;

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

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

#define TIME_ZONE_ID_UNKNOWN 0u
#define TIME_ZONE_ID_STANDARD 1u
#define TIME_ZONE_ID_DAYLIGHT 2u
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu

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

// A process-local recursive lock. The storage is opaque; use only the calls below.
typedef struct _CRITICAL_SECTION {
  alignas(16) unsigned char opaque[64];
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;

#define INVALID_HANDLE_VALUE ((HANDLE)(ULONG_PTR)0xFFFFFFFFu)
#define INFINITE 0xFFFFFFFFu

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 0x00000103u
#define MAXIMUM_WAIT_OBJECTS 64u

// Files.
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

// File mappings and views.
#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

// Mailslots.
#define MAILSLOT_WAIT_FOREVER 0xFFFFFFFFu
#define MAILSLOT_NO_MESSAGE 0xFFFFFFFFu

// Process creation.
#define DEBUG_PROCESS 0x00000001u
#define DEBUG_ONLY_THIS_PROCESS 0x00000002u
#define CREATE_SUSPENDED 0x00000004u
#define DETACHED_PROCESS 0x00000008u
#define CREATE_NEW_CONSOLE 0x00000010u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define CREATE_NEW_PROCESS_GROUP 0x00000200u
#define CREATE_NO_WINDOW 0x08000000u
#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESTDHANDLES 0x00000100u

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
BOOL WINAPI DuplicateHandle(HANDLE sourceProcess, HANDLE sourceHandle, HANDLE targetProcess, LPHANDLE targetHandle,
                            DWORD desiredAccess, BOOL inheritHandle, DWORD options);
// TRUE when both handles of this process refer to the same kernel object (for example a
// mapping duplicated into this process and the one that arrived with a mailslot message).
BOOL WINAPI CompareObjectHandles(HANDLE first, HANDLE second);

// ---------------------------------------------------------------------------------------
// Synchronisation objects
// ---------------------------------------------------------------------------------------

// Create of an existing name returns a handle to the existing object and sets
// ERROR_ALREADY_EXISTS (the other arguments are then ignored); a name held by an object
// of another kind fails with ERROR_INVALID_HANDLE. A null or empty name creates an unnamed object.
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE WINAPI OpenEventA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
BOOL WINAPI SetEvent(HANDLE event);
BOOL WINAPI ResetEvent(HANDLE event);

// Mutexes belong to a thread, may be obtained again by it, and are abandoned when the
// owning thread or its process ends: the next wait gets WAIT_ABANDONED (or
// WAIT_ABANDONED_0 + i) and owns the mutex.
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
HANDLE WINAPI OpenMutexA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
BOOL WINAPI ReleaseMutex(HANDLE mutex);  // ERROR_NOT_OWNER when the caller does not own it

HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCSTR name);
HANDLE WINAPI OpenSemaphoreA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
// ERROR_TOO_MANY_POSTS when the count would pass the maximum (the count is unchanged).
BOOL WINAPI ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);

// Waits on events, mutexes, semaphores, processes and threads.
DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);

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
HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximumSizeHigh,
                                 DWORD maximumSizeLow, LPCSTR name);
HANDLE WINAPI OpenFileMappingA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
// The view lies below 4 GB. bytesToMap 0 maps from the offset to the end of the mapping.
LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                            SIZE_T bytesToMap);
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
BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                           LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                           LPPROCESS_INFORMATION processInformation);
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
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE startAddress,
                           LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// Cancels the thread at its next cancellation point: a blocking system call, or a wait or
// Sleep of this layer (also one it is blocked in now, WaitForSingleObject(INFINITE) among
// them). Its exit code becomes the given code; a mutex it owns is abandoned for the next
// waiter. Use only on a thread that is blocked or about to block.
BOOL WINAPI TerminateThread(HANDLE thread, DWORD exitCode);

// ---------------------------------------------------------------------------------------
// Files and mailslots
// ---------------------------------------------------------------------------------------

// Regular files by path ('\' or '/' separators), or "\\.\mailslot\<name>" to open a
// mailslot for writing (ERROR_FILE_NOT_FOUND when no process created it). Other device
// names, drive letters and UNC names go to the kernel process (fileapi.h). Overlapped I/O is
// not supported.
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                          DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// On a mailslot read handle: one whole message; with the read time-out 0 and no message,
// fails with ERROR_SEM_TIMEOUT; a message larger than the buffer fails with
// ERROR_INSUFFICIENT_BUFFER and stays queued. On a file, an OVERLAPPED record (if given)
// supplies the offset and the call completes synchronously.
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
// On a mailslot write handle: one message; a message larger than the mailslot's maximum
// fails with ERROR_INVALID_PARAMETER.
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped);
BOOL WINAPI FlushFileBuffers(HANDLE file);
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
BOOL WINAPI SetEndOfFile(HANDLE file);
BOOL WINAPI DeleteFileA(LPCSTR fileName);
DWORD WINAPI GetFileAttributesA(LPCSTR fileName);
BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES attributes);
// Local files only: an empty folder removed, a file or folder renamed (an existing target is
// not replaced), and the read-only attribute kept as the owner's write permission.
BOOL WINAPI RemoveDirectoryA(LPCSTR pathName);
BOOL WINAPI MoveFileA(LPCSTR existingName, LPCSTR newName);
BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD attributes);

// Directory search with '*' and '?' in the last path component, names compared without case.
HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData);
BOOL WINAPI FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA findData);  // ERROR_NO_MORE_FILES at the end
BOOL WINAPI FindClose(HANDLE search);

// A mailslot of this workstation (names compared without case). An existing name fails
// with ERROR_ALREADY_EXISTS. maxMessageSize 0 means any size (up to 64 KB). Messages are
// kept whole and in order of arrival; up to 4096 unread messages wait, after which writers
// wait (at most 2 s, then their write fails with ERROR_NOT_ENOUGH_MEMORY). A mailslot ends
// with its read handle; writes to it then fail with ERROR_FILE_NOT_FOUND.
HANDLE WINAPI CreateMailslotA(LPCSTR name, DWORD maxMessageSize, DWORD readTimeout, LPSECURITY_ATTRIBUTES attributes);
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
// Version, clocks and time, strings
// ---------------------------------------------------------------------------------------

// From the workstation setting "platform": "95" answers Windows 95 (4.0.950,
// VER_PLATFORM_WIN32_WINDOWS), anything else Windows NT (4.0.1381, VER_PLATFORM_WIN32_NT).
// ERROR_INSUFFICIENT_BUFFER when dwOSVersionInfoSize is smaller than the record.
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA versionInformation);
DWORD WINAPI GetVersion(void);
// "C:\WINDOWS" on a Windows 95 workstation, "C:\WINNT" on NT: its length when the buffer
// holds it with the terminator, else the size needed (terminator included) and nothing written.
UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size);

DWORD WINAPI GetTickCount(void);
void WINAPI GetSystemTime(LPSYSTEMTIME systemTime);
void WINAPI GetLocalTime(LPSYSTEMTIME systemTime);
void WINAPI GetSystemTimeAsFileTime(LPFILETIME fileTime);
DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION timeZoneInformation);
BOOL WINAPI FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);
BOOL WINAPI DosDateTimeToFileTime(WORD fatDate, WORD fatTime, LPFILETIME fileTime);

int WINAPI lstrlenA(LPCSTR string);
LPSTR WINAPI lstrcpyA(LPSTR destination, LPCSTR source);
LPSTR WINAPI lstrcpynA(LPSTR destination, LPCSTR source, int maxLength);
int WINAPI lstrcmpiA(LPCSTR first, LPCSTR second);

// ---------------------------------------------------------------------------------------
// Security (advapi32): on this workstation a security descriptor decides the file
// permissions of the object it is given to (always readable and writable by the user who
// creates it; by the user's group and others as far as its access list grants access to
// Everyone, Authenticated Users or Users; a null access list grants everybody full access).
// ---------------------------------------------------------------------------------------

BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl, BOOL daclDefaulted);
BOOL WINAPI IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor);
BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount, DWORD subAuthority0,
                                     DWORD subAuthority1, DWORD subAuthority2, DWORD subAuthority3, DWORD subAuthority4,
                                     DWORD subAuthority5, DWORD subAuthority6, DWORD subAuthority7, PSID* sid);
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
BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information,
                                DWORD informationLength, PDWORD returnLength);
// The SID of a workstation account ("DOMAIN\user" or "user"; the user part is a login name of
// this machine, any case): S-1-5-21-0-0-0-<uid>. The domain given, or "HVX", comes back as
// the account's domain. Sizes as the real call (ERROR_INSUFFICIENT_BUFFER with the sizes
// needed); ERROR_NONE_MAPPED for an unknown account.
typedef enum _SID_NAME_USE { SidTypeUser = 1, SidTypeGroup, SidTypeDomain } SID_NAME_USE, *PSID_NAME_USE;
BOOL WINAPI LookupAccountNameW(LPCWSTR systemName, LPCWSTR accountName, PSID sid, LPDWORD sidSize,
                               LPWSTR domainName, LPDWORD domainSize, PSID_NAME_USE use);

}  // extern "C"
