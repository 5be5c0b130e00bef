// The redirector stand-in and the provider test fixture.
#include "fakeredirector.h"

#include <windows.h>

#include <cstring>

#include "hostsystems.h"
#include "npentries.h"

namespace nptest {

namespace bo = hvx::byteorder;
namespace cq = hvx::rdr::connectionQuery;

NTSTATUS FakeRedirector::control(HANDLE, ULONG code, const void* in, ULONG inLength, void* out, ULONG outLength) {
  const auto* bytes = static_cast<const std::uint8_t*>(in);
  calls.push_back({code, std::vector<std::uint8_t>(bytes, bytes + (in ? inLength : 0))});
  switch (code) {
    case hvx::rdr::FSCTL_RDR_GET_SLOT_BITMAP:
      if (outLength < 4) return STATUS_INVALID_PARAMETER;
      bo::putLe32(out, 0, bitmap);
      return STATUS_SUCCESS;
    case hvx::rdr::FSCTL_RDR_ADD_CONNECTION: return addStatus;
    case hvx::rdr::FSCTL_RDR_DELETE_CONNECTION: return deleteStatus;
    case hvx::rdr::FSCTL_RDR_GET_CONNECTION: {
      if (queryStatus != STATUS_SUCCESS) return queryStatus;
      auto* b = static_cast<std::uint8_t*>(out);
      auto it = drives.find(bo::getLe32(b, cq::Number));
      if (bo::getLe32(b, cq::Kind) != hvx::rdr::kConnectionDrive || it == drives.end()) {
        bo::putLe32(b, cq::NameLength, 0);
        return STATUS_SUCCESS;
      }
      const std::u16string& name = it->second;
      const std::uint32_t nameLength = static_cast<std::uint32_t>(name.size() * 2 + 2);
      bo::putLe32(b, cq::NameLength, nameLength);
      if (cq::Name + nameLength > outLength) return STATUS_UNSUCCESSFUL;
      for (std::size_t i = 0; i < name.size(); ++i) bo::putLe16(b, cq::Name + 2 * i, name[i]);
      bo::putLe16(b, cq::Name + 2 * name.size(), 0);
      return STATUS_SUCCESS;
    }
    default: return STATUS_SUCCESS;
  }
}

void ProviderTest::SetUp() {
  ready_ = CreateEventA(nullptr, TRUE, TRUE, hvx::np::kServiceReadyEvent);
  ASSERT_NE(ready_, nullptr);
  setMachineText("SYSTEM\\CurrentControlSet\\Services\\hvxsfnpn\\NetworkProvider", "Name", "Host Files");
  hvx::npn::readProviderName();
  hvx::npn::resetDriverHandle();
  hvx::npn::setRedirectorPort(&fake_);
}

void ProviderTest::TearDown() {
  hvx::npn::setRedirectorPort(nullptr);
  hvx::npn::resetDriverHandle();
  if (ready_) CloseHandle(ready_);
}

void ProviderTest::configureSystem(const std::string& name, const std::string& alias, const std::string& userId) {
  nptest::configureSystem(name, alias, userId);
}

}  // namespace nptest
