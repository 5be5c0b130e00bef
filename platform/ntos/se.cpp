// Security: access tokens with user SIDs, subject contexts, impersonation, the well-known
// SIDs (SeExports) and the DACL check made when a device is opened.
#include <cstring>

#include "internal.h"

namespace hvx::ntos::detail {
namespace {

void deleteToken(void* body) { static_cast<KToken*>(body)->~KToken(); }

std::vector<std::uint8_t> makeSid(std::uint8_t authority, std::initializer_list<std::uint32_t> subs) {
  std::vector<std::uint8_t> s(8 + 4 * subs.size());
  s[0] = SID_REVISION;
  s[1] = static_cast<std::uint8_t>(subs.size());
  s[7] = authority;
  std::size_t at = 8;
  for (std::uint32_t v : subs) {
    std::memcpy(&s[at], &v, 4);
    at += 4;
  }
  return s;
}

struct WellKnown {
  std::vector<std::uint8_t> null = makeSid(0, {0});
  std::vector<std::uint8_t> world = makeSid(1, {0});
  std::vector<std::uint8_t> local = makeSid(2, {0});
  std::vector<std::uint8_t> creatorOwner = makeSid(3, {0});
  std::vector<std::uint8_t> ntAuthority = makeSid(5, {});
  std::vector<std::uint8_t> system = makeSid(5, {18});
  std::vector<std::uint8_t> admins = makeSid(5, {32, 544});
  std::vector<std::uint8_t> users = makeSid(5, {32, 545});
  std::vector<std::uint8_t> authenticated = makeSid(5, {11});
  std::vector<std::uint8_t> interactive = makeSid(5, {4});
  SE_EXPORTS exports{null.data(),   world.data(),  local.data(), creatorOwner.data(),  ntAuthority.data(),
                     system.data(), admins.data(), users.data(), authenticated.data(), interactive.data()};
};

WellKnown& wellKnown() {
  static auto* w = new WellKnown;
  return *w;
}

bool sidEquals(const void* sid, const std::vector<std::uint8_t>& other) {
  auto* s = static_cast<const SID*>(sid);
  return RtlLengthSid(const_cast<void*>(sid)) == other.size() && std::memcmp(s, other.data(), other.size()) == 0;
}

// The generic rights of a file-like object mapped to its specific rights.
ACCESS_MASK mapGeneric(ACCESS_MASK m) {
  if (m & GENERIC_READ) m |= FILE_GENERIC_READ;
  if (m & GENERIC_WRITE) m |= FILE_GENERIC_WRITE;
  if (m & GENERIC_EXECUTE) m |= FILE_GENERIC_EXECUTE;
  if (m & GENERIC_ALL) m |= FILE_ALL_ACCESS;
  return m & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
}

// Grants from a DACL to a user (allowed ACEs for the user, Everyone and the groups every
// user of this workstation belongs to; denied ACEs take away what they name).
ACCESS_MASK granted(PACL dacl, const std::vector<std::uint8_t>& user, bool system) {
  WellKnown& w = wellKnown();
  ACCESS_MASK allowed = 0, denied = 0;
  for (ULONG i = 0; i < dacl->AceCount; ++i) {
    PVOID p;
    if (!NT_SUCCESS(RtlGetAce(dacl, i, &p))) break;
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(p);
    if (ace->Header.AceSize < 8 + 8) continue;
    void* sid = &ace->SidStart;
    ULONG room = ace->Header.AceSize - 8u;
    auto* s = static_cast<SID*>(sid);
    if (s->SubAuthorityCount > SID_MAX_SUB_AUTHORITIES || RtlLengthSid(sid) > room) continue;
    bool applies = sidEquals(sid, user) || sidEquals(sid, w.world) || sidEquals(sid, w.authenticated) ||
                   sidEquals(sid, w.users) || sidEquals(sid, w.interactive) || (system && sidEquals(sid, w.admins));
    if (!applies) continue;
    ACCESS_MASK m = mapGeneric(ace->Mask);
    if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE) allowed |= m & ~denied;
    if (ace->Header.AceType == ACCESS_DENIED_ACE_TYPE) denied |= m & ~allowed;
  }
  return allowed;
}

}  // namespace

PACCESS_TOKEN createToken(std::uint32_t uid, bool system) {
  auto* t = new (obAllocate(ObType::Token, sizeof(KToken), deleteToken)) KToken;
  t->userSid = system ? wellKnown().system : makeSid(5, {21, 0, 0, 0, uid});
  return t;
}

PACCESS_TOKEN duplicateToken(PACCESS_TOKEN token, TOKEN_TYPE type, SECURITY_IMPERSONATION_LEVEL level) {
  auto* source = static_cast<KToken*>(token);
  auto* t = new (obAllocate(ObType::Token, sizeof(KToken), deleteToken)) KToken;
  t->userSid = source->userSid;
  t->type = type;
  t->level = level;
  return t;
}

const std::vector<std::uint8_t>& tokenUserSid(PACCESS_TOKEN token) { return static_cast<KToken*>(token)->userSid; }

NTSTATUS checkDeviceAccess(PDEVICE_OBJECT device, PACCESS_TOKEN token, ACCESS_MASK desired) {
  auto* d = static_cast<SECURITY_DESCRIPTOR*>(device->SecurityDescriptor);
  if (!d || !(d->Control & SE_DACL_PRESENT) || !d->Dacl) return STATUS_SUCCESS;  // no DACL: everybody
  const auto& user = tokenUserSid(token);
  bool system = sidEquals(user.data(), wellKnown().system);
  if (system) return STATUS_SUCCESS;
  ACCESS_MASK want = mapGeneric(desired) & ~MAXIMUM_ALLOWED;
  ACCESS_MASK have = granted(d->Dacl, user, system);
  return (want & ~have) == 0 ? STATUS_SUCCESS : STATUS_ACCESS_DENIED;
}

}  // namespace hvx::ntos::detail

using namespace hvx::ntos::detail;

extern "C" {

PSE_EXPORTS SeExports = &wellKnown().exports;

VOID SeCaptureSubjectContext(PSECURITY_SUBJECT_CONTEXT context) {
  PKTHREAD t = currentThread();
  context->ClientToken = t->impersonation;
  context->ImpersonationLevel = t->impersonation ? static_cast<KToken*>(t->impersonation)->level : SecurityAnonymous;
  context->PrimaryToken = t->process->primaryToken;
  context->ProcessAuditId = t->process;
  if (context->ClientToken) ObReferenceObject(context->ClientToken);
  ObReferenceObject(context->PrimaryToken);
}

VOID SeReleaseSubjectContext(PSECURITY_SUBJECT_CONTEXT context) {
  if (context->ClientToken) ObDereferenceObject(context->ClientToken);
  if (context->PrimaryToken) ObDereferenceObject(context->PrimaryToken);
  context->ClientToken = context->PrimaryToken = nullptr;
}

VOID SeLockSubjectContext(PSECURITY_SUBJECT_CONTEXT) {}
VOID SeUnlockSubjectContext(PSECURITY_SUBJECT_CONTEXT) {}

NTSTATUS SeQueryInformationToken(PACCESS_TOKEN token, TOKEN_INFORMATION_CLASS infoClass, PVOID* information) {
  *information = nullptr;
  if (!obIsType(token, ObType::Token)) return STATUS_INVALID_HANDLE;
  if (infoClass != TokenUser) return STATUS_INVALID_INFO_CLASS;
  const auto& sid = tokenUserSid(token);
  auto* user = static_cast<TOKEN_USER*>(ExAllocatePoolWithTag(PagedPool, sizeof(TOKEN_USER) + sid.size(), 0x6E6B6F54));
  if (!user) return STATUS_INSUFFICIENT_RESOURCES;
  auto* copy = reinterpret_cast<UCHAR*>(user + 1);
  std::memcpy(copy, sid.data(), sid.size());
  user->User.Sid = copy;
  user->User.Attributes = 0;
  *information = user;
  return STATUS_SUCCESS;
}

BOOLEAN SeTokenIsAdmin(PACCESS_TOKEN token) { return sidEquals(tokenUserSid(token).data(), wellKnown().system); }

TOKEN_TYPE SeTokenType(PACCESS_TOKEN token) { return static_cast<KToken*>(token)->type; }

BOOLEAN SeAccessCheck(PSECURITY_DESCRIPTOR descriptor, PSECURITY_SUBJECT_CONTEXT subject, BOOLEAN, ACCESS_MASK desired,
                      ACCESS_MASK previouslyGranted, PVOID, PVOID, KPROCESSOR_MODE mode, PACCESS_MASK grantedAccess,
                      PNTSTATUS status) {
  if (mode == KernelMode) {
    *grantedAccess = mapGeneric(desired) | previouslyGranted;
    *status = STATUS_SUCCESS;
    return TRUE;
  }
  DEVICE_OBJECT probe{};
  probe.SecurityDescriptor = descriptor;
  PACCESS_TOKEN token = SeQuerySubjectContextToken(subject);
  *status = checkDeviceAccess(&probe, token, desired);
  *grantedAccess = NT_SUCCESS(*status) ? (mapGeneric(desired) | previouslyGranted) : 0;
  return NT_SUCCESS(*status) ? TRUE : FALSE;
}

PACCESS_TOKEN PsReferencePrimaryToken(PEPROCESS process) {
  ObReferenceObject(process->primaryToken);
  return process->primaryToken;
}

VOID PsDereferencePrimaryToken(PACCESS_TOKEN token) { ObDereferenceObject(token); }

PACCESS_TOKEN PsReferenceImpersonationToken(PETHREAD thread, PBOOLEAN copyOnOpen, PBOOLEAN effectiveOnly,
                                            PSECURITY_IMPERSONATION_LEVEL level) {
  PACCESS_TOKEN t = thread->impersonation;
  if (!t) return nullptr;
  ObReferenceObject(t);
  if (copyOnOpen) *copyOnOpen = FALSE;
  if (effectiveOnly) *effectiveOnly = FALSE;
  if (level) *level = static_cast<KToken*>(t)->level;
  return t;
}

VOID PsDereferenceImpersonationToken(PACCESS_TOKEN token) {
  if (token) ObDereferenceObject(token);
}

NTSTATUS PsImpersonateClient(PETHREAD thread, PACCESS_TOKEN token, BOOLEAN, BOOLEAN,
                             SECURITY_IMPERSONATION_LEVEL level) {
  if (token && !obIsType(token, ObType::Token)) return STATUS_INVALID_PARAMETER;
  PACCESS_TOKEN old = thread->impersonation;
  if (token) {
    if (level < SecurityImpersonation) return STATUS_BAD_IMPERSONATION_LEVEL;
    ObReferenceObject(token);
  }
  thread->impersonation = token;
  if (old) ObDereferenceObject(old);
  return STATUS_SUCCESS;
}

VOID PsRevertToSelf(void) { PsImpersonateClient(currentThread(), nullptr, FALSE, FALSE, SecurityAnonymous); }

NTSTATUS SeCreateClientSecurity(PETHREAD client, PSECURITY_QUALITY_OF_SERVICE qos, BOOLEAN remote,
                                PSECURITY_CLIENT_CONTEXT context) {
  std::memset(context, 0, sizeof *context);
  if (qos) context->SecurityQos = *qos;
  PACCESS_TOKEN source = client->impersonation ? client->impersonation : client->process->primaryToken;
  context->ClientToken = duplicateToken(source, TokenImpersonation, SecurityImpersonation);
  context->ServerIsRemote = remote;
  return STATUS_SUCCESS;
}

NTSTATUS SeImpersonateClientEx(PSECURITY_CLIENT_CONTEXT context, PETHREAD server) {
  return PsImpersonateClient(server ? server : currentThread(), context->ClientToken, FALSE, FALSE,
                             SecurityImpersonation);
}

VOID SeDeleteClientSecurity(PSECURITY_CLIENT_CONTEXT context) {
  if (context->ClientToken) ObDereferenceObject(context->ClientToken);
  context->ClientToken = nullptr;
}

NTSTATUS ZwOpenProcessTokenEx(HANDLE process, ACCESS_MASK access, ULONG, PHANDLE token) {
  PEPROCESS p = nullptr;
  NTSTATUS s = ObReferenceObjectByHandle(process, 0, PsProcessType, KernelMode, reinterpret_cast<PVOID*>(&p), nullptr);
  if (!NT_SUCCESS(s)) return s;
  s = ObOpenObjectByPointer(p->primaryToken, 0, nullptr, access, SeTokenObjectType, KernelMode, token);
  ObDereferenceObject(p);
  return s;
}

NTSTATUS ZwOpenThreadTokenEx(HANDLE thread, ACCESS_MASK access, BOOLEAN, ULONG, PHANDLE token) {
  if (reinterpret_cast<std::intptr_t>(thread) != -2) return STATUS_INVALID_HANDLE;
  PACCESS_TOKEN t = currentThread()->impersonation;
  if (!t) return STATUS_NO_TOKEN;
  return ObOpenObjectByPointer(t, 0, nullptr, access, SeTokenObjectType, KernelMode, token);
}

NTSTATUS ZwDuplicateToken(HANDLE existing, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, BOOLEAN, TOKEN_TYPE type,
                          PHANDLE newToken) {
  PVOID t = nullptr;
  NTSTATUS s = ObReferenceObjectByHandle(existing, 0, SeTokenObjectType, KernelMode, &t, nullptr);
  if (!NT_SUCCESS(s)) return s;
  SECURITY_IMPERSONATION_LEVEL level = SecurityImpersonation;
  if (attributes && attributes->SecurityQualityOfService)
    level = static_cast<PSECURITY_QUALITY_OF_SERVICE>(attributes->SecurityQualityOfService)->ImpersonationLevel;
  PACCESS_TOKEN copy = duplicateToken(t, type, level);
  ObDereferenceObject(t);
  s = ObOpenObjectByPointer(copy, 0, nullptr, access, SeTokenObjectType, KernelMode, newToken);
  ObDereferenceObject(copy);
  return s;
}

NTSTATUS ZwQueryInformationToken(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, PVOID information, ULONG length,
                                 PULONG returnLength) {
  PVOID t = nullptr;
  NTSTATUS s = ObReferenceObjectByHandle(token, TOKEN_QUERY, SeTokenObjectType, KernelMode, &t, nullptr);
  if (!NT_SUCCESS(s)) return s;
  const auto& sid = tokenUserSid(t);
  ULONG need = static_cast<ULONG>(sizeof(TOKEN_USER) + sid.size());
  if (returnLength) *returnLength = need;
  if (infoClass != TokenUser) {
    s = STATUS_INVALID_INFO_CLASS;
  } else if (length < need) {
    s = STATUS_BUFFER_TOO_SMALL;
  } else {
    auto* user = static_cast<TOKEN_USER*>(information);
    auto* copy = reinterpret_cast<UCHAR*>(user + 1);
    std::memcpy(copy, sid.data(), sid.size());
    user->User.Sid = copy;
    user->User.Attributes = 0;
  }
  ObDereferenceObject(t);
  return s;
}

NTSTATUS ZwSetInformationThread(HANDLE thread, THREADINFOCLASS infoClass, PVOID information, ULONG length) {
  if (reinterpret_cast<std::intptr_t>(thread) != -2) return STATUS_INVALID_HANDLE;
  if (infoClass != ThreadImpersonationToken || length != sizeof(HANDLE)) return STATUS_INVALID_PARAMETER;
  HANDLE tokenHandle = *static_cast<HANDLE*>(information);
  if (!tokenHandle) {
    PsRevertToSelf();
    return STATUS_SUCCESS;
  }
  PVOID t = nullptr;
  NTSTATUS s = ObReferenceObjectByHandle(tokenHandle, TOKEN_IMPERSONATE, SeTokenObjectType, KernelMode, &t, nullptr);
  if (!NT_SUCCESS(s)) return s;
  s = PsImpersonateClient(
      currentThread(), t, FALSE, FALSE,
      static_cast<KToken*>(t)->level < SecurityImpersonation ? SecurityImpersonation : static_cast<KToken*>(t)->level);
  ObDereferenceObject(t);
  return s;
}

}  // extern "C"
