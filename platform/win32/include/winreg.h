// The registry calls (advapi32) over the hive files of the workstation root, with the
// predefined keys, value types, key access rights and options.
#pragma once

#include "winbase.h"
#include "windef.h"
#include "winerror.h"
#include "winnt.h"

// HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS (and HKEY_CLASSES_ROOT) are hive files
// under the workstation root (hvx::workstationDir("registry"), "HKEY_CURRENT_USER.hive" ...),
// private to the user and shared by all processes; each change is read-modify-write under a
// file lock and replaces the hive atomically. Keys are opened with the access asked for
// (queries need KEY_QUERY_VALUE, enumerating subkeys KEY_ENUMERATE_SUB_KEYS, setting and
// deleting values KEY_SET_VALUE, creating a subkey KEY_CREATE_SUB_KEY on the parent; else
// ERROR_ACCESS_DENIED); a deleted key gives ERROR_KEY_DELETED to every later call on handles
// still open to it (RegCloseKey excepted), also once a key of that name has been made again,
// as long as it was deleted through this process (a key deleted by another process and made
// again there looks alive again to such a handle). Volatile keys are not offered. A damaged hive fails every call on
// it with ERROR_BADDB and is never overwritten. Key and value names are compared without
// case and kept with their case; subkeys enumerate in name order, values in the order they
// were first set. Value data are stored exactly as given (no NUL is added to REG_SZ); a
// REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ stored without its terminating NUL is read with one
// when the buffer has room for it (the size reported stays the size stored). Trailing
// backslashes of a subkey name are ignored; an empty component elsewhere is ERROR_BAD_PATHNAME.
// The calls return the error number; they do not set the last error.

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003u)
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_EXECUTE 0x00020019u
#define KEY_ALL_ACCESS 0x000F003Fu
#define REG_OPTION_RESERVED 0x00000000u
#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_OPTION_VOLATILE 0x00000001u
#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

extern "C" {

LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options, REGSAM desired,
                            LPSECURITY_ATTRIBUTES attributes, PHKEY result, LPDWORD disposition);
LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LONG WINAPI RegCloseKey(HKEY key);
// *dataSize in: the buffer size; out: the data size. ERROR_MORE_DATA (with the size needed
// in *dataSize) when the buffer is too small; a null data pointer asks for the size only (0
// for a missing value, with ERROR_FILE_NOT_FOUND).
LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
LONG WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
// *nameSize in: the buffer size in characters with the NUL; out: the name length without
// it. ERROR_MORE_DATA when the name does not fit, ERROR_NO_MORE_ITEMS past the last key.
LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR className,
                          LPDWORD classSize, PFILETIME lastWriteTime);
// The name's count as for RegEnumKeyExA, the data's as for RegQueryValueExA. When either the
// name or the data does not fit: ERROR_MORE_DATA with the type and the data size filled in,
// and the name, its count and the data left alone.
LONG WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize, LPDWORD reserved, LPDWORD type,
                          LPBYTE data, LPDWORD dataSize);
LONG WINAPI RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classSize, LPDWORD reserved, LPDWORD subKeys,
                             LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                             LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptorSize,
                             PFILETIME lastWriteTime);
// ERROR_ACCESS_DENIED while the key has subkeys. An empty subKey deletes the key the handle
// names (a predefined root: ERROR_ACCESS_DENIED).
LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey);
LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName);
// Changes are on disk when their call returns; ERROR_KEY_DELETED for a deleted key.
LONG WINAPI RegFlushKey(HKEY key);

}  // extern "C"
