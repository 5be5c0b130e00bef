// The DOS-style search entry and the Win32 find data filled from a host attribute record.
#include <gtest/gtest.h>

#include "w95/dostime.h"
#include "w95/findrecords.h"

#include <hvxbyteorder.h>
#include <hvxtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
namespace se = w95::searchEntry;
namespace fd = w95::findData;

PiBsAttr record(std::u16string name, std::uint32_t modified) {
  PiBsAttr a;
  a.name = PiBsString(name);
  a.modifyTime[0] = modified;
  a.size = 1234;
  a.fixedAttributes = 0x1C1;  // read-only, plus bits above the DOS byte
  return a;
}

std::u16string textAt(const std::uint8_t* base, std::uint32_t offset) {
  std::u16string s;
  for (std::uint32_t at = offset; getLe16(base, at) != 0; at += 2) s.push_back(getLe16(base, at));
  return s;
}

// One root for the whole program, made before any test: the process-wide table cache keeps
// the first root it sees.
class RootEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { root_ = std::make_unique<hvx::test::TempRoot>(); }
  void TearDown() override { root_.reset(); }

 private:
  std::unique_ptr<hvx::test::TempRoot> root_;
};
[[maybe_unused]] ::testing::Environment* const rootEnvironment =
    ::testing::AddGlobalTestEnvironment(new RootEnvironment);

using FindRecords = ::testing::Test;

TEST_F(FindRecords, SearchEntryHoldsTheShortOemNameAndTheDosTime) {
  std::uint8_t entry[se::Length];
  std::memset(entry, 0xAA, sizeof entry);
  PiBsAttr a = record(u"\u00C4pfel-und-Birnen.text", 951782400 + 3661);
  w95::fillSearchEntry(&a, u"*", entry);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry + se::Name)),
            "\x8E"
            "PFEL-UN.TEX")
      << "upper-cased 8.3 form in the OEM code page, not the low byte of each character";
  EXPECT_EQ(entry[se::Attributes], 0x01);
  EXPECT_EQ(getLe32(entry, se::Size), 1234u);
  EXPECT_EQ(getLe16(entry, se::Date), (20 << 9) | (2 << 5) | 29);
  EXPECT_EQ(getLe16(entry, se::Time), (1 << 11) | (1 << 5) | 0);
  EXPECT_EQ(entry[0], 0xAA) << "the VxD's key is left alone";

  PiBsAttr unnamed = record(u"", 0);
  w95::fillSearchEntry(&unnamed, u"readme.txt", entry);
  EXPECT_STREQ(reinterpret_cast<const char*>(entry + se::Name), "README.TXT") << "the pattern stands for the name";
  EXPECT_EQ(getLe16(entry, se::Date), 0);
  EXPECT_EQ(getLe16(entry, se::Time), 0) << "no time gives 0";
}

TEST_F(FindRecords, FindDataTimesSizesAndNames) {
  std::vector<std::uint8_t> data(fd::Length, 0xAA);
  PiBsAttr a = record(u"longfilename.text", 951782400);
  ASSERT_TRUE(w95::fillFindData(&a, u"*", data.data(), nullptr, 1));
  EXPECT_EQ(getLe32(data.data(), fd::Attributes), 0x1C1u);
  EXPECT_EQ(getLe32(data.data(), fd::SizeLow), 1234u);
  EXPECT_EQ(getLe32(data.data(), fd::SizeHigh), 0u);
  EXPECT_EQ(getLe32(data.data(), fd::CreationTime), 0u);
  EXPECT_EQ(getLe32(data.data(), fd::CreationTime + 4), 0u) << "no creation time: a zero FILETIME";
  EXPECT_NE(getLe32(data.data(), fd::LastWriteTime + 4), 0u);
  EXPECT_EQ(textAt(data.data(), fd::Name), u"longfilename.text");
  EXPECT_EQ(textAt(data.data(), fd::AlternateName), u"LONGFILE.TEX");
}

TEST_F(FindRecords, NameOfTwoHundredSixtyCharactersIsLeftOut) {
  std::vector<std::uint8_t> data(fd::Length, 0xAA);
  PiBsAttr a = record(std::u16string(259, u'n'), 0);
  ASSERT_TRUE(w95::fillFindData(&a, u"*", data.data(), nullptr, 1));
  EXPECT_EQ(textAt(data.data(), fd::Name).size(), 259u);
  std::fill(data.begin(), data.end(), 0xAA);
  PiBsAttr tooLong = record(std::u16string(260, u'n'), 0);
  EXPECT_FALSE(w95::fillFindData(&tooLong, u"*", data.data(), nullptr, 1));
  EXPECT_EQ(data[fd::AlternateName], 0xAA) << "nothing spills into the short-name field";
  EXPECT_EQ(data[fd::Name], 0xAA);
}

}  // namespace
