// The logon notification: the SID and the credential record sent to the driver.
#include "credential.h"
#include "fakeredirector.h"
#include "npentries.h"

namespace {

using nptest::ProviderTest;
namespace bo = hvx::byteorder;

class LogonTest : public ProviderTest {
 protected:
  DWORD logon(std::u16string domain, std::u16string user, std::u16string password) {
    domain_ = domain, user_ = user, password_ = password;
    auto counted = [](std::u16string& s) {
      return UNICODE_STRING{static_cast<std::uint16_t>(s.size() * 2), static_cast<std::uint16_t>(s.size() * 2),
                            s.data()};
    };
    MSV1_0_INTERACTIVE_LOGON info{MSV1_0_INTERACTIVE_LOGON_TYPE, counted(domain_), counted(user_), counted(password_)};
    LUID id{1, 0};
    LPWSTR script = reinterpret_cast<LPWSTR>(1);
    DWORD r = NPLogonNotify(&id, MSV1_0_INTERACTIVE_AUTHENTICATION, &info, nullptr, nullptr, nullptr, nullptr, &script);
    EXPECT_EQ(script, nullptr);
    return r;
  }
  // The text of one half of the sent record, unscrambled.
  static std::string clearHalf(const std::vector<std::uint8_t>& record, std::size_t at) {
    hvx::npn::CredentialField f;
    f.length = bo::getLe16(record.data(), at);
    std::copy_n(record.begin() + at + 2, 10, f.text);
    hvx::npn::unscrambleCredential(f);
    return std::string(reinterpret_cast<char*>(f.text), f.length);
  }
  std::u16string domain_, user_, password_;
};

TEST_F(LogonTest, SendsTheAccountsSidAndTheScrambledUpperCaseRecord) {
  // "root" is an account of every workstation: uid 0, S-1-5-21-0-0-0-0.
  ASSERT_EQ(logon(u"WORKGROUP", u"root", u"secret1"), 0u);
  auto sids = fake_.callsOf(hvx::rdr::FSCTL_RDR_ADD_USER_SID);
  ASSERT_EQ(sids.size(), 1u);
  ASSERT_EQ(sids[0].input.size(), 28u);
  EXPECT_EQ(sids[0].input[1], 5u) << "sub-authority count";
  EXPECT_EQ(bo::getLe32(sids[0].input.data(), 8), 21u);
  EXPECT_EQ(bo::getLe32(sids[0].input.data(), 24), 0u);
  auto records = fake_.callsOf(hvx::rdr::FSCTL_RDR_SET_LOGON_CREDENTIALS);
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].input.size(), 24u);
  EXPECT_EQ(clearHalf(records[0].input, 0), "ROOT");
  EXPECT_EQ(clearHalf(records[0].input, 12), "SECRET1");
  EXPECT_NE(std::string(records[0].input.begin() + 14, records[0].input.begin() + 21), "SECRET1") << "sent in clear";
  for (std::size_t i = 14 + 7; i < 24; ++i) EXPECT_EQ(records[0].input[i], 0) << "byte " << i;
  for (std::size_t i = 2 + 4; i < 12; ++i) EXPECT_EQ(records[0].input[i], 0) << "byte " << i;
}

TEST_F(LogonTest, OverlongTextsGiveZeroLengthsAndUnknownAccountsNoSid) {
  ASSERT_EQ(logon(u"DOM", u"NOSUCHUSERX", u"abc"), 0u);
  ASSERT_EQ(logon(u"", u"BOB", u"elevenchars"), 0u);
  EXPECT_TRUE(fake_.callsOf(hvx::rdr::FSCTL_RDR_ADD_USER_SID).empty());
  auto records = fake_.callsOf(hvx::rdr::FSCTL_RDR_SET_LOGON_CREDENTIALS);
  ASSERT_EQ(records.size(), 2u);
  for (const auto& r : records) EXPECT_EQ(r.input, std::vector<std::uint8_t>(24, 0));
}

TEST_F(LogonTest, TheSignOnUserOfTheLogonScreenIsRefused) {
  EXPECT_EQ(logon(u"", u"CorvXYZ", u"pw"), ERROR_NO_NETWORK);
  EXPECT_TRUE(fake_.calls.empty());
}

TEST_F(LogonTest, AnUnreachableDriverStillAnswersSuccess) {
  fake_.openStatus = STATUS_OBJECT_NAME_NOT_FOUND;
  EXPECT_EQ(logon(u"", u"BOB", u"pw"), 0u);
  EXPECT_EQ(fake_.sleeps, 60);
  EXPECT_TRUE(fake_.calls.empty());
}

}  // namespace
