// Adding, cancelling and asking for connections: the waits for the redirector, the records
// sent, the status map, deviceless names and long remote names.
#include "fakeredirector.h"
#include "npentries.h"

namespace {

using nptest::ProviderTest;
namespace bo = hvx::byteorder;

std::u16string textOf(const std::vector<std::uint8_t>& bytes) {
  std::u16string s;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) s += static_cast<char16_t>(bo::getLe16(bytes.data(), i));
  return s;
}

class ConnectionTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    configureSystem("SYS.EXAMPLE", "SYS", "ALICE");
  }
  DWORD add(const char16_t* local, const char16_t* remote) {
    local_ = local ? local : u"";
    remote_ = remote;
    NETRESOURCEW nr{};
    nr.dwType = RESOURCETYPE_DISK;
    nr.lpLocalName = local ? local_.data() : nullptr;
    nr.lpRemoteName = remote_.data();
    return NPAddConnection3(nullptr, &nr, nullptr, nullptr, 0);
  }
  std::u16string local_, remote_;
};

TEST_F(ConnectionTest, WithoutServiceSlotPollsSixtyTimesThenNoNetwork) {
  fake_.bitmap = 0;
  EXPECT_EQ(add(u"X:", u"\\\\SYS\\DIR"), ERROR_NO_NETWORK);
  EXPECT_EQ(GetLastError(), ERROR_NO_NETWORK);
  EXPECT_EQ(fake_.callsOf(hvx::rdr::FSCTL_RDR_GET_SLOT_BITMAP).size(), 61u);
  EXPECT_EQ(fake_.sleeps, 60);
  EXPECT_TRUE(fake_.callsOf(hvx::rdr::FSCTL_RDR_ADD_CONNECTION).empty());
}

TEST_F(ConnectionTest, DriverThatNeverOpensGivesNoNetworkAfterThirtyTries) {
  fake_.openStatus = STATUS_OBJECT_NAME_NOT_FOUND;
  EXPECT_EQ(add(u"X:", u"\\\\SYS\\DIR"), ERROR_NO_NETWORK);
  EXPECT_EQ(fake_.sleeps, 30);
  EXPECT_TRUE(fake_.calls.empty());
}

TEST_F(ConnectionTest, ChecksOfTheResourceBeforeAnyAdd) {
  struct Case {
    const char16_t* local;
    const char16_t* remote;
    DWORD expected;
  } cases[] = {
      {u"X:", u"\\\\OTHER\\DIR", ERROR_BAD_NET_NAME},  // not configured
      {u"X:", u"NOTUNC", ERROR_BAD_NET_NAME},
      {u"X1", u"\\\\SYS\\DIR", ERROR_BAD_DEVICE},
      {u"X:", u"\\\\SYS\\DIR\\", ERROR_BAD_NET_NAME},  // a drive onto a trailing backslash
      {nullptr, u"\\\\SYS\\DIR", 0},                   // deviceless: success, nothing made
  };
  for (const Case& c : cases) {
    EXPECT_EQ(add(c.local, c.remote), c.expected) << std::string(c.remote, c.remote + 4);
  }
  NETRESOURCEW noRemote{};
  EXPECT_EQ(NPAddConnection3(nullptr, &noRemote, nullptr, nullptr, 0), 1245u);
  EXPECT_EQ(NPAddConnection3(nullptr, nullptr, nullptr, nullptr, 0), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(fake_.callsOf(hvx::rdr::FSCTL_RDR_ADD_CONNECTION).empty());
}

TEST_F(ConnectionTest, AddSendsTheUpperCasedPathAndLeavesTheCallersNameAlone) {
  // Without a kernel the drive letter cannot be linked: the connection is taken back and the
  // link's error answered.
  DWORD r = add(u"x:", u"\\\\sys\\dir\\Sub");
  EXPECT_NE(r, 0u);
  EXPECT_EQ(remote_, u"\\\\sys\\dir\\Sub");
  auto adds = fake_.callsOf(hvx::rdr::FSCTL_RDR_ADD_CONNECTION);
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(textOf(adds[0].input), u"\\X:\\SYS\\DIR\\SUB");
  auto deletes = fake_.callsOf(hvx::rdr::FSCTL_RDR_DELETE_CONNECTION);
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(bo::getLe32(deletes[0].input.data(), hvx::rdr::connectionDelete::Kind), 0u);
  EXPECT_EQ(bo::getLe32(deletes[0].input.data(), hvx::rdr::connectionDelete::Number), 24u);
}

TEST_F(ConnectionTest, PortPathAndFailedAddStatusesMap) {
  struct Case {
    NTSTATUS status;
    DWORD expected;
  } cases[] = {
      {static_cast<NTSTATUS>(0xC0000038), ERROR_ALREADY_ASSIGNED},
      {static_cast<NTSTATUS>(0xC00000BE), ERROR_BAD_NETPATH},
      {static_cast<NTSTATUS>(0xC00000CA), ERROR_NETWORK_ACCESS_DENIED},
      {STATUS_UNSUCCESSFUL, ERROR_NO_NETWORK},
      {static_cast<NTSTATUS>(0xC0000022), ERROR_NO_NETWORK},
  };
  for (const Case& c : cases) {
    fake_.addStatus = c.status;
    EXPECT_EQ(add(u"lpt2", u"\\\\SYS\\PRN"), c.expected);
  }
  auto adds = fake_.callsOf(hvx::rdr::FSCTL_RDR_ADD_CONNECTION);
  ASSERT_FALSE(adds.empty());
  EXPECT_EQ(textOf(adds[0].input), u"\\LPT2:\\SYS\\PRN");
  EXPECT_TRUE(fake_.callsOf(hvx::rdr::FSCTL_RDR_DELETE_CONNECTION).empty());
}

TEST_F(ConnectionTest, CancelSendsTheDeleteRecordAndMapsItsStatus) {
  char16_t drive[] = u"Q:";
  fake_.deleteStatus = STATUS_FILES_OPEN;
  EXPECT_EQ(NPCancelConnection(drive, TRUE), ERROR_OPEN_FILES);
  fake_.deleteStatus = STATUS_UNSUCCESSFUL;
  EXPECT_EQ(NPCancelConnection(drive, FALSE), ERROR_NOT_CONNECTED);
  auto deletes = fake_.callsOf(hvx::rdr::FSCTL_RDR_DELETE_CONNECTION);
  ASSERT_EQ(deletes.size(), 2u);
  EXPECT_EQ(deletes[0].input.size(), 12u);
  EXPECT_EQ(bo::getLe32(deletes[0].input.data(), 4), 17u);
  EXPECT_EQ(bo::getLe32(deletes[0].input.data(), 8), 1u);
  EXPECT_EQ(bo::getLe32(deletes[1].input.data(), 8), 0u);
}

TEST_F(ConnectionTest, CancelOfADevicelessNameSendsNothing) {
  char16_t configured[] = u"\\\\SYS\\DIR";
  char16_t unknown[] = u"\\\\NOPE\\DIR";
  EXPECT_EQ(NPCancelConnection(configured, FALSE), 0u);
  EXPECT_EQ(NPCancelConnection(unknown, FALSE), ERROR_NOT_CONNECTED);
  EXPECT_TRUE(fake_.calls.empty());
}

TEST_F(ConnectionTest, GetConnectionAnswersNamesShortBuffersAndLongNames) {
  fake_.drives[24] = u"\\\\SYS\\DIR";
  std::u16string longName = u"\\\\SYS\\" + std::u16string(400, u'L');  // more than 520 bytes
  fake_.drives[12] = longName;
  char16_t x[] = u"X:", l[] = u"L:", c[] = u"C:", bad[] = u"X::";
  char16_t buffer[600];
  DWORD length = 600;
  EXPECT_EQ(NPGetConnection(x, buffer, &length), 0u);
  EXPECT_EQ(std::u16string(buffer), u"\\\\SYS\\DIR");
  length = 5;
  EXPECT_EQ(NPGetConnection(x, buffer, &length), ERROR_MORE_DATA);
  EXPECT_EQ(length, 10u);
  length = 600;
  EXPECT_EQ(NPGetConnection(l, buffer, &length), 0u) << "a long name is asked for again with room for it";
  EXPECT_EQ(std::u16string(buffer), longName);
  EXPECT_EQ(NPGetConnection(c, buffer, &length), ERROR_NOT_CONNECTED);
  EXPECT_EQ(NPGetConnection(bad, buffer, &length), ERROR_BAD_DEVICE);
  fake_.queryStatus = STATUS_INVALID_PARAMETER;
  EXPECT_EQ(NPGetConnection(x, buffer, &length), ERROR_BAD_DEVICE);
}

}  // namespace
