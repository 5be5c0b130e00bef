// The host's user table (passwords, the short-numeric rule, scripted results) and the
// transport lines of its fault script.
#include <gtest/gtest.h>

#include "ebcdic.h"
#include "faults.h"
#include "users.h"

namespace {

using hvxhost::FaultScript;
using hvxhost::SignOnScript;
using hvxhost::TransportFault;
using hvxhost::UserTable;

TEST(UserTable, ParsesUsersAndOptions) {
  UserTable t;
  std::string error;
  ASSERT_TRUE(
      t.parse("# users\n\nalice Secret\nBOB 1234 signon=warning\ncarol pw expired\n"
              "dave - signon=code:77\n",
              &error))
      << error;
  const auto* alice = t.find("ALICE");
  ASSERT_NE(alice, nullptr);
  EXPECT_EQ(alice->password, "SECRET");
  EXPECT_EQ(alice->signOn, SignOnScript::CHECK);
  EXPECT_EQ(t.find("bob")->signOn, SignOnScript::WARNING);
  EXPECT_TRUE(t.find("Carol")->expired);
  EXPECT_EQ(t.find("DAVE")->password, "");
  EXPECT_EQ(t.find("DAVE")->code, 77);
  EXPECT_EQ(t.find("EVE"), nullptr);

  for (const char* bad : {"alice\n", "averyverylonguser pw\n", "a elevenchars\n", "a b signon=maybe\n",
                          "a b colour=red\n", "a b signon=code:256\n", "a b\nA c\n"}) {
    UserTable u;
    EXPECT_FALSE(u.parse(bad, &error)) << bad;
    EXPECT_NE(error.find("line"), std::string::npos);
  }
}

TEST(UserTable, PasswordRules) {
  UserTable t;
  ASSERT_TRUE(t.parse("A 1234\nB 1290\nC ABC\nD -\nE 123456789\nF Q1234\n", nullptr));
  struct Case {
    const char* user;
    const char* sent;
    bool signOn, program;
  } cases[] = {
      {"A", "Q1234", true, false},  // short numeric: the sign-on sends it with "Q" in front
      {"A", "1234", true, true},    {"A", "q1234", true, false},
      {"A", "X1234", false, false}, {"B", "Q1290", false, false},       // '9' and '0' are not in the rule
      {"B", "1290", true, true},    {"C", "abc", true, true},           // case does not matter
      {"C", "QABC", false, false},  {"D", "Q", true, false},            // the empty password
      {"D", "", true, true},        {"E", "Q123456789", false, false},  // ten characters would be too long for the rule
      {"F", "Q1234", true, true},
  };
  for (const Case& c : cases) {
    const auto* u = t.find(c.user);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(UserTable::signOnPasswordMatches(*u, c.sent), c.signOn) << c.user << " " << c.sent;
    EXPECT_EQ(UserTable::programPasswordMatches(*u, c.sent), c.program) << c.user << " " << c.sent;
  }
}

TEST(FaultScript, TransportLines) {
  FaultScript s;
  using R = FaultScript::LineResult;
  struct Case {
    const char* line;
    R result;
  } cases[] = {
      {"drop 3", R::TAKEN},
      {"drop-header 2", R::TAKEN},
      {"unknown-id 1", R::TAKEN},
      {"split 4", R::TAKEN},
      {"split 5 100", R::TAKEN},
      {"short-length 6", R::TAKEN},
      {"wrong-reply-id 7", R::TAKEN},
      {"wrong-reply-id 8 0x8005", R::TAKEN},
      {"answer 9 code 22", R::TAKEN},
      {"drop", R::BAD},
      {"drop 0", R::BAD},
      {"drop x", R::BAD},
      {"drop 3 4", R::BAD},
      {"split 4 0", R::BAD},
      {"split 4 40000", R::BAD},
      {"answer 9 22", R::BAD},
      {"answer 9 code 70000", R::BAD},
      {"fail-write 3 code 5", R::NOT_MINE},
      {"", R::NOT_MINE},
  };
  for (const Case& c : cases) EXPECT_EQ(s.addLine(c.line), c.result) << c.line;

  auto f = s.take(5);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, TransportFault::SPLIT);
  EXPECT_EQ(f->value, 100u);
  EXPECT_FALSE(s.take(5));  // each fires once
  EXPECT_EQ(s.take(4)->value, 7u);
  EXPECT_EQ(s.take(7)->value, 0x8FFFu);
  EXPECT_EQ(s.take(9)->value, 22u);
  EXPECT_FALSE(s.take(10));
}

}  // namespace

namespace {

TEST(HostEbcdic, PrintableAsciiRoundTripAndKnownPositions) {
  std::string all;
  for (char c = 0x20; c < 0x7F; ++c) all += c;
  std::vector<std::uint8_t> e = hvxhost::toEbcdic(all, all.size());
  std::vector<bool> seen(256);
  for (std::uint8_t b : e) {
    EXPECT_FALSE(seen[b]) << int(b);  // no two characters share a code
    seen[b] = true;
  }
  // fromEbcdic drops trailing blanks: put the blank last to keep it.
  std::string back = hvxhost::fromEbcdic(e.data() + 1, e.size() - 1);
  EXPECT_EQ(back, all.substr(1));
  struct Known {
    char ascii;
    std::uint8_t ebcdic;
  } known[] = {{' ', 0x40}, {'.', 0x4B}, {'A', 0xC1}, {'J', 0xD1}, {'S', 0xE2}, {'Z', 0xE9}, {'a', 0x81},
               {'z', 0xA9}, {'0', 0xF0}, {'9', 0xF9}, {'$', 0x5B}, {'#', 0x7B}, {'@', 0x7C}, {'!', 0x5A},
               {'|', 0x4F}, {'[', 0xBA}, {']', 0xBB}, {'^', 0xB0}, {'~', 0xA1}, {'\\', 0xE0}};
  for (const Known& k : known) EXPECT_EQ(hvxhost::toEbcdic(std::string(1, k.ascii), 1)[0], k.ebcdic) << k.ascii;
  // Width: blank-filled, cut when longer; an unknown byte reads back as '?'.
  EXPECT_EQ(hvxhost::toEbcdic("AB", 4), (std::vector<std::uint8_t>{0xC1, 0xC2, 0x40, 0x40}));
  EXPECT_EQ(hvxhost::toEbcdic("ABCDE", 3).size(), 3u);
  const std::uint8_t odd[] = {0xC1, 0x41, 0x40, 0x40};
  EXPECT_EQ(hvxhost::fromEbcdic(odd, 4), "A?");
}

}  // namespace
