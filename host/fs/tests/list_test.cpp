// ListFileAttributes: entries, patterns, long listings resumed by index and by name, EAs.
#include <gtest/gtest.h>

#include <set>

#include "fixture.h"

namespace hostfs_test {
namespace {

class ListTest : public HostFsTest {};

std::u16string entryName(const Reply& r) {
  // Items start at the template length; the name is the CP 2 item.
  std::size_t pos = r.templateLength;
  for (int guard = 0; guard < 16 && pos + 6 <= r.body.size(); ++guard) {
    std::uint32_t ll = r.u32(pos);
    if (ll < 6 || pos + ll > r.body.size()) break;
    if (r.u16(pos + 4) == 2) {
      std::u16string s;
      for (std::size_t i = pos + 6; i + 1 < pos + ll; i += 2) s.push_back(static_cast<char16_t>(r.u16(i)));
      return s;
    }
    pos += ll;
  }
  return u"?";
}

TEST_F(ListTest, ThreeHundredEntriesResumedByIndexAndByNameWithoutGapOrRepeat) {
  std::set<std::u16string> expected;
  for (int i = 0; i < 300; ++i) {
    char n[16];
    std::snprintf(n, sizeof n, "F%03d.DAT", i);
    put(std::string("BIG/") + n, "x");
    expected.insert(std::u16string(n, n + 8));
  }
  Client c(server());
  std::uint32_t wdh = c.createWdh(1, u"BIG");
  for (bool byIndex : {true, false}) {
    SCOPED_TRACE(byIndex ? "by index" : "by name");
    std::vector<std::u16string> seen;
    std::uint32_t lastIndex = 0;
    std::u16string lastName;
    bool done = false;
    for (int round = 0; round < 10 && !done; ++round) {
      auto replies = c.send(listReq(wdh, u"*", 128, byIndex ? lastIndex : 0, byIndex ? u"" : lastName));
      ASSERT_FALSE(replies.empty());
      for (std::size_t i = 0; i < replies.size(); ++i) {
        const Reply& r = replies[i];
        if (r.replyId == 0x8001) {
          EXPECT_EQ(i + 1, replies.size()) << "the end of a listing comes last";
          EXPECT_EQ(r.code(), 18);
          done = true;
          break;
        }
        ASSERT_EQ(r.replyId, 0x8005);
        EXPECT_EQ(r.templateLength, 61);
        EXPECT_EQ(r.chained(), i + 1 < replies.size()) << "every message but the last is chained";
        seen.push_back(entryName(r));
        lastName = seen.back();
        EXPECT_GT(r.u32(57), lastIndex) << "indexes grow";
        lastIndex = r.u32(57);
      }
      EXPECT_LE(replies.size(), 129u);
    }
    EXPECT_TRUE(done);
    ASSERT_EQ(seen.size(), 300u);
    EXPECT_EQ(std::set<std::u16string>(seen.begin(), seen.end()), expected);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Resuming after the last entry finds nothing more.
    EXPECT_EQ(c.one(listReq(wdh, u"*", 128, byIndex ? lastIndex : 0, byIndex ? u"" : lastName)).code(), 18);
  }
}

TEST_F(ListTest, NamesThatAreNoTextAreLeftOut) {
  // Bytes a Linux name may hold that decode to no character: past the last plane, and a
  // surrogate written out as UTF-8.
  put("ODD/OK.TXT", "x");
  put("ODD/\xF4\x90\x80\x80.TXT", "x");
  put("ODD/\xED\xA0\x80.TXT", "x");
  Client c(server());
  std::uint32_t wdh = c.createWdh(1, u"ODD");
  std::vector<std::u16string> names;
  for (const Reply& r : c.send(listReq(wdh, u"*"))) {
    if (r.replyId == 0x8005) names.push_back(entryName(r));
  }
  EXPECT_EQ(names, std::vector<std::u16string>{u"OK.TXT"});
}

TEST_F(ListTest, EntriesCarryTheObjectsAttributes) {
  put("D/REPORT.TXT", "12345");
  put("D/notes.txt", "1");
  put("D/IMAGE.BMP", "1");
  std::filesystem::create_directories(tree_ / "D/SUBDIR");
  Client c(server());
  ASSERT_EQ(c.one(changeAttrReq(1, u"D/REPORT.TXT", 0, 0x2A000000, 2, 0x21, 0)).code(), 0);

  Reply e = c.one(listReq(1, u"d/report.txt"));
  ASSERT_EQ(e.replyId, 0x8005);
  EXPECT_FALSE(e.chained());
  EXPECT_EQ(e.u32(10), 0x2A000000u) << "modification time";
  EXPECT_EQ(e.u32(26), 5u) << "size";
  EXPECT_EQ(e.u32(30), 0x21u) << "fixed attributes";
  EXPECT_EQ(e.u16(34), 1) << "a file entry";
  EXPECT_EQ(e.u16(53), 0xF200) << "name CCSID";
  EXPECT_EQ(entryName(e), u"REPORT.TXT");

  Reply d = c.one(listReq(1, u"D/SUBDIR"));
  EXPECT_EQ(d.u16(34), 2);
  EXPECT_EQ(d.u32(30) & 0x10, 0x10u);

  auto txt = c.send(listReq(1, u"D/*.TXT"));
  ASSERT_EQ(txt.size(), 3u);
  EXPECT_EQ(entryName(txt[0]), u"notes.txt");
  EXPECT_EQ(entryName(txt[1]), u"REPORT.TXT");
  EXPECT_EQ(txt[2].code(), 18);

  // Cut short by maxEntries: the last entry is not chained and no end message follows.
  auto two = c.send(listReq(1, u"D/*", 2));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_FALSE(two[1].chained());

  EXPECT_EQ(c.one(listReq(1, u"D/*.XYZ")).code(), 2);
  EXPECT_EQ(c.one(listReq(1, u"NODIR/*")).code(), 3);
  EXPECT_EQ(c.one(listReq(1, u"D/NONE.TXT")).code(), 2);

  // By handle: the open file, whatever name and resume items say.
  std::uint32_t h = c.open(1, u"D/IMAGE.BMP", 8, 1, 0);
  Reply byHandle = c.one(listReq(1, u"", 0xFFFF, 0, u"", h));
  EXPECT_EQ(entryName(byHandle), u"IMAGE.BMP");
  c.close(h);
}

TEST_F(ListTest, ExtendedAttributesAreSetListedAndRemoved) {
  put("EA.TXT", "x");
  Client c(server());
  Bytes set = eaList({{".TYPE", "Text"}, {".LONGNAME", "A long name"}}, true);
  ASSERT_EQ(c.one(changeAttrReq(1, u"EA.TXT", 0, 0, 0, 0, 0, &set)).code(), 0);

  auto eaItem = [](const Reply& r) -> Bytes {
    std::size_t pos = r.templateLength;
    for (int guard = 0; guard < 16 && pos + 6 <= r.body.size(); ++guard) {
      std::uint32_t ll = r.u32(pos);
      if (ll < 6 || pos + ll > r.body.size()) break;
      if (r.u16(pos + 4) == 9) return Bytes(r.body.begin() + pos + 6, r.body.begin() + pos + ll);
      pos += ll;
    }
    return {};
  };
  Bytes one = eaList({{".type", ""}}, false);
  Reply r = c.one(listReq(1, u"EA.TXT", 0xFFFF, 0, u"", 0, &one));
  EXPECT_EQ(eaItem(r), eaList({{".TYPE", "Text"}}, true)) << "asked by name, in any case";
  Bytes all = {0xFF, 0xFF};
  r = c.one(listReq(1, u"EA.TXT", 0xFFFF, 0, u"", 0, &all));
  EXPECT_EQ(eaItem(r), set);
  EXPECT_TRUE(eaItem(c.one(listReq(1, u"EA.TXT"))).empty()) << "none unless asked";

  // An attribute without a value is removed.
  Bytes remove = eaList({{".TYPE", ""}}, true);
  ASSERT_EQ(c.one(changeAttrReq(1, u"EA.TXT", 0, 0, 0, 0, 0, &remove)).code(), 0);
  r = c.one(listReq(1, u"EA.TXT", 0xFFFF, 0, u"", 0, &all));
  EXPECT_EQ(eaItem(r), eaList({{".LONGNAME", "A long name"}}, true));

  // Attributes given with a created file.
  Bytes created = eaList({{"ORIGIN", "host"}}, true);
  Reply open = c.one(openReq(1, u"NEW.TXT", 4, 3, 0, 0, 0, &created));
  c.close(open.u32(2));
  EXPECT_EQ(eaItem(c.one(listReq(1, u"NEW.TXT", 0xFFFF, 0, u"", 0, &all))), created);

  Bytes lying = eaList({{"X", "y"}}, true);
  lying[5] = 50;  // name length past the item
  EXPECT_EQ(c.one(changeAttrReq(1, u"EA.TXT", 0, 0, 0, 0, 0, &lying)).code(), 24);
}

TEST_F(ListTest, ScriptedFaultsSpoilChosenEntries) {
  put("L/A.TXT", "a");
  put("L/B.TXT", "b");
  put("L/C.TXT", "c");
  ASSERT_TRUE(server().configureFault("short-list-entry 1"));
  ASSERT_TRUE(server().configureFault("bad-list-entry 2"));
  Client c(server());
  auto replies = c.send(listReq(1, u"L/*"));
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0].body.size(), 40u) << "cut inside the fixed fields";
  EXPECT_EQ(replies[0].templateLength, 61);
  EXPECT_GT(replies[1].u32(61), replies[1].body.size()) << "an item longer than the entry";
  EXPECT_EQ(entryName(replies[2]), u"C.TXT");
  EXPECT_EQ(replies[3].code(), 18);
}

}  // namespace
}  // namespace hostfs_test
