// Capabilities, resource information and parents, display names and remembered user IDs.

#include "fakeredirector.h"
#include "npentries.h"
#include "providersetup.h"

namespace {

using nptest::ProviderTest;

class ResourceTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    configureSystem("SYS.EXAMPLE", "SYS", "ALICE");
  }
  alignas(8) std::uint8_t buffer_[1024];
};

TEST_F(ResourceTest, CapabilitiesOfTheRunningProvider) {
  const std::pair<DWORD, DWORD> cases[] = {
      {WNNC_SPEC_VERSION, 0x40000},
      {WNNC_NET_TYPE, 0xB0000},
      {WNNC_DRIVER_VERSION, 0x10000},
      {WNNC_USER, 0},
      {WNNC_CONNECTION, 15},
      {WNNC_DIALOG, 0x980},
      {WNNC_ADMIN, 0},
      {WNNC_ENUMERATION, 7},
      {WNNC_START, 1},
      {WNNC_CONNECTION_FLAGS, 0},
      {14, 6},
      {99, 0},
  };
  for (auto [index, expected] : cases) EXPECT_EQ(NPGetCaps(index), expected) << "index " << index;
  hvx::npn::resetDriverHandle();
  fake_.openStatus = STATUS_OBJECT_NAME_NOT_FOUND;
  EXPECT_EQ(NPGetCaps(WNNC_START), WNNC_WAIT_FOR_START);
}

TEST_F(ResourceTest, StandingDownBesideTheCoexistingSuite) {
  if (!nptest::installCoexistingSuite()) GTEST_SKIP() << "the coexistence test was taken before this test";
  const std::pair<DWORD, DWORD> cases[] = {
      {WNNC_CONNECTION, 0}, {WNNC_DIALOG, 0}, {WNNC_ENUMERATION, 1}, {WNNC_START, 0}, {14, 0}, {WNNC_NET_TYPE, 0xB0000},
  };
  for (auto [index, expected] : cases) EXPECT_EQ(NPGetCaps(index), expected) << "index " << index;
  EXPECT_TRUE(fake_.calls.empty());
  // Enumerations yield nothing; the logon is refused.
  HANDLE h = nullptr;
  ASSERT_EQ(NPOpenEnum(RESOURCE_GLOBALNET, 0, 0, nullptr, &h), 0u);
  DWORD count = 1, size = sizeof buffer_;
  EXPECT_EQ(NPEnumResource(h, &count, buffer_, &size), ERROR_NO_MORE_ITEMS);
  NPCloseEnum(h);
  EXPECT_EQ(NPLogonNotify(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_NO_NETWORK);
}

TEST_F(ResourceTest, AnOverlongProviderNameIsCutTo127Characters) {
  nptest::setMachineText("SYSTEM\\CurrentControlSet\\Services\\hvxsfnpn\\NetworkProvider", "Name",
                         std::string(300, 'N'));
  hvx::npn::readProviderName();
  EXPECT_EQ(hvx::npn::providerName(), std::u16string(127, u'N'));
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\hvxsfnpn\\NetworkProvider");
  hvx::npn::readProviderName();
  EXPECT_EQ(hvx::npn::providerName(), u"") << "a missing key leaves the name empty";
}

TEST_F(ResourceTest, InformationOfASystemAndOfAPathBelowIt) {
  std::u16string sys = u"\\\\SYS";
  NETRESOURCEW nr{};
  nr.lpRemoteName = sys.data();
  DWORD size = 8;
  LPWSTR rest = reinterpret_cast<LPWSTR>(1);
  const DWORD needed = sizeof(NETRESOURCEW) + 6 * 2 + 11 * 2 + 2;
  ASSERT_EQ(NPGetResourceInformation(&nr, buffer_, &size, &rest), ERROR_MORE_DATA);
  EXPECT_EQ(size, needed);
  size = sizeof buffer_;
  ASSERT_EQ(NPGetResourceInformation(&nr, buffer_, &size, &rest), 0u);
  auto* r = reinterpret_cast<NETRESOURCEW*>(buffer_);
  EXPECT_EQ(std::u16string(r->lpRemoteName), u"\\\\SYS");
  EXPECT_EQ(std::u16string(r->lpProvider), u"Host Files");
  EXPECT_EQ(r->dwScope, RESOURCE_GLOBALNET);
  EXPECT_EQ(r->dwDisplayType, RESOURCEDISPLAYTYPE_SERVER);
  EXPECT_EQ(r->dwUsage, RESOURCEUSAGE_CONTAINER);
  EXPECT_EQ(rest, nullptr);
  std::u16string unknown = u"\\\\NOPE";
  nr.lpRemoteName = unknown.data();
  EXPECT_EQ(NPGetResourceInformation(&nr, buffer_, &size, &rest), ERROR_BAD_NET_NAME);
  EXPECT_EQ(NPGetResourceInformation(nullptr, buffer_, &size, &rest), ERROR_INVALID_PARAMETER);
}

TEST_F(ResourceTest, ParentsOfASystemAndOfAPath) {
  std::u16string sys = u"\\\\SYS", deep = u"\\\\SYS\\A\\B", notUnc = u"SYS";
  NETRESOURCEW nr{};
  nr.lpRemoteName = sys.data();
  DWORD size = sizeof buffer_;
  ASSERT_EQ(NPGetResourceParent(&nr, buffer_, &size), 0u);
  auto* r = reinterpret_cast<NETRESOURCEW*>(buffer_);
  EXPECT_EQ(r->lpRemoteName, nullptr);
  EXPECT_EQ(r->lpProvider, nullptr);
  EXPECT_EQ(r->dwScope, RESOURCE_GLOBALNET);
  EXPECT_EQ(r->dwDisplayType, RESOURCEDISPLAYTYPE_NETWORK);

  nr.lpRemoteName = deep.data();
  size = 10;
  ASSERT_EQ(NPGetResourceParent(&nr, buffer_, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof(NETRESOURCEW) + 8 * 2 + 11 * 2);
  size = sizeof buffer_;
  ASSERT_EQ(NPGetResourceParent(&nr, buffer_, &size), 0u);
  EXPECT_EQ(std::u16string(r->lpRemoteName), u"\\\\SYS\\A");

  nr.lpRemoteName = notUnc.data();
  EXPECT_EQ(NPGetResourceParent(&nr, buffer_, &size), ERROR_BAD_NET_NAME);
  EXPECT_EQ(NPGetResourceParent(nullptr, buffer_, &size), ERROR_INVALID_PARAMETER);
}

TEST_F(ResourceTest, DisplayNamesAndUserIds) {
  char16_t name[] = u"\\\\SYS\\A";
  char16_t out[16];
  DWORD length = 16;
  ASSERT_EQ(NPFormatNetworkName(name, out, &length, WNFMT_INENUM, 0), 0u);
  EXPECT_EQ(std::u16string(out), u"A");
  ASSERT_EQ(NPFormatNetworkName(name, out, &length, 0, 0), 0u);
  EXPECT_EQ(std::u16string(out), u"\\\\SYS\\A");
  length = 3;
  EXPECT_EQ(NPFormatNetworkName(name, out, &length, 0, 0), ERROR_MORE_DATA);
  EXPECT_EQ(length, 8u);

  length = 16;
  ASSERT_EQ(NPGetUser(name, out, &length), 0u);
  EXPECT_EQ(std::u16string(out), u"ALICE");
  char16_t drive[] = u"X:", empty[] = u"", unknown[] = u"\\\\NOPE";
  fake_.drives[24] = u"\\\\SYS\\DIR";
  ASSERT_EQ(NPGetUser(drive, out, &length), 0u);
  EXPECT_EQ(std::u16string(out), u"ALICE");
  EXPECT_EQ(NPGetUser(empty, out, &length), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(NPGetUser(nullptr, out, &length), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(NPGetUser(unknown, out, &length), ERROR_NOT_CONNECTED);
  length = 2;
  EXPECT_EQ(NPGetUser(name, out, &length), ERROR_MORE_DATA);
  EXPECT_EQ(length, 6u);
}

}  // namespace
