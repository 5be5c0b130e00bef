// hvxhost as its own process on loopback: started with --port 0, driven with raw records and
// through our WinAPPC, as the client would (sign-on, then Exsat and Noop on the file server).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "hvxhostprocess.h"
#include "hvxtest.h"
#include "partner.h"
#include "rawclient.h"
#include "snanode.h"
#include "winappc.h"

namespace {

using hosttest::Bytes;

using Program = hvx::test::HostProcess;

template <class Block>
Block verb(std::uint16_t opcode, const std::uint8_t* tp, std::uint32_t conv) {
  Block b;
  std::memset(&b, 0, sizeof b);
  b.opcode = opcode;
  std::memcpy(b.tp_id, tp, 8);
  if constexpr (requires { b.conv_id; }) b.conv_id = conv;
  return b;
}

// Sends one record and receives one whole record back (fill LL, LL stripped).
bool exchangeRecord(const std::uint8_t* tp, std::uint32_t conv, const Bytes& data, Bytes& reply, std::uint16_t& what) {
  Bytes rec = hosttest::record(data);
  auto s = verb<SEND_DATA>(AP_SEND_DATA, tp, conv);
  s.dlen = static_cast<std::uint16_t>(rec.size());
  s.dptr = rec.data();
  APPC(&s);
  if (s.primary_rc != AP_OK) return false;
  reply.clear();
  for (int i = 0; i < 100; ++i) {
    Bytes buf(4098);
    auto r = verb<RECEIVE_AND_WAIT>(AP_RECEIVE_AND_WAIT, tp, conv);
    r.fill = AP_FILL_LL;
    r.rtn_status = AP_STATUS_WITH_DATA;
    r.max_len = static_cast<std::uint16_t>(buf.size());
    r.dptr = buf.data();
    APPC(&r);
    if (r.primary_rc != AP_OK) return false;
    reply.insert(reply.end(), buf.begin(), buf.begin() + r.dlen);
    what = r.what_rcvd;
    if (r.what_rcvd != AP_DATA_INCOMPLETE) break;
  }
  if (reply.size() < 2) return false;
  reply.erase(reply.begin(), reply.begin() + 2);
  return true;
}

class HostProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(root.path() / "users") << "ALICE SECRET\n";
    std::ofstream(root.path() / "faults") << "# the third request is answered with code 22\nanswer 3 code 22\n";
    program = std::make_unique<Program>(
        std::vector<std::string>{"--root", (root.path() / "served").string(), "--port", "0", "--users",
                                 (root.path() / "users").string(), "--faults", (root.path() / "faults").string(),
                                 "--log", (root.path() / "requests.log").string(), "--ccsids", "61952"});
    port = program->readPort();
    ASSERT_NE(port, 0) << program->readErrors();
    hvx::sna::NodeConfig node;
    node.state = hvx::sna::NodeState::ACTIVE;
    node.partners.push_back({"MXHOST", "HVXNET.MXHOST", port, "1 test host"});
    ASSERT_EQ(hvx::sna::writeNodeConfig(node), hvx::sna::NodeResult::OK);
  }

  ALLOCATE allocate(const std::uint8_t* tp, const Bytes& tpName, bool security) {
    ALLOCATE a;
    std::memset(&a, 0, sizeof a);
    a.opcode = AP_ALLOCATE;
    std::memcpy(a.tp_id, tp, 8);
    std::memset(a.plu_alias, ' ', 8);
    std::memcpy(a.plu_alias, "MXHOST", 6);
    std::memset(a.fqplu_name, 0x40, sizeof a.fqplu_name);
    Bytes mode = hosttest::ebcdic("XFSMODE", 8);
    std::memcpy(a.mode_name, mode.data(), 8);
    std::memset(a.tp_name, 0x40, sizeof a.tp_name);
    std::memcpy(a.tp_name, tpName.data(), tpName.size());
    if (security) {
      a.security = AP_SECURITY_PGM;
      Bytes u = hosttest::ebcdic("ALICE", 10), p = hosttest::ebcdic("SECRET", 10);
      std::memcpy(a.user_id, u.data(), 10);
      std::memcpy(a.pwd, p.data(), 10);
    }
    APPC(&a);
    return a;
  }

  hvx::test::TempRoot root;
  std::unique_ptr<Program> program;
  std::uint16_t port = 0;
  // A verb blocked on a host that stopped answering fails once the host is killed.
  apptest::Watchdog watchdog{std::chrono::seconds(30), [this] {
                               if (program) program->kill();
                             }};
};

TEST_F(HostProgram, SignOnThenExsatAndNoopThroughWinAppc) {
  ASSERT_EQ(WinAPPCStartup(1, nullptr), 0);
  auto started = verb<TP_STARTED>(AP_TP_STARTED, std::array<std::uint8_t, 8>{}.data(), 0);
  APPC(&started);
  ASSERT_EQ(started.primary_rc, AP_OK);
  const std::uint8_t* tp = started.tp_id;

  // Sign-on: one verify record, one reply record, then the host ends the conversation.
  ALLOCATE a = allocate(tp, hosttest::kSignOnTp, false);
  ASSERT_EQ(a.primary_rc, AP_OK) << std::hex << a.secondary_rc;
  Bytes reply;
  std::uint16_t what = 0;
  ASSERT_TRUE(exchangeRecord(tp, a.conv_id, hosttest::verifyRecord("ALICE", "SECRET"), reply, what));
  ASSERT_GE(reply.size(), 9u);
  EXPECT_EQ(reply[6], 3);  // item 0 first: length 3, id 0, code 0
  EXPECT_EQ(reply[7], 0);
  EXPECT_EQ(reply[8], 0);
  Bytes none(16);
  auto r = verb<RECEIVE_AND_WAIT>(AP_RECEIVE_AND_WAIT, tp, a.conv_id);
  r.fill = AP_FILL_LL;
  r.max_len = 16;
  r.dptr = none.data();
  APPC(&r);
  EXPECT_EQ(r.primary_rc, AP_DEALLOC_NORMAL);

  // File server with the same user: Exsat, then Noop, each answered with the turn folded in.
  a = allocate(tp, hosttest::kFileServerTp, true);
  ASSERT_EQ(a.primary_rc, AP_OK) << std::hex << a.secondary_rc;
  ASSERT_TRUE(exchangeRecord(tp, a.conv_id, hosttest::exsat(1, {61952}), reply, what));
  EXPECT_EQ(what, AP_DATA_COMPLETE_SEND);
  EXPECT_EQ(hosttest::header(reply).replyId, 0x8009);
  EXPECT_EQ(hosttest::header(reply).correlation, 1u);
  ASSERT_EQ(reply.size(), 38u);
  EXPECT_EQ(hosttest::be16(reply, 36), 61952);
  ASSERT_TRUE(exchangeRecord(tp, a.conv_id, hosttest::noop(2), reply, what));
  EXPECT_EQ(hosttest::header(reply).replyId, 0x8001);
  EXPECT_EQ(hosttest::header(reply).correlation, 2u);
  EXPECT_EQ(hosttest::be16(reply, 22), 0);

  auto ended = verb<TP_ENDED>(AP_TP_ENDED, tp, 0);
  APPC(&ended);
  EXPECT_EQ(ended.primary_rc, AP_OK);
  ASSERT_TRUE(hvx::test::waitUntil(
      [&] {
        std::ifstream in(root.path() / "requests.log");
        std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return log.find("conversation ended by the client user=ALICE") != std::string::npos;
      },
      std::chrono::seconds(5)));
  EXPECT_EQ(program->stop(), 0);
}

TEST_F(HostProgram, RawRecords) {
  hosttest::RawClient client;
  ASSERT_TRUE(client.connect(port));
  ASSERT_EQ(client.attach(hosttest::kFileServerTp, "ALICE", "SECRET", true), 0);
  std::vector<Bytes> records;
  for (std::uint32_t corr = 7; corr <= 9; ++corr) {
    client.sendDatastream(hosttest::noop(corr), true);
    ASSERT_EQ(client.receive(records), hosttest::RawClient::End::TURN);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(hosttest::header(records[0]).correlation, corr);
    EXPECT_EQ(hosttest::be16(records[0], 22), corr == 9 ? 22 : 0);  // the script's fault
  }
  // The host stopping drops the line.
  EXPECT_EQ(program->stop(), 0);
  EXPECT_EQ(client.receive(records, 5000), hosttest::RawClient::End::LOST);
}

TEST(HostCommandLine, BadArgumentsAndFiles) {
  hvx::test::TempRoot root;
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string message;
  } cases[] = {
      {{"--port", "0"}, 2, "--root and --port are required"},
      {{"--root", root.path().string(), "--port", "70000"}, 2, "--port"},
      {{"--root", root.path().string(), "--port", "0", "--colour", "x"}, 2, "unknown option"},
      {{"--root", root.path().string(), "--port", "0", "--users", (root.path() / "nope").string()}, 1, "cannot read"},
      {{"--root", root.path().string(), "--port", "0", "--attach-timeout", "0"}, 2, "--attach-timeout needs"},
      {{"--root", (root.path() / "plain").string(), "--port", "0"},
       1,
       "the host could not start: the served folder " + (root.path() / "plain").string() + " cannot be made"},
      {{"--root", (root.path() / "served").string(), "--port", "0", "--store", (root.path() / "plain").string()},
       1,
       "the host could not start: the host store folder " + (root.path() / "plain").string() + " cannot be made"},
  };
  std::ofstream(root.path() / "plain") << "a file where a folder should be";
  for (const Case& c : cases) {
    Program p(c.args);
    EXPECT_EQ(p.wait(), c.exit);
    std::string errors = p.readErrors();
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.message << "\n" << errors;
  }
  Program help({"--help"});
  EXPECT_EQ(help.wait(), 0);
  EXPECT_NE(help.readLine().find("usage: hvxhost --root DIR --port N"), std::string::npos);
}

TEST(HostCommandLine, ADamagedStoreIsToldOnStderrWithoutARequestLog) {
  hvx::test::TempRoot root;
  std::filesystem::path store = root.path() / "store";
  std::filesystem::create_directories(store);
  { std::ofstream(store / "hostfs.store") << "torn\n"; }
  Program p({"--root", (root.path() / "served").string(), "--port", "0", "--store", store.string()});
  EXPECT_FALSE(p.readLine().empty()) << "the host came up";
  EXPECT_NE(p.readErrors().find("kept as " + (store / "hostfs.store.damaged").string()), std::string::npos);
  EXPECT_EQ(p.stop(), 0);
  std::ifstream kept(store / "hostfs.store.damaged");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "torn\n");
}

}  // namespace
