// The directory-entry filter and the dot entries.
#include <gtest/gtest.h>

#include "listentry.h"

namespace {

TEST(ListEntry, FilterByEntryType) {
  struct Case {
    std::uint32_t type;
    const char16_t* name;
    std::uint16_t result;
    std::uint32_t attributes;  // after the filter, starting from 0x21
  } cases[] = {
      {1, u"A.TXT", LIST_ENTRY_SHOW, 0x21},   {2, u"DIR", LIST_ENTRY_SHOW, 0x21},
      {7, u"X", LIST_ENTRY_SHOW, 0x21},       {4, u"MYLIB.LIB", LIST_ENTRY_SHOW, 0x10},
      {4, u"my.file", LIST_ENTRY_SHOW, 0x10}, {4, u"QRY.PGM", LIST_ENTRY_SHOW, 0},
      {3, u"A.LIB", LIST_ENTRY_SKIP, 0x21},   {5, u"A", LIST_ENTRY_SKIP, 0x21},
      {6, u"A", LIST_ENTRY_SKIP, 0x21},       {0x7FFF, u"A", LIST_ENTRY_SKIP, 0x21},
      {0, u"A", LIST_ENTRY_SKIP, 0x21},
  };
  for (const Case& c : cases) {
    PiBsAttr entry;
    entry.listEntryWord = c.type;
    entry.fixedAttributes = 0x21;
    EXPECT_EQ(filterListEntry(entry, PiBsString(c.name)), c.result) << c.type;
    EXPECT_EQ(entry.fixedAttributes, c.attributes) << c.type;
  }
}

TEST(ListEntry, DotEntriesOverwriteEverything) {
  for (std::uint16_t which : {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{0}}) {
    PiBsAttr entry;
    entry.createTime[0] = entry.accessTime[1] = entry.modifyTime[1] = 5;
    entry.size = 7;
    entry.fileIndex = 9;
    entry.name = PiBsString(u"OLD");
    makeDotEntry(entry, which);
    EXPECT_EQ(entry.name.text, which == 1 ? u"." : u"..");
    EXPECT_EQ(entry.modifyTime[0], 0x26569764u);
    EXPECT_EQ(entry.modifyTime[1] + entry.createTime[0] + entry.accessTime[1] + entry.size + entry.fileIndex, 0u);
    EXPECT_EQ(entry.fixedAttributes, 0x10u);
    EXPECT_EQ(entry.listEntryWord, 2u);
  }
}

}  // namespace
