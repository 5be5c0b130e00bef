// Run-time library: counted Unicode and ANSI strings, SIDs, access lists and security
// descriptors, and the UTF-16 helpers of the kernel.
#include <cstring>

#include <hvxtext.h>

#include "internal.h"

namespace hvx::ntos::detail {

std::u16string fromUnicode(PCUNICODE_STRING s) {
  if (!s || !s->Buffer) return {};
  return std::u16string(s->Buffer, s->Length / sizeof(WCHAR));
}

std::u16string fromUnicodeZ(PCWSTR s) {
  std::u16string r;
  if (s)
    while (*s) r.push_back(*s++);
  return r;
}

std::string narrow(std::u16string_view s) { return hvx::win32::utf8FromUtf16(s); }

std::u16string widen(std::string_view s) { return hvx::win32::utf16FromUtf8(s); }

}  // namespace hvx::ntos::detail

using namespace hvx::ntos::detail;

namespace {

std::size_t wideLength(PCWSTR s) {
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}

bool sidWellFormed(const SID* s) {
  return s && s->Revision == SID_REVISION && s->SubAuthorityCount <= SID_MAX_SUB_AUTHORITIES;
}

}  // namespace

extern "C" {

WCHAR RtlUpcaseUnicodeChar(WCHAR c) {
  if (c >= u'a' && c <= u'z') return static_cast<WCHAR>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<WCHAR>(c - 32);
  return c;
}

VOID RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source) {
  if (!source) {
    destination->Length = destination->MaximumLength = 0;
    destination->Buffer = nullptr;
    return;
  }
  std::size_t bytes = wideLength(source) * sizeof(WCHAR);
  if (bytes > 0xFFFC) bytes = 0xFFFC;
  destination->Length = static_cast<USHORT>(bytes);
  destination->MaximumLength = static_cast<USHORT>(bytes + sizeof(WCHAR));
  destination->Buffer = const_cast<PWSTR>(source);
}

VOID RtlCopyUnicodeString(PUNICODE_STRING destination, PCUNICODE_STRING source) {
  if (!source || !source->Buffer) {
    destination->Length = 0;
    return;
  }
  USHORT n = source->Length < destination->MaximumLength ? source->Length : destination->MaximumLength;
  std::memmove(destination->Buffer, source->Buffer, n);
  destination->Length = n;
  if (n + sizeof(WCHAR) <= destination->MaximumLength) destination->Buffer[n / sizeof(WCHAR)] = 0;
}

NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING destination, PCUNICODE_STRING source) {
  if (!source || source->Length == 0) return STATUS_SUCCESS;
  if (destination->Length + source->Length > destination->MaximumLength) return STATUS_BUFFER_TOO_SMALL;
  std::memmove(reinterpret_cast<char*>(destination->Buffer) + destination->Length, source->Buffer, source->Length);
  destination->Length = static_cast<USHORT>(destination->Length + source->Length);
  if (destination->Length + sizeof(WCHAR) <= destination->MaximumLength)
    destination->Buffer[destination->Length / sizeof(WCHAR)] = 0;
  return STATUS_SUCCESS;
}

NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING destination, PCWSTR source) {
  UNICODE_STRING s;
  RtlInitUnicodeString(&s, source);
  return RtlAppendUnicodeStringToString(destination, &s);
}

LONG RtlCompareUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive) {
  std::size_t na = a->Length / sizeof(WCHAR), nb = b->Length / sizeof(WCHAR);
  for (std::size_t i = 0; i < na && i < nb; ++i) {
    WCHAR x = a->Buffer[i], y = b->Buffer[i];
    if (caseInsensitive) {
      x = RtlUpcaseUnicodeChar(x);
      y = RtlUpcaseUnicodeChar(y);
    }
    if (x != y) return static_cast<LONG>(x) - static_cast<LONG>(y);
  }
  return static_cast<LONG>(na) - static_cast<LONG>(nb);
}

BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive) {
  return a->Length == b->Length && RtlCompareUnicodeString(a, b, caseInsensitive) == 0;
}

BOOLEAN RtlPrefixUnicodeString(PCUNICODE_STRING prefix, PCUNICODE_STRING s, BOOLEAN caseInsensitive) {
  if (prefix->Length > s->Length) return FALSE;
  UNICODE_STRING head{prefix->Length, prefix->Length, s->Buffer};
  return RtlCompareUnicodeString(prefix, &head, caseInsensitive) == 0;
}

NTSTATUS RtlUpcaseUnicodeString(PUNICODE_STRING destination, PCUNICODE_STRING source, BOOLEAN allocate) {
  if (allocate) {
    destination->Buffer =
        static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, source->Length + sizeof(WCHAR), 0x72747355));
    if (!destination->Buffer) return STATUS_NO_MEMORY;
    destination->MaximumLength = static_cast<USHORT>(source->Length + sizeof(WCHAR));
  } else if (destination->MaximumLength < source->Length) {
    return STATUS_BUFFER_OVERFLOW;
  }
  std::size_t n = source->Length / sizeof(WCHAR);
  for (std::size_t i = 0; i < n; ++i) destination->Buffer[i] = RtlUpcaseUnicodeChar(source->Buffer[i]);
  destination->Length = source->Length;
  return STATUS_SUCCESS;
}

VOID RtlFreeUnicodeString(PUNICODE_STRING s) {
  if (s->Buffer) ExFreePool(s->Buffer);
  s->Buffer = nullptr;
  s->Length = s->MaximumLength = 0;
}

VOID RtlInitAnsiString(PANSI_STRING destination, PCSTR source) {
  std::size_t n = source ? std::strlen(source) : 0;
  destination->Length = static_cast<USHORT>(n);
  destination->MaximumLength = static_cast<USHORT>(source ? n + 1 : 0);
  destination->Buffer = const_cast<PCHAR>(source);
}

NTSTATUS RtlUnicodeStringToAnsiString(PANSI_STRING destination, PCUNICODE_STRING source, BOOLEAN allocate) {
  std::size_t n = source->Length / sizeof(WCHAR);
  if (allocate) {
    destination->Buffer = static_cast<PCHAR>(ExAllocatePoolWithTag(PagedPool, n + 1, 0x72747341));
    if (!destination->Buffer) return STATUS_NO_MEMORY;
    destination->MaximumLength = static_cast<USHORT>(n + 1);
  } else if (destination->MaximumLength < n) {
    return STATUS_BUFFER_OVERFLOW;
  }
  for (std::size_t i = 0; i < n; ++i) {
    WCHAR c = source->Buffer[i];
    destination->Buffer[i] = c < 0x100 ? static_cast<char>(c) : '?';
  }
  destination->Length = static_cast<USHORT>(n);
  if (n < destination->MaximumLength) destination->Buffer[n] = 0;
  return STATUS_SUCCESS;
}

NTSTATUS RtlAnsiStringToUnicodeString(PUNICODE_STRING destination, const ANSI_STRING* source, BOOLEAN allocate) {
  std::size_t bytes = source->Length * sizeof(WCHAR);
  if (allocate) {
    destination->Buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, bytes + sizeof(WCHAR), 0x72747355));
    if (!destination->Buffer) return STATUS_NO_MEMORY;
    destination->MaximumLength = static_cast<USHORT>(bytes + sizeof(WCHAR));
  } else if (destination->MaximumLength < bytes) {
    return STATUS_BUFFER_OVERFLOW;
  }
  for (USHORT i = 0; i < source->Length; ++i) destination->Buffer[i] = static_cast<unsigned char>(source->Buffer[i]);
  destination->Length = static_cast<USHORT>(bytes);
  if (bytes + sizeof(WCHAR) <= destination->MaximumLength) destination->Buffer[source->Length] = 0;
  return STATUS_SUCCESS;
}

VOID RtlFreeAnsiString(PANSI_STRING s) {
  if (s->Buffer) ExFreePool(s->Buffer);
  s->Buffer = nullptr;
  s->Length = s->MaximumLength = 0;
}

ULONG RtlLengthRequiredSid(ULONG subAuthorityCount) { return 8 + 4 * subAuthorityCount; }

ULONG RtlLengthSid(PSID sid) { return RtlLengthRequiredSid(static_cast<const SID*>(sid)->SubAuthorityCount); }

BOOLEAN RtlValidSid(PSID sid) { return sidWellFormed(static_cast<const SID*>(sid)) ? TRUE : FALSE; }

BOOLEAN RtlEqualSid(PSID a, PSID b) {
  if (!RtlValidSid(a) || !RtlValidSid(b)) return FALSE;
  ULONG n = RtlLengthSid(a);
  return n == RtlLengthSid(b) && std::memcmp(a, b, n) == 0;
}

NTSTATUS RtlCopySid(ULONG destinationLength, PSID destination, PSID source) {
  ULONG n = RtlLengthSid(source);
  if (n > destinationLength) return STATUS_BUFFER_TOO_SMALL;
  std::memmove(destination, source, n);
  return STATUS_SUCCESS;
}

NTSTATUS RtlInitializeSid(PSID sid, PSID_IDENTIFIER_AUTHORITY authority, UCHAR subAuthorityCount) {
  if (subAuthorityCount > SID_MAX_SUB_AUTHORITIES) return STATUS_INVALID_PARAMETER;
  auto* s = static_cast<SID*>(sid);
  s->Revision = SID_REVISION;
  s->SubAuthorityCount = subAuthorityCount;
  s->IdentifierAuthority = *authority;
  return STATUS_SUCCESS;
}

PULONG RtlSubAuthoritySid(PSID sid, ULONG index) { return &static_cast<SID*>(sid)->SubAuthority[index]; }

NTSTATUS RtlCreateSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, ULONG revision) {
  if (revision != SECURITY_DESCRIPTOR_REVISION) return STATUS_UNSUCCESSFUL;
  std::memset(descriptor, 0, sizeof(SECURITY_DESCRIPTOR));
  static_cast<SECURITY_DESCRIPTOR*>(descriptor)->Revision = SECURITY_DESCRIPTOR_REVISION;
  return STATUS_SUCCESS;
}

NTSTATUS RtlSetDaclSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, BOOLEAN present, PACL dacl, BOOLEAN) {
  auto* d = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  if (d->Revision != SECURITY_DESCRIPTOR_REVISION || (d->Control & SE_SELF_RELATIVE)) return STATUS_UNSUCCESSFUL;
  if (present) {
    d->Control |= SE_DACL_PRESENT;
    d->Dacl = dacl;
  } else {
    d->Control &= static_cast<USHORT>(~SE_DACL_PRESENT);
    d->Dacl = nullptr;
  }
  return STATUS_SUCCESS;
}

NTSTATUS RtlGetDaclSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, PBOOLEAN present, PACL* dacl,
                                      PBOOLEAN defaulted) {
  auto* d = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  if (d->Revision != SECURITY_DESCRIPTOR_REVISION) return STATUS_UNKNOWN_REVISION;
  *present = (d->Control & SE_DACL_PRESENT) ? TRUE : FALSE;
  *dacl = *present ? d->Dacl : nullptr;
  if (defaulted) *defaulted = FALSE;
  return STATUS_SUCCESS;
}

NTSTATUS RtlCreateAcl(PACL acl, ULONG length, ULONG revision) {
  if (length < sizeof(ACL) || length > 0xFFFF || revision != ACL_REVISION) return STATUS_INVALID_PARAMETER;
  std::memset(acl, 0, sizeof(ACL));
  acl->AclRevision = static_cast<UCHAR>(revision);
  acl->AclSize = static_cast<USHORT>(length & ~3u);
  return STATUS_SUCCESS;
}

// The ACE at index, walking the list with every size checked against the ACL's size.
NTSTATUS RtlGetAce(PACL acl, ULONG index, PVOID* ace) {
  auto* p = reinterpret_cast<UCHAR*>(acl) + sizeof(ACL);
  auto* end = reinterpret_cast<UCHAR*>(acl) + acl->AclSize;
  for (ULONG i = 0; i < acl->AceCount; ++i) {
    if (p + sizeof(ACE_HEADER) > end) return STATUS_INVALID_PARAMETER;
    auto* h = reinterpret_cast<ACE_HEADER*>(p);
    if (h->AceSize < sizeof(ACE_HEADER) || p + h->AceSize > end) return STATUS_INVALID_PARAMETER;
    if (i == index) {
      *ace = p;
      return STATUS_SUCCESS;
    }
    p += h->AceSize;
  }
  return STATUS_INVALID_PARAMETER;
}

NTSTATUS RtlAddAccessAllowedAce(PACL acl, ULONG revision, ACCESS_MASK mask, PSID sid) {
  if (!RtlValidSid(sid) || revision != ACL_REVISION) return STATUS_INVALID_PARAMETER;
  auto* p = reinterpret_cast<UCHAR*>(acl) + sizeof(ACL);
  auto* end = reinterpret_cast<UCHAR*>(acl) + acl->AclSize;
  for (ULONG i = 0; i < acl->AceCount; ++i) {
    auto* h = reinterpret_cast<ACE_HEADER*>(p);
    if (p + sizeof(ACE_HEADER) > end || h->AceSize < sizeof(ACE_HEADER)) return STATUS_INVALID_PARAMETER;
    p += h->AceSize;
  }
  ULONG sidLength = RtlLengthSid(sid);
  ULONG size = 8 + sidLength;
  if (p + size > end) return STATUS_BUFFER_TOO_SMALL;
  auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(p);
  ace->Header.AceType = ACCESS_ALLOWED_ACE_TYPE;
  ace->Header.AceFlags = 0;
  ace->Header.AceSize = static_cast<USHORT>(size);
  ace->Mask = mask;
  std::memcpy(&ace->SidStart, sid, sidLength);
  acl->AceCount++;
  return STATUS_SUCCESS;
}

ULONG RtlLengthSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
  auto* d = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  ULONG n = sizeof(SECURITY_DESCRIPTOR);
  if (d->Dacl) n += d->Dacl->AclSize;
  if (d->Owner) n += RtlLengthSid(d->Owner);
  if (d->Group) n += RtlLengthSid(d->Group);
  return n;
}

BOOLEAN RtlValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
  auto* d = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  if (!d || d->Revision != SECURITY_DESCRIPTOR_REVISION) return FALSE;
  if ((d->Control & SE_DACL_PRESENT) && d->Dacl) {
    PVOID ace;
    for (ULONG i = 0; i < d->Dacl->AceCount; ++i)
      if (!NT_SUCCESS(RtlGetAce(d->Dacl, i, &ace))) return FALSE;
  }
  return TRUE;
}

SIZE_T RtlCompareMemory(const void* a, const void* b, SIZE_T length) {
  auto* x = static_cast<const UCHAR*>(a);
  auto* y = static_cast<const UCHAR*>(b);
  SIZE_T i = 0;
  while (i < length && x[i] == y[i]) ++i;
  return i;
}

}  // extern "C"
