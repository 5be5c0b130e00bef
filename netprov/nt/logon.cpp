// The logon notification: the logged-on user's SID and the credential record for the driver.
#include <ntstatus.h>
#include <rdrshare.h>

#include <string>

#include "credential.h"
#include "npentries.h"
#include "npmessages.h"
#include "redirector.h"

namespace {

constexpr int kOpenTries = 60;
constexpr DWORD kPollMs = 2000;
constexpr std::u16string_view kGinaPrefix = u"Corv";  // the first four of "CorvaneGina"

std::u16string counted(const UNICODE_STRING& s) {
  return s.Buffer ? std::u16string(s.Buffer, s.Length / 2) : std::u16string();
}

}  // namespace

extern "C" {

DWORD WINAPI NPLogonNotify(PLUID, LPCWSTR authentInfoType, LPVOID authentInfo, LPCWSTR, LPVOID, LPWSTR, LPVOID,
                           LPWSTR* logonScript) {
  hvx::npn::EntryTrace trace(31);
  using namespace hvx::npn;
  if (logonScript != nullptr) *logonScript = nullptr;
  if (standingDown()) return trace.done(ERROR_NO_NETWORK);
  if (authentInfo == nullptr || authentInfoType == nullptr ||
      std::u16string_view(authentInfoType) != MSV1_0_INTERACTIVE_AUTHENTICATION) {
    return trace.done(ERROR_INVALID_PARAMETER);
  }
  const auto* logon = static_cast<const MSV1_0_INTERACTIVE_LOGON*>(authentInfo);
  std::u16string user = counted(logon->UserName);
  std::u16string domain = counted(logon->LogonDomainName);
  if (user.compare(0, kGinaPrefix.size(), kGinaPrefix) == 0) return trace.done(ERROR_NO_NETWORK);
  if (!waitForDriver(kOpenTries, kPollMs)) hvx::np::logFailure(__LINE__, 0, 0);
  std::u16string account = domain.empty() ? user : domain + u"\\" + user;
  BYTE sid[1040];
  DWORD sidSize = sizeof sid;
  char16_t foundDomain[520];
  DWORD domainSize = 520;
  SID_NAME_USE use;
  if (LookupAccountNameW(nullptr, account.c_str(), sid, &sidSize, foundDomain, &domainSize, &use)) {
    fsControl(hvx::rdr::FSCTL_RDR_ADD_USER_SID, sid, GetLengthSid(sid), nullptr, 0);
  }
  std::u16string password = counted(logon->Password);
  auto record = buildCredentialRecord(user, password);
  wipe(password.data(), password.size() * sizeof(char16_t));
  fsControl(hvx::rdr::FSCTL_RDR_SET_LOGON_CREDENTIALS, record.data(), static_cast<ULONG>(record.size()), nullptr, 0);
  wipe(record.data(), record.size());
  return trace.done(0);
}

}  // extern "C"
