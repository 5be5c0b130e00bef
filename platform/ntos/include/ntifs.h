// The file-system side of the NT kernel's exports, on top of ntddk.h: the common FCB header
// and the fast-I/O table, access tokens and impersonation (Se and Ps token routines,
// SeExports), the UNC provider router (FsRtlRegisterUncProvider, QUERY_PATH records), the
// cache manager (Cc), the memory manager's section calls (Mm) and the generic fast-I/O copy
// routines (FsRtlCopyRead, FsRtlCopyWrite).
//
// The cache manager keeps 4096-byte pages of each cached file (one shared cache map per
// SECTION_OBJECT_POINTERS, one private cache map per file object that initialised caching).
// A miss is read by a paging read IRP (IRP_PAGING_IO | IRP_NOCACHE, IRP_MJ_READ) sent to the
// file system on the caller's thread, nested inside the caller's own request; dirty pages are
// written by paging write IRPs, by CcFlushCache on the caller's thread or by the lazy writer
// thread after it has taken the file system's AcquireForLazyWrite callback (it holds no lock
// of its own while it waits for that callback or for the write). A paging write that fails
// leaves its pages dirty for the next pass. The total of cached pages is bounded; clean pages
// are evicted, dirty ones never.
//
// The layer's stand-in for structured exceptions: a failed paging read (an in-page error)
// raises hvx::ntos::NtStatusError carrying the paging read's own status (what NT's
// STATUS_IN_PAGE_ERROR carries in its third parameter), with inPageError() set. CcCopyRead and
// CcCopyWrite raise it to their caller, whose exception guard catches that type.
#pragma once

#include "ntddk.h"

// ---------------------------------------------------------------------------------------
// File-system records
// ---------------------------------------------------------------------------------------

typedef enum _FAST_IO_POSSIBLE {
  FastIoIsNotPossible = 0,
  FastIoIsPossible = 1,
  FastIoIsQuestionable = 2
} FAST_IO_POSSIBLE;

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
typedef BOOLEAN (*PFAST_IO_WRITE)(PFILE_OBJECT file, PLARGE_INTEGER offset, ULONG length, BOOLEAN wait, ULONG lockKey,
                                  PVOID buffer, PIO_STATUS_BLOCK status, PDEVICE_OBJECT device);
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

// ---------------------------------------------------------------------------------------
// Cache manager
// ---------------------------------------------------------------------------------------

#ifndef STATUS_IN_PAGE_ERROR
#define STATUS_IN_PAGE_ERROR ((NTSTATUS)0xC0000006)
#endif

typedef struct _CC_FILE_SIZES {
  LARGE_INTEGER AllocationSize;
  LARGE_INTEGER FileSize;
  LARGE_INTEGER ValidDataLength;
} CC_FILE_SIZES, *PCC_FILE_SIZES;

typedef BOOLEAN (*PACQUIRE_FOR_LAZY_WRITE)(PVOID context, BOOLEAN wait);
typedef VOID (*PRELEASE_FROM_LAZY_WRITE)(PVOID context);
typedef BOOLEAN (*PACQUIRE_FOR_READ_AHEAD)(PVOID context, BOOLEAN wait);
typedef VOID (*PRELEASE_FROM_READ_AHEAD)(PVOID context);

typedef struct _CACHE_MANAGER_CALLBACKS {
  PACQUIRE_FOR_LAZY_WRITE AcquireForLazyWrite;
  PRELEASE_FROM_LAZY_WRITE ReleaseFromLazyWrite;
  PACQUIRE_FOR_READ_AHEAD AcquireForReadAhead;
  PRELEASE_FROM_READ_AHEAD ReleaseFromReadAhead;
} CACHE_MANAGER_CALLBACKS, *PCACHE_MANAGER_CALLBACKS;

// Signalled when the shared cache map that CcUninitializeCacheMap let go of is gone (its
// dirty pages written back).
typedef struct _CACHE_UNINITIALIZE_EVENT {
  struct _CACHE_UNINITIALIZE_EVENT* Next;
  KEVENT Event;
} CACHE_UNINITIALIZE_EVENT, *PCACHE_UNINITIALIZE_EVENT;

#define CcIsFileCached(file) \
  ((file)->SectionObjectPointer != nullptr && (file)->SectionObjectPointer->SharedCacheMap != nullptr)

typedef enum _MMFLUSH_TYPE { MmFlushForDelete = 0, MmFlushForWrite = 1 } MMFLUSH_TYPE;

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

typedef enum _TOKEN_INFORMATION_CLASS : int {
  TokenUser = 1,
  TokenGroups = 2,
  TokenType = 8,
  TokenImpersonationLevel = 9
} TOKEN_INFORMATION_CLASS;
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
#define TOKEN_DUPLICATE 0x0002u
#define TOKEN_IMPERSONATE 0x0004u
#define TOKEN_QUERY 0x0008u
#define TOKEN_ALL_ACCESS 0x000F01FFu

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
#define SeQuerySubjectContextToken(c) ((c)->ClientToken ? (c)->ClientToken : (c)->PrimaryToken)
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

// Cache manager. The file object's SectionObjectPointer must be set (by the file system)
// before CcInitializeCacheMap. Offsets and sizes are 64-bit throughout. Lengths of 0 with an
// offset mean "to the end"; a null offset means the whole file.
// The shared cache map keeps a reference on the file object that created it until its last
// dirty page is written, so that file object's CLOSE comes after the write-back.
VOID CcInitializeCacheMap(PFILE_OBJECT file, PCC_FILE_SIZES sizes, BOOLEAN pinAccess,
                          PCACHE_MANAGER_CALLBACKS callbacks, PVOID lazyWriteContext);
// TRUE when the file object had caching initialised. The last private map hands the shared
// map to the lazy writer, which writes its dirty pages and then deletes it (and sets the event).
BOOLEAN CcUninitializeCacheMap(PFILE_OBJECT file, PLARGE_INTEGER truncateSize, PCACHE_UNINITIALIZE_EVENT event);
// Copies from the cache, reading misses first. FALSE (nothing done) when Wait is FALSE and a
// miss would need a read. Reads at or beyond FileSize give STATUS_END_OF_FILE; a read across it
// is cut there. An in-page error raises (see above).
BOOLEAN CcCopyRead(PFILE_OBJECT file, PLARGE_INTEGER fileOffset, ULONG length, BOOLEAN wait, PVOID buffer,
                   PIO_STATUS_BLOCK ioStatus);
// Copies into the cache and marks the pages dirty; a partly written page not in the cache is
// read first (below ValidDataLength). The file system extends FileSize (CcSetFileSizes) before
// it writes past it; a write past FileSize raises STATUS_INVALID_PARAMETER. FALSE when Wait is
// FALSE and a read would be needed. A write-through file object is flushed before the return.
BOOLEAN CcCopyWrite(PFILE_OBJECT file, PLARGE_INTEGER fileOffset, ULONG length, BOOLEAN wait, PVOID buffer);
// New sizes; a smaller FileSize drops the pages past it (dirty or not) and zeroes the rest
// of the page that holds the new end.
VOID CcSetFileSizes(PFILE_OBJECT file, PCC_FILE_SIZES sizes);
// Writes the dirty pages of the range on the caller's thread; the status of the first failed
// write (the pages stay dirty) or success, and the bytes written.
VOID CcFlushCache(PSECTION_OBJECT_POINTERS section, PLARGE_INTEGER fileOffset, ULONG length, PIO_STATUS_BLOCK ioStatus);
// Drops the pages of the range, dirty ones included (the caller chooses to lose them), and
// with uninitializeCacheMaps the private cache maps of every file object. FALSE, nothing
// dropped, while the file has a mapped view.
BOOLEAN CcPurgeCacheSection(PSECTION_OBJECT_POINTERS section, PLARGE_INTEGER fileOffset, ULONG length,
                            BOOLEAN uninitializeCacheMaps);
// The unit a miss is read in when read-ahead is enabled (a power of two, at least a page):
// a miss reads on to the next multiple of it past the request.
VOID CcSetReadAheadGranularity(PFILE_OBJECT file, ULONG granularity);
// Without read-ahead a miss reads only the pages the request needs; without write-behind
// the lazy writer leaves the file's dirty pages alone until its cache map is let go of.
VOID CcSetAdditionalCacheAttributes(PFILE_OBJECT file, BOOLEAN disableReadAhead, BOOLEAN disableWriteBehind);

// Memory manager: the sections of a file. A data section exists while the file is cached or
// mapped; an image section while it is mapped as an image.
// TRUE (and the unmapped image section deleted) unless the image is mapped; for delete, also
// FALSE while the data section has a mapped view.
BOOLEAN MmFlushImageSection(PSECTION_OBJECT_POINTERS section, MMFLUSH_TYPE flushType);
// FALSE while an image is mapped, or a mapped view of the data section reaches past the new
// size (a null size: any mapped view).
BOOLEAN MmCanFileBeTruncated(PSECTION_OBJECT_POINTERS section, PLARGE_INTEGER newFileSize);
// Closes the file's sections unless a view is mapped; TRUE when none is left.
BOOLEAN MmForceSectionClosed(PSECTION_OBJECT_POINTERS section, BOOLEAN delayClose);

// The generic fast-I/O routines for cached files: copy through the cache under the FCB
// header's main resource (shared for reads and writes inside FileSize, exclusive for writes
// that extend it), asking the driver's FastIoCheckIfPossible when IsFastIoPossible is
// FastIoIsQuestionable. FALSE sends the request the IRP way (never possible, not cached, a
// resource not available without waiting, a write past AllocationSize, or an exception).
BOOLEAN FsRtlCopyRead(PFILE_OBJECT file, PLARGE_INTEGER fileOffset, ULONG length, BOOLEAN wait, ULONG lockKey,
                      PVOID buffer, PIO_STATUS_BLOCK ioStatus, PDEVICE_OBJECT device);
BOOLEAN FsRtlCopyWrite(PFILE_OBJECT file, PLARGE_INTEGER fileOffset, ULONG length, BOOLEAN wait, ULONG lockKey,
                       PVOID buffer, PIO_STATUS_BLOCK ioStatus, PDEVICE_OBJECT device);

// The security descriptor of an object (devices keep theirs in DEVICE_OBJECT::SecurityDescriptor);
// changes a caller makes through it apply to the object. Released with ObReleaseObjectSecurity.
NTSTATUS ObGetObjectSecurity(PVOID object, PSECURITY_DESCRIPTOR* descriptor, PBOOLEAN memoryAllocated);
VOID ObReleaseObjectSecurity(PSECURITY_DESCRIPTOR descriptor, BOOLEAN memoryAllocated);

NTSTATUS FsRtlRegisterUncProvider(PHANDLE handle, PUNICODE_STRING redirectorDeviceName, BOOLEAN mailslotsSupported);
VOID FsRtlDeregisterUncProvider(HANDLE handle);

}  // extern "C"
