// The native calls of ntdll that the system uses (NtOpenFile, NtFsControlFile, the
// information calls and their records) and the translation of NT statuses to Win32 errors.
#pragma once

#include "ntdef.h"
#include "windows.h"

// Create options of NtOpenFile.
#define FILE_DIRECTORY_FILE 0x00000001u
#define FILE_WRITE_THROUGH 0x00000002u
#define FILE_SEQUENTIAL_ONLY 0x00000004u
#define FILE_SYNCHRONOUS_IO_ALERT 0x00000010u
#define FILE_SYNCHRONOUS_IO_NONALERT 0x00000020u
#define FILE_NON_DIRECTORY_FILE 0x00000040u
#define FILE_CREATE_TREE_CONNECTION 0x00000080u
#ifndef FILE_READ_ATTRIBUTES
#define FILE_READ_ATTRIBUTES 0x0080u
#endif

extern "C" {

VOID WINAPI RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source);
// The Win32 error of an NT status (the one table of this layer).
ULONG WINAPI RtlNtStatusToDosError(NTSTATUS status);

// Opens an NT path ("\Device\hvxsfrdr", "\??\X:\...") through the kernel process; the handle
// is a handle of this layer (CloseHandle or NtClose). No root directory.
NTSTATUS WINAPI NtOpenFile(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, PIO_STATUS_BLOCK ioStatus,
                           ULONG shareAccess, ULONG openOptions);
// One read or write of at most 4 MB. Synchronous only: no event and no APC routine (else
// STATUS_NOT_IMPLEMENTED); the call returns with the request complete, also on a file opened
// without FILE_SYNCHRONOUS_IO_*, which must then name the offset. A null offset uses the
// file's current position.
NTSTATUS WINAPI NtReadFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apcRoutine, PVOID apcContext,
                           PIO_STATUS_BLOCK ioStatus, PVOID buffer, ULONG length, PLARGE_INTEGER byteOffset,
                           PULONG key);
NTSTATUS WINAPI NtWriteFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apcRoutine, PVOID apcContext,
                            PIO_STATUS_BLOCK ioStatus, PVOID buffer, ULONG length, PLARGE_INTEGER byteOffset,
                            PULONG key);
// Synchronous only: no event and no APC routine (else STATUS_NOT_IMPLEMENTED).
NTSTATUS WINAPI NtFsControlFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apcRoutine, PVOID apcContext,
                                PIO_STATUS_BLOCK ioStatus, ULONG code, PVOID input, ULONG inputLength, PVOID output,
                                ULONG outputLength);
NTSTATUS WINAPI NtDeviceIoControlFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apcRoutine, PVOID apcContext,
                                      PIO_STATUS_BLOCK ioStatus, ULONG code, PVOID input, ULONG inputLength,
                                      PVOID output, ULONG outputLength);
NTSTATUS WINAPI NtClose(HANDLE handle);
// One information class of an open file or of its volume, through the kernel process; the
// class is the NT class number. The answer's bytes are copied bounded by the length, and
// ioStatus carries the status and byte count (a warning such as STATUS_BUFFER_OVERFLOW keeps
// the bytes).
NTSTATUS WINAPI NtQueryInformationFile(HANDLE file, PIO_STATUS_BLOCK ioStatus, PVOID information, ULONG length,
                                       ULONG infoClass);
NTSTATUS WINAPI NtSetInformationFile(HANDLE file, PIO_STATUS_BLOCK ioStatus, PVOID information, ULONG length,
                                     ULONG infoClass);
NTSTATUS WINAPI NtQueryVolumeInformationFile(HANDLE file, PIO_STATUS_BLOCK ioStatus, PVOID information, ULONG length,
                                             ULONG infoClass);

}  // extern "C"
