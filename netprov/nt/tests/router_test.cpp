// The router finds the provider through the provider order, loads it by name and forwards
// the WNet calls to it.
#include <winnetwk.h>

#include "fakeredirector.h"
#include "npentries.h"

namespace {

using nptest::ProviderTest;

class RouterTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    nptest::setMachineText("SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order", "ProviderOrder",
                           "missingprov,hvxsfnpn");
    nptest::setMachineText("SYSTEM\\CurrentControlSet\\Services\\hvxsfnpn\\NetworkProvider", "ProviderPath",
                           "hvxsfnpn.dll");
    configureSystem("SYS.EXAMPLE", "SYS", "ALICE");
  }
};

TEST_F(RouterTest, CallsReachTheProviderOfTheOrder) {
  fake_.drives[24] = u"\\\\SYS\\DIR";
  char16_t remote[64];
  DWORD length = 64;
  ASSERT_EQ(WNetGetConnectionW(u"X:", remote, &length), 0u);
  EXPECT_EQ(std::u16string(remote), u"\\\\SYS\\DIR");
  EXPECT_EQ(WNetGetConnectionW(u"Y:", remote, &length), ERROR_NOT_CONNECTED);
  EXPECT_EQ(GetLastError(), ERROR_NOT_CONNECTED);

  std::u16string sys = u"\\\\SYS\\DIR", bad = u"\\\\NOPE\\DIR";
  NETRESOURCEW nr{};
  nr.dwType = RESOURCETYPE_DISK;
  nr.lpRemoteName = sys.data();
  EXPECT_EQ(WNetAddConnection2W(&nr, nullptr, nullptr, 0), 0u) << "deviceless";
  nr.lpRemoteName = bad.data();
  EXPECT_EQ(WNetAddConnection2W(&nr, nullptr, nullptr, 0), ERROR_BAD_NET_NAME);
  EXPECT_EQ(WNetCancelConnection2W(u"\\\\SYS\\DIR", 0, FALSE), 0u);
  std::u16string nobody = u"Nobody";
  nr.lpProvider = nobody.data();
  EXPECT_EQ(WNetAddConnection2W(&nr, nullptr, nullptr, 0), ERROR_BAD_PROVIDER);

  char16_t user[32];
  length = 32;
  ASSERT_EQ(WNetGetUserW(u"\\\\SYS", user, &length), 0u);
  EXPECT_EQ(std::u16string(user), u"ALICE");

  NETINFOSTRUCT info{};
  info.cbStructure = sizeof info;
  ASSERT_EQ(WNetGetNetworkInformationW(u"Host Files", &info), 0u);
  EXPECT_EQ(info.wNetType, 0xB);
  EXPECT_EQ(info.dwStatus, 0u);
  EXPECT_EQ(WNetGetNetworkInformationW(u"Nobody", &info), ERROR_BAD_PROVIDER);

  DWORD error = 99;
  EXPECT_EQ(WNetGetLastErrorW(&error, user, 32, remote, 64), 0u);
  EXPECT_EQ(error, 0u);
}

TEST_F(RouterTest, EnumerationAndResourceRecordsThroughTheRouter) {
  configureSystem("TWO.EXAMPLE", "TWO");
  HANDLE h = nullptr;
  ASSERT_EQ(WNetOpenEnumW(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, nullptr, &h), 0u);
  alignas(8) std::uint8_t buffer[2048];
  std::vector<std::u16string> names;
  for (int guard = 0; guard < 10; ++guard) {
    DWORD count = 0xFFFFFFFF, size = sizeof buffer;
    DWORD r = WNetEnumResourceW(h, &count, buffer, &size);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, 0u);
    for (DWORD i = 0; i < count; ++i) names.push_back(reinterpret_cast<NETRESOURCEW*>(buffer)[i].lpRemoteName);
  }
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(WNetCloseEnum(h), 0u);
  EXPECT_EQ(WNetCloseEnum(h), ERROR_INVALID_HANDLE);
  DWORD count = 1, size = sizeof buffer;
  EXPECT_EQ(WNetEnumResourceW(h, &count, buffer, &size), ERROR_INVALID_HANDLE);

  std::u16string deep = u"\\\\SYS\\A\\B";
  NETRESOURCEW nr{};
  nr.lpRemoteName = deep.data();
  size = sizeof buffer;
  ASSERT_EQ(WNetGetResourceParentW(&nr, buffer, &size), 0u);
  EXPECT_EQ(std::u16string(reinterpret_cast<NETRESOURCEW*>(buffer)->lpRemoteName), u"\\\\SYS\\A");
}

TEST_F(RouterTest, LogonNotificationCarriesTheInteractiveRecord) {
  ASSERT_EQ(WNetLogonNotify(u"", u"BOB", u"pw", nullptr), 0u);
  auto records = fake_.callsOf(hvx::rdr::FSCTL_RDR_SET_LOGON_CREDENTIALS);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(hvx::byteorder::getLe16(records[0].input.data(), 0), 3u);
  EXPECT_EQ(hvx::byteorder::getLe16(records[0].input.data(), 12), 2u);
}

}  // namespace
