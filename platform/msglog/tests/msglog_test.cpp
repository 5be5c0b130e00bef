// The message log: insert formats checked against their letters, bounded and escaped inserts,
// display messages, and a log that cannot be written.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "hvxtest.h"
#include "xelvlog.h"
#include "xelvlog_reader.h"

namespace {

xelvlog::LoggedMessage last() {
  auto all = xelvlog::readMessageLog();
  return all.empty() ? xelvlog::LoggedMessage{} : all.back();
}

}  // namespace

TEST(MessageLog, RecordsNumberComponentUnitLineAndSeverity) {
  hvx::test::TempRoot root;
  MessageLogging log(129, "picowapp");
  log.LogMessage(520, 77);
  log.DisplayMessage(501, MSG_SEV_WARNING, 78);
  MessageLogging::DisplayMessage(131, "tqmnetnt", 505, MSG_SEV_ERROR, 79);
  auto all = xelvlog::readMessageLog();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].component, 129u);
  EXPECT_EQ(all[0].unit, "picowapp");
  EXPECT_EQ(all[0].message, 520u);
  EXPECT_EQ(all[0].line, 77u);
  EXPECT_FALSE(all[0].display);
  EXPECT_TRUE(all[1].display);
  EXPECT_EQ(all[1].severity, 1u);
  EXPECT_EQ(all[2].component, 131u);
  EXPECT_EQ(all[2].unit, "tqmnetnt");
  EXPECT_TRUE(all[2].display);
  EXPECT_EQ(all[2].severity, 2u);
}

TEST(MessageLog, InsertFormats) {
  hvx::test::TempRoot root;
  MessageLogging log(130, "pinlconv");
  const char buffer[] = {'a', 'b', 'c', 'd'};  // no terminator
  std::string text = "host";

  log.LogMessage(500, 1, "Ss", "first", text);
  EXPECT_FALSE(last().formatError);
  EXPECT_EQ(last().inserts, (std::vector<std::string>{"first", "host"}));

  log.LogMessage(500, 2, "B", buffer, 3);
  EXPECT_FALSE(last().formatError);
  EXPECT_EQ(last().inserts, (std::vector<std::string>{"abc"}));

  struct Case {
    const char* name;
    void (*call)(MessageLogging&);
  } bad[] = {
      {"number for a text", [](MessageLogging& l) { l.LogMessage(500, 3, "S", 42); }},
      {"buffer without length", [](MessageLogging& l) { l.LogMessage(500, 3, "B", "abc"); }},
      {"missing insert", [](MessageLogging& l) { l.LogMessage(500, 3, "SS", "one"); }},
      {"extra insert", [](MessageLogging& l) { l.LogMessage(500, 3, "S", "one", "two"); }},
      {"unknown letter", [](MessageLogging& l) { l.LogMessage(500, 3, "d", 5); }},
      {"negative length", [](MessageLogging& l) { l.LogMessage(500, 3, "B", "abc", -1); }},
  };
  for (const auto& c : bad) {
    c.call(log);
    EXPECT_TRUE(last().formatError) << c.name;
    EXPECT_EQ(last().message, 500u) << c.name;
  }
}

TEST(MessageLog, InsertsAreBoundedAndEscaped) {
  hvx::test::TempRoot root;
  MessageLogging log(133, "hvxsfcfg");
  log.LogMessage(519, 5, "S", "line1\nfake msg=999 \"quoted\"\\\x01");
  auto m = last();
  ASSERT_EQ(m.inserts.size(), 1u);
  EXPECT_EQ(m.inserts[0], "line1\\x0Afake msg=999 \\x22quoted\\x22\\x5C\\x01");
  EXPECT_EQ(xelvlog::readMessageLog().size(), 1u);

  std::string huge(10000, 'x');
  log.LogMessage(519, 6, "S", huge);
  EXPECT_EQ(last().inserts[0], std::string(xelvlog::MAX_INSERT, 'x'));
}

TEST(MessageLog, UnwritableLogNeitherThrowsNorBlocks) {
  hvx::test::TempRoot root;
  std::ofstream(root.path() / "log") << "a file where the folder should be";
  MessageLogging log(128, "pibsw32");
  EXPECT_NO_THROW(log.LogMessage(513, 1));
  EXPECT_NO_THROW(log.DisplayMessage(513, MSG_SEV_ERROR, 1));
  EXPECT_NO_THROW(log.LogMessage(513, 1, "S", "x"));
}
