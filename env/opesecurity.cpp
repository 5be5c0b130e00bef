// The security descriptor of every object the back end creates: full access for the local
// system and the creating user, the use the operations need for authenticated users.
#include "opeback.h"

namespace ope {

namespace {

constexpr DWORD useAccess = SYNCHRONIZE | EVENT_MODIFY_STATE | MUTEX_MODIFY_STATE | FILE_MAP_READ | FILE_MAP_WRITE |
                            GENERIC_READ | GENERIC_WRITE;

// SIDs from AllocateAndInitializeSid, freed on every path.
class OwnedSid {
 public:
  OwnedSid() = default;
  ~OwnedSid() {
    if (sid_ != nullptr) FreeSid(sid_);
  }
  OwnedSid(const OwnedSid&) = delete;
  OwnedSid& operator=(const OwnedSid&) = delete;
  PSID* out() { return &sid_; }
  PSID get() const { return sid_; }

 private:
  PSID sid_ = nullptr;
};

}  // namespace

Security::Security() {
  attributes_.nLength = sizeof(attributes_);
  attributes_.bInheritHandle = FALSE;
  attributes_.lpSecurityDescriptor = nullptr;
  if (isWindows95()) {
    ok_ = true;
    return;
  }
  auto failed = [this] { error_ = GetLastError(); };
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  OwnedSid system;
  OwnedSid authenticated;
  if (!AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, system.out()) ||
      !AllocateAndInitializeSid(&nt, 1, SECURITY_AUTHENTICATED_USER_RID, 0, 0, 0, 0, 0, 0, 0, authenticated.out())) {
    failed();
    return;
  }
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    failed();
    return;
  }
  alignas(8) unsigned char userBuffer[256];
  DWORD length = 0;
  const BOOL gotUser = GetTokenInformation(token, TokenUser, userBuffer, sizeof(userBuffer), &length);
  if (!gotUser) {
    failed();
    CloseHandle(token);
    return;
  }
  CloseHandle(token);
  PSID user = reinterpret_cast<TOKEN_USER*>(userBuffer)->User.Sid;

  const DWORD aceBase = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
  const DWORD aclSize =
      sizeof(ACL) + 3 * aceBase + GetLengthSid(system.get()) + GetLengthSid(user) + GetLengthSid(authenticated.get());
  if (aclSize > sizeof(acl_)) {
    error_ = ERROR_INSUFFICIENT_BUFFER;
    return;
  }
  auto* acl = reinterpret_cast<PACL>(acl_);
  if (!InitializeAcl(acl, aclSize, ACL_REVISION) ||
      !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, system.get()) ||
      !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, user) ||
      !AddAccessAllowedAce(acl, ACL_REVISION, useAccess, authenticated.get()) ||
      !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE)) {
    failed();
    return;
  }
  attributes_.lpSecurityDescriptor = &descriptor_;
  descriptorUsed_ = true;
  ok_ = true;
}

Security::~Security() = default;

}  // namespace ope
