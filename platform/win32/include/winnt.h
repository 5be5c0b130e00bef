// Access rights, security records, version records, memory and file constants of the
// Win32 subset, as the system's headers define them beside the kernel's types.
#pragma once

#include "windef.h"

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
#define FILE_ATTRIBUTE_READONLY  0x00000001u
#define FILE_ATTRIBUTE_HIDDEN    0x00000002u
#define FILE_ATTRIBUTE_SYSTEM    0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE   0x00000020u
#define FILE_ATTRIBUTE_NORMAL    0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u

// Memory and sections.
#define PAGE_NOACCESS            0x01u
#define PAGE_READONLY            0x02u
#define PAGE_READWRITE           0x04u
#define PAGE_WRITECOPY           0x08u
#define SEC_COMMIT               0x08000000u
#define MEM_COMMIT               0x00001000u
#define MEM_FREE                 0x00010000u
#define MEM_MAPPED               0x00040000u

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

typedef struct _MEMORY_BASIC_INFORMATION {
  PVOID BaseAddress;
  PVOID AllocationBase;
  DWORD AllocationProtect;
  SIZE_T RegionSize;
  DWORD State;
  DWORD Protect;
  DWORD Type;
} MEMORY_BASIC_INFORMATION, *PMEMORY_BASIC_INFORMATION;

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
