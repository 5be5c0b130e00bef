// Sign-on against the simulated host: where the credentials come from (the object, the
// registry list, the prompt) against what the host answers; the password rule; reply items.
#include <gtest/gtest.h>

#include <windows.h>

#include "hostfixture.h"
#include "pisysecurity.h"
#include "pisysignon.h"
#include "pisysignonprompt.h"

using namespace commtest;

namespace {

using Bytes = std::vector<unsigned char>;

// A scripted person at the sign-on dialog: each answer types a user ID and a password and
// presses OK, or presses Cancel.
struct Person {
  struct Answer {
    bool ok;
    std::string user;
    std::string password;
  };
  std::vector<Answer> answers;
  std::vector<hvx::win32::PromptDialog> seen;

  hvx::win32::PromptHook hook() {
    hvx::win32::PromptHook h;
    h.dialog = [this](hvx::win32::PromptDialog& d) {
      seen.push_back(d);
      if (seen.size() > answers.size()) return SIGNON_CANCEL + 0;
      const Answer& a = answers[seen.size() - 1];
      if (!a.ok) return SIGNON_CANCEL + 0;
      d.type(SIGNON_USERID, a.user);
      d.type(SIGNON_PASSWORD, a.password);
      return SIGNON_OK + 0;
    };
    return h;
  }
};

struct PromptScope {
  explicit PromptScope(Person& p) { previous = hvx::win32::setPromptHook(p.hook()); }
  ~PromptScope() { hvx::win32::setPromptHook(previous); }
  hvx::win32::PromptHook previous;
};

const char* kUsers =
    "ALICE SECRET1\n"
    "WARNED PASSW signon=warning\n"
    "NUMERIC 1234\n";

}  // namespace

TEST(SignOn, CredentialSourceAgainstHostAnswer) {
  enum Source { OBJECT, REGISTRY, PROMPT };
  struct Case {
    const char* name;
    Source source;
    std::string user, password;         // in the object or the registry
    std::vector<Person::Answer> typed;  // the person's answers
    unsigned rc;
    std::size_t prompts;
    std::string rememberedUser, rememberedPassword;  // afterwards
    bool warning;
  };
  const Case cases[] = {
      {"object accepted", OBJECT, "alice", "secret1", {}, 0, 0, "", "", false},
      {"object warning", OBJECT, "WARNED", "PASSW", {}, 0, 0, "", "", true},
      {"object refused", OBJECT, "ALICE", "WRONG", {}, 2, 0, "", "", false},
      {"registry accepted", REGISTRY, "ALICE", "SECRET1", {}, 0, 0, "ALICE", "SECRET1", false},
      {"registry refused once then accepted",
       REGISTRY,
       "ALICE",
       "OLDPW",
       {{true, "", "secret1"}},
       0,
       1,
       "ALICE",
       "SECRET1",
       false},
      {"registry refused then cancel",
       REGISTRY,
       "ALICE",
       "OLDPW",
       {{false, "", ""}},
       0xFFFF,
       1,
       "ALICE",
       "OLDPW",
       false},
      {"prompt accepted", PROMPT, "", "", {{true, "alice", "secret1"}}, 0, 1, "ALICE", "SECRET1", false},
      {"prompt warning", PROMPT, "", "", {{true, "warned", "passw"}}, 0, 1, "WARNED", "PASSW", true},
      {"prompt refused", PROMPT, "", "", {{true, "alice", "nope"}}, 3, 1, "", "", false},
      {"prompt cancel", PROMPT, "", "", {{false, "", ""}}, 0xFFFF, 1, "", "", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HostWorkstation station(kUsers);
    ASSERT_TRUE(station.started()) << station.error;
    if (k.source == REGISTRY) HostWorkstation::remember(k.user, k.password);
    Person person;
    person.answers = k.typed;
    PromptScope scope(person);
    PiSySecurity security;
    if (k.source == OBJECT) {
      security.setUserId(PiNlString(k.user));
      security.setPassword(PiNlString(k.password));
    }
    EXPECT_EQ(security.verifySignOnData(PiNlString(HostWorkstation::kSystem)), k.rc);
    EXPECT_EQ(security.getRC(), k.rc);
    EXPECT_EQ(security.isVerified(), k.rc == 0 ? 1u : 0u);
    EXPECT_EQ(security.isWarning(), k.warning ? 1u : 0u);
    EXPECT_EQ(person.seen.size(), k.prompts);
    if (k.source == REGISTRY && !person.seen.empty()) {
      const auto* shown = person.seen[0].control(SIGNON_USERID);
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(shown->text, k.user) << "the prompt shows the remembered user ID";
    }
    EXPECT_EQ(HostWorkstation::rememberedUser(), k.rememberedUser);
    EXPECT_EQ(HostWorkstation::rememberedPassword(), k.rememberedPassword);
  }
}

TEST(SignOn, EmptySystemNameAndTooLongValuesNeverReachTheHost) {
  HostWorkstation station(kUsers);
  ASSERT_TRUE(station.started()) << station.error;
  Person person;
  PromptScope scope(person);
  PiSySecurity security;
  EXPECT_EQ(security.verifySignOnData(PiNlString("")), 14u);
  security.setUserId(PiNlString("ALICE"));
  security.setPassword(PiNlString("SECRET1TOOLONG"));
  EXPECT_EQ(security.verifySignOnData(PiNlString(HostWorkstation::kSystem)), 17u);
  EXPECT_TRUE(person.seen.empty());
}

TEST(SignOn, PromptLimitsFieldsAndUpperCasesTheUserId) {
  HostWorkstation station(kUsers);
  ASSERT_TRUE(station.started()) << station.error;
  Person person;
  person.answers = {{true, "aliceXXXXXXXX", "secret1"}, {true, "alice", "secret1"}};
  PromptScope scope(person);
  PiSySecurity security;
  // The first answer's user ID is cut to 10 characters by the field and refused by the host.
  EXPECT_NE(security.verifySignOnData(PiNlString(HostWorkstation::kSystem)), 0u);
  ASSERT_EQ(person.seen.size(), 1u);
  const hvx::win32::PromptDialog& d = person.seen[0];
  EXPECT_EQ(d.control(SIGNON_USERID)->limit, 10u);
  EXPECT_EQ(d.control(SIGNON_PASSWORD)->limit, 10u);
  EXPECT_EQ(d.control(SIGNON_SYSTEM)->text, HostWorkstation::kSystem);
  EXPECT_FALSE(d.control(SIGNON_HIDDEN_1)->visible);
  EXPECT_EQ(d.focusId, SIGNON_USERID);
  EXPECT_EQ(security.getUserID(), PiNlString("ALICEXXXXX"));

  PiSySecurity second;
  EXPECT_EQ(second.verifySignOnData(PiNlString(HostWorkstation::kSystem)), 0u);
  EXPECT_EQ(second.getUserID(), PiNlString("ALICE"));
  EXPECT_EQ(HostWorkstation::rememberedUser(), "ALICE");
}

TEST(SignOn, ShortNumericPasswordsGetAQInFront) {
  struct Case {
    std::string in, out;
  };
  for (const Case& k : {Case{"1234", "Q1234"}, Case{"", "Q"}, Case{"123456781", "Q123456781"},
                        Case{"1234567812", "1234567812"}, Case{"1290", "1290"}, Case{"12A4", "12A4"}, Case{"0", "0"}}) {
    EXPECT_EQ(PiSyAppcSignOnConversation::hostPassword(k.in), k.out) << k.in;
  }
  HostWorkstation station(kUsers);
  ASSERT_TRUE(station.started()) << station.error;
  PiSySecurity security;
  security.setUserId(PiNlString("NUMERIC"));
  security.setPassword(PiNlString("1234"));
  EXPECT_EQ(security.verifySignOnData(PiNlString(HostWorkstation::kSystem)), 0u);
}

TEST(SignOn, ReplyItemsAreCheckedAgainstTheBytesReceived) {
  // Bytes 2-3: length from offset 2; items from offset 6: length, id, data.
  auto reply = [](std::vector<Bytes> items) {
    Bytes r = {0x12, 0x22, 0, 0, 0xFF, 0};
    for (const Bytes& i : items) r.insert(r.end(), i.begin(), i.end());
    std::size_t l = r.size() - 2;
    r[2] = static_cast<unsigned char>(l >> 8);
    r[3] = static_cast<unsigned char>(l);
    return r;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    unsigned rc;
  };
  const Bytes zero8(8, 0);
  Bytes item6 = {10, 6};
  item6.insert(item6.end(), zero8.begin(), zero8.end());
  Bytes badItem6 = item6;
  badItem6[5] = 1;
  Bytes ids = {10, 2, 1, 2, 3, 4, 5, 6, 7, 8};
  const Case cases[] = {
      {"accepted", reply({{3, 0, 0}}), 0},
      {"code in item 0", reply({ids, {3, 0, 2}}), 2},
      {"code in item 7", reply({{3, 7, 4}}), 260},
      {"last code wins", reply({{3, 0, 2}, {3, 0, 0}}), 0},
      {"item 6 zero", reply({item6, {3, 0, 21}}), 21},
      {"item 6 not zero", reply({badItem6, {3, 0, 0}}), 19},
      {"length 0 ends the walk", reply({{3, 0, 1}, {0, 0, 0}, {3, 0, 5}}), 1},
      {"unknown item skipped", reply({{4, 9, 1, 1}, {3, 0, 1}}), 1},
      {"item longer than the bytes",
       [&] {
         Bytes r = reply({{3, 0, 0}});
         r[6] = 40;
         return r;
       }(),
       17},
      {"item 0 without data", reply({{2, 0}}), 17},
      {"shorter than the item start", Bytes{0x12, 0x22, 0, 20}, 17},
      {"length beyond the record",
       [&] {
         Bytes r = reply({{3, 0, 0}});
         r[3] += 40;
         return r;
       }(),
       17},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(PiSyAppcSignOnConversation::walkReply(k.bytes.data(), k.bytes.size()), k.rc) << k.name;
  }
}

TEST(SignOn, HostRepliesAsTheSignOnSeesThem) {
  struct Case {
    const char* script;
    unsigned rc;
  };
  const Case cases[] = {
      {"ok", 0},       {"expired", 257},  {"code:7", 7},   {"baditem6", 19},
      {"zeroitem", 0}, {"truncated", 17}, {"noreply", 17}, {"drop", 17},
  };
  std::string users;
  for (const Case& k : cases) {
    std::string id = k.script;
    std::erase(id, ':');
    users += id.substr(0, 10) + " PW signon=" + k.script + "\n";
  }
  HostWorkstation station(users);
  ASSERT_TRUE(station.started()) << station.error;
  for (const Case& k : cases) {
    std::string id = k.script;
    std::erase(id, ':');
    PiSySecurity security;
    security.setUserId(PiNlString(id.substr(0, 10)));
    security.setPassword(PiNlString("PW"));
    EXPECT_EQ(security.verifySignOnData(PiNlString(HostWorkstation::kSystem)), k.rc) << k.script;
  }
}
