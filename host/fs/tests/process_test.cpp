// The file server inside hvxhost running as its own process, driven over loopback through the
// APPC framing: the cases every later test of the client relies on.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "hvxtest.h"
#include "process.h"

namespace hostfs_test {
namespace {

class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest() : tree_(temp_.path() / "tree"), store_(temp_.path() / "store") {
    std::filesystem::create_directories(tree_);
    std::ofstream(temp_.path() / "users") << "TESTER SECRET\n";
    host_ = std::make_unique<HostProcess>(tree_, store_, temp_.path() / "users");
  }
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host_->start(error)) << error;
  }
  std::unique_ptr<WireConversation> connect() {
    auto c = std::make_unique<WireConversation>();
    std::string error;
    EXPECT_TRUE(c->open(host_->port(), "TESTER", "SECRET", error)) << error;
    return c;
  }
  // The single reply of a request.
  static Reply one(WireConversation& c, const Bytes& request) {
    auto r = c.exchange(request);
    EXPECT_EQ(r.size(), 1u);
    return r.empty() ? Reply{} : r.front();
  }

  hvx::test::TempRoot temp_;
  std::filesystem::path tree_, store_;
  std::unique_ptr<HostProcess> host_;
};

TEST_F(ProcessTest, RoundTripAndConflictsBetweenTwoConversations) {
  auto a = connect(), b = connect();
  Reply open = one(*a, openReq(1, u"ROUND.DAT", 4, 3, 2, 0, 0, nullptr, 11));
  ASSERT_EQ(open.replyId, 0x8002);
  EXPECT_EQ(open.correlation, 11u);
  std::uint32_t h = open.u32(2);
  std::string data(70000, 'q');
  for (std::size_t i = 0; i < data.size(); i += 7) data[i] = static_cast<char>('a' + i % 26);
  EXPECT_EQ(one(*a, writeReq(h, 0, data)).code(), 0);
  std::string back;
  auto replies = a->exchange(readReq(h, 0, 70000));
  ASSERT_GE(replies.size(), 2u) << "a long read comes in chained messages";
  for (const auto& r : replies) back.append(r.body.begin() + 10, r.body.end());
  EXPECT_EQ(back, data);

  // The other conversation meets the share mode (deny write) and the lock.
  EXPECT_EQ(one(*b, openReq(1, u"ROUND.DAT", 8, 3, 0)).code(), 32);
  Reply ro = one(*b, openReq(1, u"round.dat", 8, 1, 0));
  ASSERT_EQ(ro.replyId, 0x8002);
  EXPECT_EQ(one(*a, lockReq(h, 1, 0, 100)).code(), 0);
  EXPECT_EQ(one(*b, readReq(ro.u32(2), 50, 10)).code(), 33);
  EXPECT_EQ(one(*b, lockReq(ro.u32(2), 0, 90, 20)).code(), 33);
  EXPECT_EQ(one(*a, closeReq(h)).code(), 0);
  EXPECT_EQ(b->exchange(readReq(ro.u32(2), 50, 10)).front().body.size(), 20u) << "the lock went with the close";
  EXPECT_EQ(one(*b, closeReq(ro.u32(2))).code(), 0);
}

TEST_F(ProcessTest, ListingOfThreeHundredResumedByIndexAndByName) {
  for (int i = 0; i < 300; ++i) std::ofstream(tree_ / ("E" + std::to_string(1000 + i) + ".TXT")) << i;
  auto c = connect();
  for (bool byIndex : {true, false}) {
    SCOPED_TRACE(byIndex ? "by index" : "by name");
    std::set<std::u16string> names;
    std::size_t entries = 0;
    std::uint32_t lastIndex = 0;
    std::u16string lastName;
    bool done = false;
    for (int round = 0; round < 10 && !done; ++round) {
      for (const Reply& r : c->exchange(listReq(1, u"*.TXT", 100, byIndex ? lastIndex : 0, byIndex ? u"" : lastName))) {
        if (r.replyId == 0x8001) {
          EXPECT_EQ(r.code(), 18);
          done = true;
          break;
        }
        ASSERT_EQ(r.replyId, 0x8005);
        std::u16string n;
        for (std::size_t i = 61 + 6; i + 1 < 61 + r.u32(61); i += 2) n.push_back(static_cast<char16_t>(r.u16(i)));
        names.insert(n);
        ++entries;
        lastName = n;
        lastIndex = r.u32(57);
      }
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(entries, 300u) << "no repeat";
    EXPECT_EQ(names.size(), 300u) << "no gap";
  }
}

TEST_F(ProcessTest, RenameAndCopyAcrossDirectoriesButNeverOutOfTheRoot) {
  std::filesystem::create_directories(tree_ / "ONE");
  std::filesystem::create_directories(tree_ / "TWO");
  std::ofstream(tree_ / "ONE/DOC.TXT") << "document";
  std::filesystem::create_directories(temp_.path() / "outside");
  auto c = connect();
  Reply w1 = one(*c, nameReq(0x0012, 1, 1, u"one"));
  Reply w2 = one(*c, nameReq(0x0012, 1, 1, u"two"));
  ASSERT_EQ(w1.replyId, 0x8006);
  ASSERT_EQ(w2.replyId, 0x8006);
  EXPECT_EQ(one(*c, copyMoveReq(0x0001, w1.u32(2), u"DOC.TXT", w2.u32(2), u"COPY.TXT", 5)).code(), 0);
  EXPECT_EQ(one(*c, copyMoveReq(0x000F, w1.u32(2), u"DOC.TXT", w2.u32(2), u"MOVED.TXT", 0)).code(), 0);
  EXPECT_TRUE(std::filesystem::exists(tree_ / "TWO/COPY.TXT"));
  EXPECT_TRUE(std::filesystem::exists(tree_ / "TWO/MOVED.TXT"));
  EXPECT_FALSE(std::filesystem::exists(tree_ / "ONE/DOC.TXT"));
  for (const char16_t* escape : {u"../outside/X.TXT", u"/../outside/X.TXT", u"..\\outside\\X.TXT"}) {
    Reply r = one(*c, copyMoveReq(0x000F, w2.u32(2), u"MOVED.TXT", 1, escape, 0));
    EXPECT_TRUE(r.code() == 2 || r.code() == 3 || r.code() == 5) << r.code();
  }
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path() / "outside"));
  EXPECT_TRUE(std::filesystem::exists(tree_ / "TWO/MOVED.TXT"));
}

TEST_F(ProcessTest, AttributesAndTimesSurviveARestartOfTheHost) {
  Reply before;
  {
    auto c = connect();
    Reply open = one(*c, openReq(1, u"KEEP.TXT", 4, 3, 0));
    ASSERT_EQ(open.replyId, 0x8002);
    EXPECT_EQ(one(*c, writeReq(open.u32(2), 0, "kept")).code(), 0);
    EXPECT_EQ(one(*c, closeReq(open.u32(2), 0x0B, 1, 0x32000000)).code(), 0);
    EXPECT_EQ(one(*c, changeAttrReq(1, u"KEEP.TXT", 0, 0, 2, 0x23, 0)).code(), 0);
    before = one(*c, listReq(1, u"KEEP.TXT"));
  }
  host_->stop();
  std::string error;
  ASSERT_TRUE(host_->start(error)) << error;
  auto c = connect();
  Reply after = one(*c, listReq(1, u"KEEP.TXT"));
  EXPECT_EQ(after.body, before.body);
  EXPECT_EQ(after.u32(10), 0x32000000u);
  EXPECT_EQ(after.u32(30), 0x23u);
}

// Whatever a client was answered is there after a kill -9 of the host in the middle of a load.
TEST_F(ProcessTest, NothingAnsweredIsLostWhenTheHostIsKilled) {
  std::vector<std::uint32_t> acknowledged;
  {
    auto c = connect();
    for (std::uint32_t i = 0; i < 200; ++i) {
      std::u16string name = u"K" + std::u16string(1, static_cast<char16_t>(u'A' + i % 20)) + u".TXT";
      if (i < 20) {
        ASSERT_EQ(one(*c, openReq(1, name, 4, 3, 0)).replyId, 0x8002);
      }
      if (one(*c, changeAttrReq(1, name, 0, 0x33000000u + i, 0, 0, 0)).code() == 0) acknowledged.push_back(i);
    }
    host_->kill();
  }
  ASSERT_EQ(acknowledged.size(), 200u);
  std::string error;
  ASSERT_TRUE(host_->start(error)) << error;
  auto c = connect();
  for (std::uint32_t i = 180; i < 200; ++i) {  // the last change of each file
    std::u16string name = u"K" + std::u16string(1, static_cast<char16_t>(u'A' + i % 20)) + u".TXT";
    EXPECT_EQ(one(*c, listReq(1, name)).u32(10), 0x33000000u + i) << i;
  }
}

}  // namespace
}  // namespace hostfs_test
