// The WinAPPC transport over a recording verb entry: ALLOCATE fields, record-length stripping,
// and what happens once the partner has ended the conversation.
#include <gtest/gtest.h>

#include <acssvc.h>
#include <hvxtest.h>
#include <xelvlog_reader.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "picoappctransport.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A scripted node: records every verb block and answers receives from a queue.
struct Node {
  std::vector<std::uint16_t> opcodes;
  ALLOCATE allocate{};                      // the ALLOCATE block as the verb saw it
  const ALLOCATE* allocateBlock = nullptr;  // where it lives in the transport
  std::uint16_t failOpcode = 0;             // this verb answers AP_STATE_CHECK
  struct Receive {
    std::uint16_t primary;
    std::uint16_t whatReceived;
    Bytes data;
  };
  std::deque<Receive> receives;
};
Node* node = nullptr;

void fakeAppc(void* vcb) {
  auto* hdr = static_cast<APPC_HDR*>(vcb);
  node->opcodes.push_back(hdr->opcode);
  hdr->primary_rc = AP_OK;
  if (hdr->opcode == node->failOpcode) {
    hdr->primary_rc = AP_STATE_CHECK;
    return;
  }
  switch (hdr->opcode) {
    case AP_TP_STARTED: std::memcpy(static_cast<TP_STARTED*>(vcb)->tp_id, "TPID0001", 8); break;
    case AP_ALLOCATE:
      node->allocate = *static_cast<ALLOCATE*>(vcb);
      node->allocateBlock = static_cast<ALLOCATE*>(vcb);
      static_cast<ALLOCATE*>(vcb)->conv_id = 77;
      break;
    case AP_RECEIVE_AND_WAIT:
    case AP_RECEIVE_IMMEDIATE: {
      auto* r = static_cast<RECEIVE_AND_WAIT*>(vcb);
      if (node->receives.empty()) {
        r->primary_rc = AP_UNSUCCESSFUL;
        return;
      }
      Node::Receive next = node->receives.front();
      node->receives.pop_front();
      r->primary_rc = next.primary;
      r->what_rcvd = next.whatReceived;
      std::size_t n = std::min<std::size_t>(next.data.size(), r->max_len);
      if (n > 0) std::memcpy(r->dptr, next.data.data(), n);
      r->dlen = static_cast<std::uint16_t>(n);
      break;
    }
    default: break;
  }
}

int fakeStartup(std::uint16_t version, WAPPCDATA*) { return version == 1 ? 0 : 1; }

PiCoAppcEntries entries() {
  PiCoAppcEntries e;
  e.startup = &fakeStartup;
  e.appc = &fakeAppc;
  e.acssvc = &ACSSVC;
  return e;
}

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override { node = &state; }
  void TearDown() override { node = nullptr; }
  hvx::test::TempRoot root;
  Node state;
};

const char kFileServerTp[] = {'\x30', '\xF0', '\xF2', '\xC8', '\0'};

// The file-server conversation with partner HOSTA, without security.
PiCoConnectParms fileServer() {
  PiCoConnectParms parms;
  parms.systemName = "HOSTA";
  parms.tpName = kFileServerTp;
  parms.modeName = "XFSMODE";
  return parms;
}

Bytes field(const ALLOCATE& a, const std::uint8_t* f, std::size_t n) { return Bytes(f, f + n); }

Bytes padded(Bytes b, std::size_t n, unsigned char fill) {
  b.resize(n, fill);
  return b;
}

}  // namespace

TEST_F(TransportTest, AllocateFieldsByPartnerAndSecurity) {
  struct Case {
    const char* system;
    const char* user;
    const char* password;
    int rc;
    Bytes alias;  // expected plu_alias (ASCII, blank-filled), empty when fq
    Bytes fq;     // expected fqplu_name (EBCDIC)
    std::uint8_t security;
    Bytes userId;
    Bytes pwd;
  };
  const Bytes blanks10(10, 0x40);
  const Case cases[] = {
      {"hosta",
       nullptr,
       nullptr,
       0,
       padded({'H', 'O', 'S', 'T', 'A'}, 8, ' '),
       Bytes(17, 0x40),
       AP_SECURITY_NONE,
       {},
       {}},
      {"net1.lu1",
       nullptr,
       nullptr,
       0,
       Bytes(8, ' '),
       padded({0xD5, 0xC5, 0xE3, 0xF1, 0x4B, 0xD3, 0xE4, 0xF1}, 17, 0x40),
       AP_SECURITY_NONE,
       {},
       {}},
      {"HOSTA", "JIM", "", 0, padded({'H', 'O', 'S', 'T', 'A'}, 8, ' '), Bytes(17, 0x40), AP_SECURITY_PGM,
       padded({0xD1, 0xC9, 0xD4}, 10, 0x40), blanks10},
      {"HOSTA", "JIM", "PW1", 0, padded({'H', 'O', 'S', 'T', 'A'}, 8, ' '), Bytes(17, 0x40), AP_SECURITY_PGM,
       padded({0xD1, 0xC9, 0xD4}, 10, 0x40), padded({0xD7, 0xE6, 0xF1}, 10, 0x40)},
      // Too long for their fields: refused, never cut.
      {"HOSTABCDE", nullptr, nullptr, 12, {}, {}, 0, {}, {}},
      {"NETWORK1.LUNAME123", nullptr, nullptr, 12, {}, {}, 0, {}, {}},
      {"HOSTA", "ABCDEFGHIJK", "PW", 12, {}, {}, 0, {}, {}},
      {"HOSTA", "JIM", "ABCDEFGHIJK", 12, {}, {}, 0, {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.system);
    state = Node{};
    PiCoAppcTransport transport(entries());
    PiCoConnectParms parms = fileServer();
    parms.systemName = k.system;
    parms.userId = k.user;
    parms.password = k.password;
    EXPECT_EQ(transport.connect(parms), k.rc);
    bool allocated = std::find(state.opcodes.begin(), state.opcodes.end(), AP_ALLOCATE) != state.opcodes.end();
    if (k.rc != 0) {
      EXPECT_FALSE(allocated);
      EXPECT_EQ(state.opcodes.back(), AP_TP_ENDED) << "the transaction program is ended again";
      EXPECT_FALSE(transport.isAllocated());
      continue;
    }
    ASSERT_TRUE(allocated);
    const ALLOCATE& a = state.allocate;
    EXPECT_EQ(a.conv_type, AP_BASIC);
    EXPECT_EQ(a.sync_level, AP_SYNC_NONE);
    EXPECT_EQ(0, std::memcmp(a.tp_id, "TPID0001", 8));
    EXPECT_EQ(field(a, a.mode_name, 8), (Bytes{0xE7, 0xC6, 0xE2, 0xD4, 0xD6, 0xC4, 0xC5, 0x40}));
    EXPECT_EQ(field(a, a.tp_name, 64), padded({0x30, 0xF0, 0xF2, 0xC8}, 64, 0x40));
    EXPECT_EQ(field(a, a.plu_alias, 8), k.alias);
    EXPECT_EQ(field(a, a.fqplu_name, 17), k.fq);
    EXPECT_EQ(a.security, k.security);
    if (k.security == AP_SECURITY_PGM) {
      EXPECT_EQ(field(a, a.user_id, 10), k.userId);
      EXPECT_EQ(field(a, a.pwd, 10), k.pwd);
      // Once ALLOCATE has run, the block no longer holds the password.
      EXPECT_EQ(Bytes(state.allocateBlock->pwd, state.allocateBlock->pwd + 10), Bytes(10, 0));
    }
    EXPECT_EQ(transport.state(), PiCoAppcTransport::STATE_SEND);
  }
}

TEST_F(TransportTest, FailedStartOrAllocateLeavesNothingAllocated) {
  for (std::uint16_t failing : {AP_TP_STARTED, AP_ALLOCATE}) {
    state = Node{};
    state.failOpcode = failing;
    PiCoAppcTransport transport(entries());
    EXPECT_EQ(transport.connect(fileServer()), 12);
    EXPECT_FALSE(transport.isAllocated());
    if (failing == AP_ALLOCATE) {
      EXPECT_EQ(state.opcodes.back(), AP_TP_ENDED);
    }
    unsigned char b[4] = {};
    std::uint32_t out = 9;
    EXPECT_EQ(transport.sendData(b, 4), 12);
    EXPECT_EQ(transport.flush(), 12);
    EXPECT_EQ(transport.receiveAndWait(b, 4, out), 12);
    EXPECT_EQ(out, 0u);
  }
  // Each failed verb is logged with its return codes.
  std::vector<xelvlog::LoggedMessage> logged;
  for (const auto& m : xelvlog::readMessageLog()) {
    if (m.component == 129 && m.unit == "picowapp" && m.message == 520) logged.push_back(m);
  }
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].inserts, (std::vector<std::string>{std::to_string(AP_STATE_CHECK), "0", "0"}));

  PiCoAppcTransport missing(PiCoAppcEntries{});
  EXPECT_EQ(missing.connect(fileServer()), 12);
}

TEST_F(TransportTest, ReceivedRecordsLoseTheirLengthAndBadLengthsFail) {
  struct Case {
    const char* name;
    Node::Receive receive;
    int rc;
    Bytes data;
  };
  const Case cases[] = {
      {"record", {AP_OK, AP_DATA_COMPLETE, {0, 5, 'a', 'b', 'c'}}, 0, {'a', 'b', 'c'}},
      {"record with the turn", {AP_OK, AP_DATA_COMPLETE_SEND, {0, 3, 'z'}}, 0, {'z'}},
      {"one byte only", {AP_OK, AP_DATA_COMPLETE, {0}}, 12, {}},
      {"length below 2", {AP_OK, AP_DATA_COMPLETE, {0, 1, 'x'}}, 12, {}},
      {"length with the top bit", {AP_OK, AP_DATA_COMPLETE, {0x80, 3, 'x'}}, 12, {}},
      {"verb fails", {AP_CONV_FAILURE_NO_RETRY, AP_NONE, {}}, 12, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    state = Node{};
    PiCoAppcTransport transport(entries());
    ASSERT_EQ(transport.connect(fileServer()), 0);
    state.receives.push_back(k.receive);
    unsigned char buffer[64] = {};
    std::uint32_t out = 0;
    EXPECT_EQ(transport.receiveAndWait(buffer, sizeof buffer, out), k.rc);
    EXPECT_EQ(Bytes(buffer, buffer + out), k.data);
  }
}

TEST_F(TransportTest, RecordLongerThanTheBufferContinuesWithoutALengthField) {
  PiCoAppcTransport transport(entries());
  ASSERT_EQ(transport.connect(fileServer()), 0);
  state.receives.push_back({AP_OK, AP_DATA_INCOMPLETE, {0, 8, 1, 2, 3, 4}});
  state.receives.push_back({AP_OK, AP_DATA_COMPLETE_SEND, {5, 6}});
  unsigned char buffer[4] = {};
  std::uint32_t out = 0;
  ASSERT_EQ(transport.receiveAndWait(buffer, 4, out), 0);
  EXPECT_EQ(Bytes(buffer, buffer + out), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(transport.state(), PiCoAppcTransport::STATE_RECEIVE);
  ASSERT_EQ(transport.receiveAndWait(buffer, 4, out), 0);
  EXPECT_EQ(Bytes(buffer, buffer + out), (Bytes{5, 6}));
  EXPECT_EQ(transport.state(), PiCoAppcTransport::STATE_SEND);
}

TEST_F(TransportTest, AfterThePartnerDeallocatesTheConversationHasEnded) {
  PiCoAppcTransport transport(entries());
  ASSERT_EQ(transport.connect(fileServer()), 0);
  state.receives.push_back({AP_DEALLOC_NORMAL, AP_NONE, {}});
  unsigned char buffer[8];
  std::uint32_t out = 5;
  EXPECT_EQ(transport.receiveAndWait(buffer, 8, out), 0);
  EXPECT_EQ(out, 0u);
  EXPECT_FALSE(transport.isAllocated());
  EXPECT_EQ(transport.isAlive(), 0u);
  std::size_t verbs = state.opcodes.size();
  EXPECT_EQ(transport.receiveAndWait(buffer, 8, out), 12);
  EXPECT_EQ(transport.sendData(buffer, 8), 12);
  EXPECT_EQ(state.opcodes.size(), verbs) << "no verb is issued on an ended conversation";
}
