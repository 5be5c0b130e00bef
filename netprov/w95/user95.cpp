// NPGetUser (16): the user ID remembered for the host system of a local device or UNC name.
#include <systemlist.h>

#include "binding95.h"
#include "hostsystems.h"
#include "npentries95.h"
#include "uncname.h"

namespace {

// Message-519 lines of a failed create or close of the ready event.
constexpr std::uint32_t kUserCreateLine = 909;
constexpr std::uint32_t kUserCloseLine = 903;

}  // namespace

extern "C" DWORD WINAPI NPGetUser(LPSTR name, LPSTR userName, LPDWORD bufferSize) {
  using namespace hvx::np;
  hvx::np9::EntryTrace trace(24);
  if (name == nullptr || name[0] == '\0') return trace.done(ERROR_NOT_SUPPORTED);
  std::u16string remote = fromAnsi(name);
  if (!isUncName(remote) && hvx::np9::getConnection(name, remote) != 0) return trace.done(ERROR_NOT_CONNECTED);
  const std::u16string system = splitUncName(remote).system;
  const ProviderBinding& binding = hvx::np9::binding95();
  if (system.empty() || !isConfiguredSystem(remote, binding) ||
      !waitForService(binding, {kUserCreateLine, kUserCloseLine}))
    return trace.done(ERROR_NOT_CONNECTED);
  SystemListFromRegistry list;
  if (list.status() != 0) return trace.done(ERROR_NOT_CONNECTED);
  const std::string systemName = toAnsi(system);
  const std::string user = list.whatIsUserid(systemName);
  trace.text(1, "NPGetUser(): Userid=(" + user + ") returned for system: (" + systemName + ") \n");
  return trace.done(NPSCopyStringA(user.c_str(), userName, bufferSize));
}
