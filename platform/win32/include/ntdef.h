// The NT records that kernel code and user-mode callers of the native calls share: counted
// UTF-16 strings, object attributes and the I/O status block. Included by the kernel's
// ntddk.h and by winternl.h; it uses only standard types so that either may include it.
#pragma once

#include <cstdint>

#include "ntstatus.h"

typedef struct _UNICODE_STRING {
  std::uint16_t Length;         // bytes, without a terminator
  std::uint16_t MaximumLength;  // bytes of Buffer
  char16_t* Buffer;
} UNICODE_STRING, *PUNICODE_STRING;
typedef const UNICODE_STRING* PCUNICODE_STRING;

#define OBJ_INHERIT 0x00000002u
#define OBJ_PERMANENT 0x00000010u
#define OBJ_EXCLUSIVE 0x00000020u
#define OBJ_CASE_INSENSITIVE 0x00000040u
#define OBJ_OPENIF 0x00000080u
#define OBJ_KERNEL_HANDLE 0x00000200u

typedef struct _OBJECT_ATTRIBUTES {
  std::uint32_t Length;
  void* RootDirectory;
  PUNICODE_STRING ObjectName;
  std::uint32_t Attributes;
  void* SecurityDescriptor;
  void* SecurityQualityOfService;
} OBJECT_ATTRIBUTES, *POBJECT_ATTRIBUTES;

inline void InitializeObjectAttributes(POBJECT_ATTRIBUTES a, PUNICODE_STRING name, std::uint32_t attributes, void* root,
                                       void* descriptor) {
  a->Length = sizeof(OBJECT_ATTRIBUTES);
  a->RootDirectory = root;
  a->ObjectName = name;
  a->Attributes = attributes;
  a->SecurityDescriptor = descriptor;
  a->SecurityQualityOfService = nullptr;
}

typedef struct _IO_STATUS_BLOCK {
  union {
    NTSTATUS Status;
    void* Pointer;
  };
  std::uintptr_t Information;
} IO_STATUS_BLOCK, *PIO_STATUS_BLOCK;

typedef void (*PIO_APC_ROUTINE)(void* context, PIO_STATUS_BLOCK ioStatus, std::uint32_t reserved);
