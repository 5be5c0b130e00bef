// SignOnAgent: verifies the sign-on data of the session's system and logs a failed verify.
#include "hostsession.h"
#include "piabworld.h"
#include "xelvlog.h"

namespace {
constexpr std::uint32_t kComponentService = 128;
constexpr std::uint32_t kMessageSignOnFailed = 507;
}  // namespace

SignOnAgent::~SignOnAgent() { release(); }

void SignOnAgent::setSystemName(const PiNlString& name) { systemName = name; }

int SignOnAgent::verify(int* code) {
  *code = 0;
  if (security.verifySignOnData(systemName) != 0) {
    *code = SIGNON_VERIFY_FAILED;
    verified = 0;
    logFailure(code);
    return 0;
  }
  verified = 1;
  return 1;
}

int SignOnAgent::markSignedOn(int* code) {
  signedOn = 1;
  *code = 0;
  return 1;
}

int SignOnAgent::signOn(int* code) {
  *code = 0;
  if (!verify(code)) return 0;
  return markSignedOn(code);
}

void SignOnAgent::logFailure(int* code) {
  if (*code != SIGNON_VERIFY_FAILED) return;
  MessageLogging log(kComponentService, "pibbpwsi");
  unsigned rc = security.getRC();
  if (rc != 17 && rc != 24) {
    log.LogMessage(kMessageSignOnFailed, 574, "S", systemName.str());
  } else {
    log.LogMessage(kMessageSignOnFailed, 576, "S", std::string());
  }
}

void SignOnAgent::release() {
  PiAbWorld world;
  if (world.isInUse() == 0) world.destroy();
}
