// The file-system side of the NT kernel's exports, on top of ntddk.h: the common FCB header
// and the fast-I/O table, access tokens and impersonation (Se and Ps token routines,
// SeExports), and the UNC provider router (FsRtlRegisterUncProvider, QUERY_PATH records).
// The cache manager's calls come with the cache manager; the file object's
// SectionObjectPointer and PrivateCacheMap are where it attaches.
#pragma once

#include "ntddk.h"

// ---------------------------------------------------------------------------------------
// File-system records
// ---------------------------------------------------------------------------------------

typedef enum _FAST_IO_POSSIBLE { FastIoIsNotPossible = 0, FastIoIsPossible = 1, FastIoIsQuestionable = 2 } FAST_IO_POSSIBLE;

typedef struct _FSRTL_COMMON_FCB_HEADER {
  CSHORT NodeTypeCode;
  CSHORT NodeByteSize;
  UCHAR Flags;
  UCHAR IsFastIoPossible;
  UCHAR Flags2;
  UCHAR Reserved;
  PERESOURCE Resource;
  PERESOURCE PagingIoResource;
  LARGE_INTEGER AllocationSize;
  LARGE_INTEGER FileSize;
  LARGE_INTEGER ValidDataLength;
} FSRTL_COMMON_FCB_HEADER, *PFSRTL_COMMON_FCB_HEADER;

typedef BOOLEAN (*PFAST_IO_CHECK_IF_POSSIBLE)(PFILE_OBJECT file, PLARGE_INTEGER offset, ULONG length, BOOLEAN wait,
                                              ULONG lockKey, BOOLEAN checkForRead, PIO_STATUS_BLOCK status,
                                              PDEVICE_OBJECT device);
typedef BOOLEAN (*PFAST_IO_READ)(PFILE_OBJECT file, PLARGE_INTEGER offset, ULONG length, BOOLEAN wait, ULONG lockKey,
                                 PVOID buffer, PIO_STATUS_BLOCK status, PDEVICE_OBJECT device);
typedef BOOLEAN (*PFAST_IO_WRITE)(PFILE_OBJECT file, PLARGE_INTEGER offset, ULONG length, BOOLEAN wait,
                                  ULONG lockKey, PVOID buffer, PIO_STATUS_BLOCK status, PDEVICE_OBJECT device);
typedef BOOLEAN (*PFAST_IO_QUERY_BASIC_INFO)(PFILE_OBJECT file, BOOLEAN wait, PFILE_BASIC_INFORMATION buffer,
                                             PIO_STATUS_BLOCK status, PDEVICE_OBJECT device);
typedef BOOLEAN (*PFAST_IO_QUERY_STANDARD_INFO)(PFILE_OBJECT file, BOOLEAN wait, PFILE_STANDARD_INFORMATION buffer,
                                                PIO_STATUS_BLOCK status, PDEVICE_OBJECT device);
typedef BOOLEAN (*PFAST_IO_QUERY_NETWORK_OPEN_INFO)(PFILE_OBJECT file, BOOLEAN wait,
                                                    PFILE_NETWORK_OPEN_INFORMATION buffer, PIO_STATUS_BLOCK status,
                                                    PDEVICE_OBJECT device);
typedef VOID (*PFAST_IO_ACQUIRE_FILE)(PFILE_OBJECT file);
typedef VOID (*PFAST_IO_RELEASE_FILE)(PFILE_OBJECT file);

// The fast-I/O table in the system's order; entries this kernel never calls are kept as
// plain pointers so that the table keeps its size (112 bytes on the original, more here).
typedef struct _FAST_IO_DISPATCH {
  ULONG SizeOfFastIoDispatch;
  PFAST_IO_CHECK_IF_POSSIBLE FastIoCheckIfPossible;
  PFAST_IO_READ FastIoRead;
  PFAST_IO_WRITE FastIoWrite;
  PFAST_IO_QUERY_BASIC_INFO FastIoQueryBasicInfo;
  PFAST_IO_QUERY_STANDARD_INFO FastIoQueryStandardInfo;
  PVOID FastIoLock;
  PVOID FastIoUnlockSingle;
  PVOID FastIoUnlockAll;
  PVOID FastIoUnlockAllByKey;
  PVOID FastIoDeviceControl;
  PFAST_IO_ACQUIRE_FILE AcquireFileForNtCreateSection;
  PFAST_IO_RELEASE_FILE ReleaseFileForNtCreateSection;
  PVOID FastIoDetachDevice;
  PFAST_IO_QUERY_NETWORK_OPEN_INFO FastIoQueryNetworkOpenInfo;
  PVOID AcquireForModWrite;
  PVOID MdlRead;
  PVOID MdlReadComplete;
  PVOID PrepareMdlWrite;
  PVOID MdlWriteComplete;
  PVOID FastIoReadCompressed;
  PVOID FastIoWriteCompressed;
  PVOID MdlReadCompleteCompressed;
  PVOID MdlWriteCompleteCompressed;
  PVOID FastIoQueryOpen;
  PVOID ReleaseForModWrite;
  PVOID AcquireForCcFlush;
  PVOID ReleaseForCcFlush;
} FAST_IO_DISPATCH, *PFAST_IO_DISPATCH;

// The UNC provider router's records (IOCTL_REDIR_QUERY_PATH, method neither).
typedef struct _QUERY_PATH_REQUEST {
  ULONG PathNameLength;  // bytes
  PIO_SECURITY_CONTEXT SecurityContext;
  WCHAR FilePathName[1];
} QUERY_PATH_REQUEST, *PQUERY_PATH_REQUEST;

typedef struct _QUERY_PATH_RESPONSE {
  ULONG LengthAccepted;  // bytes of FilePathName the provider claims
} QUERY_PATH_RESPONSE, *PQUERY_PATH_RESPONSE;

// ---------------------------------------------------------------------------------------
// Tokens
// ---------------------------------------------------------------------------------------

typedef enum _TOKEN_INFORMATION_CLASS : int { TokenUser = 1, TokenGroups = 2, TokenType = 8, TokenImpersonationLevel = 9 } TOKEN_INFORMATION_CLASS;
typedef enum _TOKEN_TYPE { TokenPrimary = 1, TokenImpersonation = 2 } TOKEN_TYPE;
typedef enum _THREADINFOCLASS : int { ThreadImpersonationToken = 5 } THREADINFOCLASS;

typedef struct _SID_AND_ATTRIBUTES {
  PSID Sid;
  ULONG Attributes;
} SID_AND_ATTRIBUTES, *PSID_AND_ATTRIBUTES;

typedef struct _TOKEN_USER {
  SID_AND_ATTRIBUTES User;
} TOKEN_USER, *PTOKEN_USER;

#define TOKEN_ASSIGN_PRIMARY 0x0001u
#define TOKEN_DUPLICATE      0x0002u
#define TOKEN_IMPERSONATE    0x0004u
#define TOKEN_QUERY          0x0008u
#define TOKEN_ALL_ACCESS     0x000F01FFu

// The well-known SIDs of this kernel. The user SIDs of processes are S-1-5-21-0-0-0-<uid>,
// as the Win32 layer's tokens give them.
typedef struct _SE_EXPORTS {
  PSID SeNullSid;
  PSID SeWorldSid;
  PSID SeLocalSid;
  PSID SeCreatorOwnerSid;
  PSID SeNtAuthoritySid;
  PSID SeLocalSystemSid;
  PSID SeAliasAdminsSid;
  PSID SeAliasUsersSid;
  PSID SeAuthenticatedUsersSid;
  PSID SeInteractiveSid;
} SE_EXPORTS, *PSE_EXPORTS;

typedef struct _SECURITY_CLIENT_CONTEXT {
  SECURITY_QUALITY_OF_SERVICE SecurityQos;
  PACCESS_TOKEN ClientToken;
  BOOLEAN DirectlyAccessClientToken;
  BOOLEAN DirectAccessEffectiveOnly;
  BOOLEAN ServerIsRemote;
} SECURITY_CLIENT_CONTEXT, *PSECURITY_CLIENT_CONTEXT;

extern "C" {

extern PSE_EXPORTS SeExports;

VOID SeCaptureSubjectContext(PSECURITY_SUBJECT_CONTEXT context);
VOID SeReleaseSubjectContext(PSECURITY_SUBJECT_CONTEXT context);
VOID SeLockSubjectContext(PSECURITY_SUBJECT_CONTEXT context);
VOID SeUnlockSubjectContext(PSECURITY_SUBJECT_CONTEXT context);
#define SeQuerySubjectContextToken(c) \
  ((c)->ClientToken ? (c)->ClientToken : (c)->PrimaryToken)
// TokenUser: a TOKEN_USER with the SID behind it, allocated from pool; free with ExFreePool.
NTSTATUS SeQueryInformationToken(PACCESS_TOKEN token, TOKEN_INFORMATION_CLASS infoClass, PVOID* information);
BOOLEAN SeTokenIsAdmin(PACCESS_TOKEN token);
TOKEN_TYPE SeTokenType(PACCESS_TOKEN token);
// Checks a desired access against a descriptor's DACL for the token's user (and Everyone).
BOOLEAN SeAccessCheck(PSECURITY_DESCRIPTOR descriptor, PSECURITY_SUBJECT_CONTEXT subject, BOOLEAN locked,
                      ACCESS_MASK desired, ACCESS_MASK previouslyGranted, PVOID privileges, PVOID genericMapping,
                      KPROCESSOR_MODE mode, PACCESS_MASK granted, PNTSTATUS status);
NTSTATUS SeCreateClientSecurity(PETHREAD client, PSECURITY_QUALITY_OF_SERVICE qos, BOOLEAN remote,
                                PSECURITY_CLIENT_CONTEXT context);
NTSTATUS SeImpersonateClientEx(PSECURITY_CLIENT_CONTEXT context, PETHREAD server);
VOID SeDeleteClientSecurity(PSECURITY_CLIENT_CONTEXT context);

PACCESS_TOKEN PsReferencePrimaryToken(PEPROCESS process);
VOID PsDereferencePrimaryToken(PACCESS_TOKEN token);
PACCESS_TOKEN PsReferenceImpersonationToken(PETHREAD thread, PBOOLEAN copyOnOpen, PBOOLEAN effectiveOnly,
                                            PSECURITY_IMPERSONATION_LEVEL level);
VOID PsDereferenceImpersonationToken(PACCESS_TOKEN token);
NTSTATUS PsImpersonateClient(PETHREAD thread, PACCESS_TOKEN token, BOOLEAN copyOnOpen, BOOLEAN effectiveOnly,
                             SECURITY_IMPERSONATION_LEVEL level);
VOID PsRevertToSelf(void);

NTSTATUS ZwOpenProcessTokenEx(HANDLE process, ACCESS_MASK access, ULONG attributes, PHANDLE token);
NTSTATUS ZwOpenThreadTokenEx(HANDLE thread, ACCESS_MASK access, BOOLEAN openAsSelf, ULONG attributes, PHANDLE token);
NTSTATUS ZwDuplicateToken(HANDLE existing, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, BOOLEAN effectiveOnly,
                          TOKEN_TYPE type, PHANDLE newToken);
NTSTATUS ZwQueryInformationToken(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, PVOID information, ULONG length,
                                 PULONG returnLength);
// ThreadImpersonationToken with a token handle (or null to revert) on NtCurrentThread().
NTSTATUS ZwSetInformationThread(HANDLE thread, THREADINFOCLASS infoClass, PVOID information, ULONG length);
#define NtCurrentProcess() ((HANDLE)(LONG_PTR)-1)
#define NtCurrentThread() ((HANDLE)(LONG_PTR)-2)
#define ZwCurrentProcess() NtCurrentProcess()
#define ZwCurrentThread() NtCurrentThread()

// The UNC provider router: a "\??\UNC\system\share\..." open (a "\\system\share" name)
// asks each registered provider with IOCTL_REDIR_QUERY_PATH, in the opener's context, and
// hands the open to the provider that accepted the longest prefix.
// Whether a status is one a file system is expected to raise or return (else a guard turns it
// into STATUS_UNEXPECTED_IO_ERROR).
BOOLEAN FsRtlIsNtstatusExpected(NTSTATUS status);

// The security descriptor of an object (devices keep theirs in DEVICE_OBJECT::SecurityDescriptor);
// changes a caller makes through it apply to the object. Released with ObReleaseObjectSecurity.
NTSTATUS ObGetObjectSecurity(PVOID object, PSECURITY_DESCRIPTOR* descriptor, PBOOLEAN memoryAllocated);
VOID ObReleaseObjectSecurity(PSECURITY_DESCRIPTOR descriptor, BOOLEAN memoryAllocated);

NTSTATUS FsRtlRegisterUncProvider(PHANDLE handle, PUNICODE_STRING redirectorDeviceName, BOOLEAN mailslotsSupported);
VOID FsRtlDeregisterUncProvider(HANDLE handle);

}  // extern "C"
