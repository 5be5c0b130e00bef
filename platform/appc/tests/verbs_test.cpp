// Starting a transaction program and allocating: partner lookup by alias and by name, what the
// partner is told, and each way an allocation is refused.
#include <gtest/gtest.h>

#include <future>

#include "client.h"
#include "hvxtest.h"
#include "partner.h"

namespace {

using apptest::Client;
using apptest::TestPartner;

TEST(AppcVerbs, StartupVersion) {
  WAPPCDATA data;
  EXPECT_EQ(WinAPPCStartup(1, &data), 0);
  EXPECT_EQ(data.wVersion, 1);
  EXPECT_NE(WinAPPCStartup(2, &data), 0);
  EXPECT_EQ(WinAPPCStartup(1, nullptr), 0);
}

TEST(AppcVerbs, AllocateByAliasAndByQualifiedNameCarriesSecurity) {
  hvx::test::TempRoot root;
  TestPartner partner;
  apptest::writeNode(partner.port());
  Client client;
  ASSERT_EQ(client.start(), AP_OK);

  // By alias, lower case as given.
  appcwire::WireAttach attach;
  auto accepted = std::async(std::launch::async, [&] { return partner.accept(attach); });
  ALLOCATE a = client.allocate("mxhost");
  ASSERT_TRUE(accepted.get());
  EXPECT_EQ(a.primary_rc, AP_OK);
  EXPECT_NE(a.conv_id, 0u);
  EXPECT_EQ(attach.security, AP_SECURITY_NONE);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(attach.partner), 6), "MXHOST");
  EXPECT_EQ(std::vector<std::uint8_t>(attach.tpName, attach.tpName + 5),
            (std::vector<std::uint8_t>{0x30, 0xF0, 0xF2, 0xC8, 0x40}));
  EXPECT_EQ(attach.modeName[0], 0xE7);
  EXPECT_EQ(attach.userId[0], 0x40);  // no security: blanks only

  // By fully qualified name "HVXNET.MXHOST" in EBCDIC, with program security.
  const std::vector<std::uint8_t> fq = {0xC8, 0xE5, 0xE7, 0xD5, 0xC5, 0xE3, 0x4B, 0xD4, 0xE7, 0xC8, 0xD6, 0xE2, 0xE3};
  const std::vector<std::uint8_t> user = {0xC1, 0xD3, 0xC9, 0xC3, 0xC5};  // ALICE
  const std::vector<std::uint8_t> pwd = {0xE2, 0xC5, 0xC3, 0xD9, 0xC5, 0xE3};
  accepted = std::async(std::launch::async, [&] { return partner.accept(attach); });
  ALLOCATE b = client.allocate("", fq, user, pwd, true);
  ASSERT_TRUE(accepted.get());
  EXPECT_EQ(b.primary_rc, AP_OK);
  EXPECT_NE(b.conv_id, a.conv_id);
  EXPECT_EQ(attach.security, AP_SECURITY_PGM);
  EXPECT_EQ(std::vector<std::uint8_t>(attach.userId, attach.userId + 6),
            (std::vector<std::uint8_t>{0xC1, 0xD3, 0xC9, 0xC3, 0xC5, 0x40}));
  EXPECT_EQ(std::vector<std::uint8_t>(attach.password, attach.password + 6), pwd);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(attach.partner), 13), "HVXNET.MXHOST");
  EXPECT_EQ(client.end(), AP_OK);
}

TEST(AppcVerbs, RefusedAndImpossibleAllocations) {
  hvx::test::TempRoot root;
  TestPartner partner;
  Client client;

  // Node stopped: no transaction program can start.
  apptest::writeNode(partner.port(), hvx::sna::NodeState::STOPPED);
  EXPECT_EQ(client.start(), AP_COMM_SUBSYSTEM_NOT_LOADED);
  apptest::writeNode(partner.port());
  ASSERT_EQ(client.start(), AP_OK);

  // The partner refuses the attach: its sense code comes back.
  appcwire::WireAttach attach;
  auto accepted = std::async(std::launch::async, [&] { return partner.accept(attach, AP_SECURITY_NOT_VALID); });
  ALLOCATE a = client.allocate("MXHOST");
  ASSERT_TRUE(accepted.get());
  EXPECT_EQ(a.primary_rc, AP_ALLOCATION_ERROR);
  EXPECT_EQ(a.secondary_rc, AP_SECURITY_NOT_VALID);
  EXPECT_EQ(a.sense_data, AP_SECURITY_NOT_VALID);

  // The partner drops the connection without answering.
  auto dropped = std::async(std::launch::async, [&] { return partner.acceptAndDrop(); });
  a = client.allocate("MXHOST");
  ASSERT_TRUE(dropped.get());
  EXPECT_EQ(a.primary_rc, AP_ALLOCATION_ERROR);
  EXPECT_EQ(a.secondary_rc, AP_ALLOCATION_FAILURE_NO_RETRY);

  // A partner the node does not know.
  a = client.allocate("NOSUCH");
  EXPECT_EQ(a.primary_rc, AP_PARAMETER_CHECK);
  EXPECT_EQ(a.secondary_rc, AP_UNKNOWN_PARTNER);

  // Nothing listens at the partner's port.
  std::uint16_t deadPort;
  {
    TestPartner gone;
    deadPort = gone.port();
  }
  apptest::writeNode(deadPort);
  a = client.allocate("MXHOST");
  EXPECT_EQ(a.primary_rc, AP_ALLOCATION_ERROR);
  EXPECT_EQ(a.secondary_rc, AP_ALLOCATION_FAILURE_RETRY);

  // Fields no conversation of this node can have.
  a = apptest::zeroed<ALLOCATE>(AP_ALLOCATE);
  std::memcpy(a.tp_id, client.tpId, 8);
  a.conv_type = AP_MAPPED;
  APPC(&a);
  EXPECT_EQ(a.secondary_rc, AP_BAD_CONV_TYPE);
  a.conv_type = AP_BASIC;
  a.security = AP_SECURITY_SAME;
  APPC(&a);
  EXPECT_EQ(a.secondary_rc, AP_BAD_SECURITY);

  EXPECT_EQ(client.end(), AP_OK);
  // The program is gone: its id no longer works.
  EXPECT_EQ(client.end(), AP_PARAMETER_CHECK);
  a = client.allocate("MXHOST");
  EXPECT_EQ(a.secondary_rc, AP_BAD_TP_ID);

  auto bad = apptest::zeroed<APPC_HDR>(0x7777);
  APPC(&bad);
  EXPECT_EQ(bad.primary_rc, AP_INVALID_VERB);
}

}  // namespace
