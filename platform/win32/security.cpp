// Security descriptors, SIDs, access lists and the process token. On this workstation a
// descriptor decides the file permissions of the object it is given to.
#include <cstdlib>
#include <cctype>
#include <cstring>

#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

#include "hvxtext.h"
#include "internal.h"

namespace hvx::win32::detail {
namespace {

constexpr BYTE kWorld[6] = {0, 0, 0, 0, 0, 1};
constexpr BYTE kNt[6] = {0, 0, 0, 0, 0, 5};

DWORD sidLength(const SID* s) { return 8u + 4u * s->SubAuthorityCount; }

bool sidValid(const void* p) {
  auto* s = static_cast<const SID*>(p);
  return s != nullptr && s->Revision == 1 && s->SubAuthorityCount <= SID_MAX_SUB_AUTHORITIES;
}

// Everyone, Authenticated Users or Builtin\Users: the others on this workstation.
bool sidIsOthers(const SID* s) {
  if (s->SubAuthorityCount == 1 && std::memcmp(s->IdentifierAuthority.Value, kWorld, 6) == 0 &&
      s->SubAuthority[0] == SECURITY_WORLD_RID)
    return true;
  if (std::memcmp(s->IdentifierAuthority.Value, kNt, 6) != 0) return false;
  if (s->SubAuthorityCount == 1 &&
      (s->SubAuthority[0] == SECURITY_AUTHENTICATED_USER_RID || s->SubAuthority[0] == SECURITY_INTERACTIVE_RID))
    return true;
  return s->SubAuthorityCount == 2 && s->SubAuthority[0] == SECURITY_BUILTIN_DOMAIN_RID &&
         s->SubAuthority[1] == DOMAIN_ALIAS_RID_USERS;
}

bool aclValid(const ACL* acl) {
  if (acl == nullptr || acl->AclRevision < 2 || acl->AclRevision > 4 || acl->AclSize < sizeof(ACL)) return false;
  const BYTE* p = reinterpret_cast<const BYTE*>(acl) + sizeof(ACL);
  const BYTE* end = reinterpret_cast<const BYTE*>(acl) + acl->AclSize;
  for (WORD i = 0; i < acl->AceCount; ++i) {
    if (p + sizeof(ACE_HEADER) > end) return false;
    auto* h = reinterpret_cast<const ACE_HEADER*>(p);
    if (h->AceSize < sizeof(ACE_HEADER) || p + h->AceSize > end) return false;
    p += h->AceSize;
  }
  return true;
}

// The user's own SID: S-1-5-21-0-0-0-<uid>.
struct UserSid {
  BYTE revision = 1;
  BYTE count = 5;
  BYTE authority[6] = {0, 0, 0, 0, 0, 5};
  DWORD sub[5] = {21, 0, 0, 0, 0};
};

struct Token : HandleObject {
  Token() : HandleObject(Kind::Token) {}
};

}  // namespace

bool checkSecurity(const SECURITY_ATTRIBUTES* sa) {
  if (sa == nullptr || sa->lpSecurityDescriptor == nullptr) return true;
  auto* sd = static_cast<const SECURITY_DESCRIPTOR*>(sa->lpSecurityDescriptor);
  if (sd->Revision != SECURITY_DESCRIPTOR_REVISION ||
      ((sd->Control & SE_DACL_PRESENT) && sd->Dacl && !aclValid(sd->Dacl))) {
    setError(ERROR_INVALID_SECURITY_DESCR);
    return false;
  }
  return true;
}

mode_t modeFromSecurity(const SECURITY_ATTRIBUTES* sa, mode_t defaultMode) {
  if (sa == nullptr || sa->lpSecurityDescriptor == nullptr) return defaultMode;
  auto* sd = static_cast<const SECURITY_DESCRIPTOR*>(sa->lpSecurityDescriptor);
  if (!(sd->Control & SE_DACL_PRESENT)) return defaultMode;
  if (sd->Dacl == nullptr) return 0666;  // a null access list lets everybody in
  mode_t mode = 0600;
  const BYTE* p = reinterpret_cast<const BYTE*>(sd->Dacl) + sizeof(ACL);
  for (WORD i = 0; i < sd->Dacl->AceCount; ++i) {
    auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(p);
    const DWORD aceSize = ace->Header.AceSize;
    p += aceSize;
    if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    // The access list was checked entry by entry; the mask and the whole SID must also lie
    // inside their entry (8 bytes of header and mask, then the SID), else the entry grants nothing.
    constexpr DWORD kSidAt = 8;
    if (aceSize < kSidAt + 8) continue;
    auto* sid = reinterpret_cast<const SID*>(&ace->SidStart);
    if (!sidValid(sid) || kSidAt + sidLength(sid) > aceSize || !sidIsOthers(sid)) continue;
    ACCESS_MASK m = ace->Mask;
    bool writes = (m & (GENERIC_ALL | GENERIC_WRITE | 0x0000FFFFu)) != 0;
    bool reads = writes || (m & (GENERIC_READ | GENERIC_EXECUTE | SYNCHRONIZE)) != 0;
    if (reads) mode |= 0044;
    if (writes) mode |= 0022;
  }
  return mode;
}

}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

extern "C" {

BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
  if (descriptor == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (revision != SECURITY_DESCRIPTOR_REVISION) {
    setError(ERROR_UNKNOWN_REVISION);
    return FALSE;
  }
  std::memset(descriptor, 0, sizeof(SECURITY_DESCRIPTOR));
  static_cast<SECURITY_DESCRIPTOR*>(descriptor)->Revision = SECURITY_DESCRIPTOR_REVISION;
  return TRUE;
}

BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl,
                                      BOOL daclDefaulted) {
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  if (sd == nullptr || sd->Revision != SECURITY_DESCRIPTOR_REVISION) {
    setError(ERROR_INVALID_SECURITY_DESCR);
    return FALSE;
  }
  if (daclPresent && dacl && !aclValid(dacl)) {
    setError(ERROR_INVALID_ACL);
    return FALSE;
  }
  sd->Control = static_cast<WORD>(sd->Control & ~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
  if (daclPresent) {
    sd->Control |= SE_DACL_PRESENT;
    if (daclDefaulted) sd->Control |= SE_DACL_DEFAULTED;
    sd->Dacl = dacl;
  } else {
    sd->Dacl = nullptr;
  }
  return TRUE;
}

BOOL WINAPI IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  if (sd == nullptr || sd->Revision != SECURITY_DESCRIPTOR_REVISION ||
      ((sd->Control & SE_DACL_PRESENT) && sd->Dacl && !aclValid(sd->Dacl))) {
    setError(ERROR_INVALID_SECURITY_DESCR);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD s0, DWORD s1, DWORD s2,
                                     DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid) {
  if (authority == nullptr || sid == nullptr || count == 0 || count > 8) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* s = static_cast<SID*>(std::calloc(1, 8 + 4 * count));
  if (!s) {
    setError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  s->Revision = 1;
  s->SubAuthorityCount = count;
  s->IdentifierAuthority = *authority;
  const DWORD subs[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
  for (BYTE i = 0; i < count; ++i) s->SubAuthority[i] = subs[i];
  *sid = s;
  return TRUE;
}

PVOID WINAPI FreeSid(PSID sid) {
  std::free(sid);
  return nullptr;
}

DWORD WINAPI GetLengthSid(PSID sid) { return sidValid(sid) ? sidLength(static_cast<SID*>(sid)) : 0; }

BOOL WINAPI IsValidSid(PSID sid) { return sidValid(sid) ? TRUE : FALSE; }

BOOL WINAPI EqualSid(PSID first, PSID second) {
  if (!sidValid(first) || !sidValid(second)) return FALSE;
  DWORD a = sidLength(static_cast<SID*>(first));
  return a == sidLength(static_cast<SID*>(second)) && std::memcmp(first, second, a) == 0;
}

BOOL WINAPI CopySid(DWORD destinationLength, PSID destination, PSID source) {
  if (!sidValid(source) || destination == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD n = sidLength(static_cast<SID*>(source));
  if (destinationLength < n) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(destination, source, n);
  return TRUE;
}

BOOL WINAPI InitializeAcl(PACL acl, DWORD aclLength, DWORD aclRevision) {
  if (acl == nullptr || aclLength < sizeof(ACL) || aclLength > 0xFFFF) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (aclRevision < 2 || aclRevision > 4) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memset(acl, 0, sizeof(ACL));
  acl->AclRevision = static_cast<BYTE>(aclRevision);
  acl->AclSize = static_cast<WORD>(aclLength & ~3u);
  return TRUE;
}

BOOL WINAPI AddAccessAllowedAce(PACL acl, DWORD aceRevision, DWORD accessMask, PSID sid) {
  if (!aclValid(acl) || !sidValid(sid)) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (aceRevision != acl->AclRevision && aceRevision != ACL_REVISION) {
    setError(ERROR_REVISION_MISMATCH);
    return FALSE;
  }
  BYTE* p = reinterpret_cast<BYTE*>(acl) + sizeof(ACL);
  for (WORD i = 0; i < acl->AceCount; ++i) p += reinterpret_cast<ACE_HEADER*>(p)->AceSize;
  DWORD n = sidLength(static_cast<SID*>(sid));
  DWORD size = sizeof(ACE_HEADER) + sizeof(ACCESS_MASK) + n;
  if (p + size > reinterpret_cast<BYTE*>(acl) + acl->AclSize) {
    setError(ERROR_ALLOTTED_SPACE_EXCEEDED);
    return FALSE;
  }
  auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(p);
  ace->Header.AceType = ACCESS_ALLOWED_ACE_TYPE;
  ace->Header.AceFlags = 0;
  ace->Header.AceSize = static_cast<WORD>(size);
  ace->Mask = accessMask;
  std::memcpy(&ace->SidStart, sid, n);
  ++acl->AceCount;
  return TRUE;
}

BOOL WINAPI IsValidAcl(PACL acl) { return aclValid(acl) ? TRUE : FALSE; }

BOOL WINAPI OpenProcessToken(HANDLE process, DWORD, PHANDLE token) {
  if (token == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (handleValue(process) != kCurrentProcessValue) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *token = insertHandle(std::make_shared<Token>());
  return TRUE;
}

BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information,
                                DWORD informationLength, PDWORD returnLength) {
  if (!lookupAs<Token>(token, Kind::Token)) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (informationClass != TokenUser) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD needed = static_cast<DWORD>(sizeof(TOKEN_USER) + sizeof(UserSid));
  if (returnLength) *returnLength = needed;
  if (information == nullptr || informationLength < needed) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* tu = static_cast<TOKEN_USER*>(information);
  auto* sid = reinterpret_cast<UserSid*>(static_cast<BYTE*>(information) + sizeof(TOKEN_USER));
  *sid = UserSid{};
  sid->sub[4] = static_cast<DWORD>(getuid());
  tu->User.Sid = sid;
  tu->User.Attributes = 0;
  return TRUE;
}

BOOL WINAPI LookupAccountNameW(LPCWSTR, LPCWSTR accountName, PSID sid, LPDWORD sidSize, LPWSTR domainName,
                               LPDWORD domainSize, PSID_NAME_USE use) {
  if (accountName == nullptr || sidSize == nullptr || domainSize == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string account(accountName);
  std::size_t slash = account.find(u'\\');
  std::u16string domain = slash == std::u16string::npos ? u"HVX" : account.substr(0, slash);
  std::string user = hvx::win32::utf8FromUtf16(slash == std::u16string::npos ? account : account.substr(slash + 1));
  const struct passwd* entry = user.empty() ? nullptr : getpwnam(user.c_str());
  if (entry == nullptr) {
    std::string lower = user;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!lower.empty()) entry = getpwnam(lower.c_str());
  }
  if (entry == nullptr) {
    setError(ERROR_NONE_MAPPED);
    return FALSE;
  }
  const DWORD sidNeeded = sizeof(UserSid);
  const DWORD domainNeeded = static_cast<DWORD>(domain.size() + 1);
  if (sid == nullptr || *sidSize < sidNeeded || domainName == nullptr || *domainSize < domainNeeded) {
    *sidSize = sidNeeded;
    *domainSize = domainNeeded;
    setError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  UserSid value;
  value.sub[4] = static_cast<DWORD>(entry->pw_uid);
  std::memcpy(sid, &value, sizeof value);
  *sidSize = sidNeeded;
  std::memcpy(domainName, domain.c_str(), domainNeeded * sizeof(char16_t));
  *domainSize = domainNeeded - 1;
  if (use != nullptr) *use = SidTypeUser;
  return TRUE;
}

}  // extern "C"
