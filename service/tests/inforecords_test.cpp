// The NT information records at their byte offsets, and the DOS wildcards of NT patterns.
#include <gtest/gtest.h>

#include "nt/inforecords.h"

#include <clientrc.h>
#include <hvxbyteorder.h>

#include <vector>

namespace {

using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::getLe64;

PiBsAttr sample() {
  PiBsAttr a;
  a.createTime[0] = 0;
  a.modifyTime[0] = 1000000000;
  a.accessTime[0] = 1000000100;
  a.size = 0x12345;
  a.fixedAttributes = 0x1C1;  // read-only and bits above the NT mask
  a.fileIndex = 77;
  a.name = PiBsString(u"Long File Name.text");
  return a;
}

TEST(InfoRecords, BothDirectoryRecordLayout) {
  PiBsAttr a = sample();
  std::vector<std::uint8_t> out(200, 0xEE);
  std::uint32_t bytes = 0;
  ASSERT_EQ(buildInfoRecord(a, out.data(), 200, 3, &bytes, PiBsString(u"*")), 0);
  EXPECT_EQ(bytes, 94u + 2 * 19);
  EXPECT_EQ(getLe32(out.data(), 4), 77u);
  EXPECT_EQ(getLe64(out.data(), 8), 0u) << "a host time of 0 is no time";
  EXPECT_EQ(getLe64(out.data(), 16) - getLe64(out.data(), 24), 100u * 10000000) << "access 100 s after write";
  EXPECT_EQ(getLe64(out.data(), 24), getLe64(out.data(), 32)) << "change time is the write time";
  EXPECT_EQ(getLe64(out.data(), 40), 0x12345u);
  EXPECT_EQ(getLe64(out.data(), 48), 0x12345u);
  EXPECT_EQ(getLe32(out.data(), 56), 0x01u);
  EXPECT_EQ(getLe32(out.data(), 60), 38u);
  EXPECT_EQ(getLe32(out.data(), 64), 0u);
  std::u16string shortName;
  for (unsigned i = 0; i < out[68] / 2u; ++i) shortName.push_back(getLe16(out.data(), 70 + 2 * i));
  EXPECT_EQ(shortName, u"LONG FIL.TEX");
  std::u16string name;
  for (unsigned i = 0; i < 19; ++i) name.push_back(getLe16(out.data(), 94 + 2 * i));
  EXPECT_EQ(name, u"Long File Name.text");
  EXPECT_EQ(out[94 + 38], 0xEE) << "nothing past the record";

  a.name = PiBsString();
  ASSERT_EQ(buildInfoRecord(a, out.data(), 200, 3, &bytes, PiBsString(u"X")), 0);
  EXPECT_EQ(getLe16(out.data(), 94), u'X') << "the fallback name";
}

TEST(InfoRecords, RoomClassesAndTheOtherRecords) {
  PiBsAttr a = sample();
  std::vector<std::uint8_t> out(200, 0xEE);
  std::uint32_t bytes = 0;
  EXPECT_EQ(buildInfoRecord(a, out.data(), 94 + 37, 3, &bytes, PiBsString()), SERVICE_RECORD_OVERFLOW);
  EXPECT_EQ(bytes, 94u + 38);
  EXPECT_EQ(out[0], 0xEE) << "nothing written";
  EXPECT_EQ(buildInfoRecord(a, out.data(), 39, 4, &bytes, PiBsString()), SERVICE_RECORD_OVERFLOW);
  EXPECT_EQ(buildInfoRecord(a, out.data(), 200, 5, &bytes, PiBsString()), 50);

  ASSERT_EQ(buildInfoRecord(a, out.data(), 40, 4, &bytes, PiBsString()), 0);
  EXPECT_EQ(bytes, 40u);
  EXPECT_EQ(getLe64(out.data(), 0), 0u);
  EXPECT_EQ(getLe64(out.data(), 16), getLe64(out.data(), 24));
  EXPECT_EQ(getLe32(out.data(), 32), 0x01u);

  a.fixedAttributes = 0x10;
  buildStandardInfo(a, out.data() + 40);
  EXPECT_EQ(getLe64(out.data(), 40), 0x12345u);
  EXPECT_EQ(getLe64(out.data(), 48), 0x12345u);
  EXPECT_EQ(getLe32(out.data(), 56), 0u);
  EXPECT_EQ(out[60], 0);
  EXPECT_EQ(out[61], 1) << "a directory";
}

TEST(InfoRecords, DosWildcardsOfNtPatterns) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"A<", u"A*."},      {u"<\"<", u"*.*."}, {u">>>", u"???"},           {u"A\"B", u"A.B"},
      {u"<.TXT", u"*.TXT"}, {u"", u""},         {u"plain*.?", u"plain*.?"},
  };
  for (const Case& c : cases) {
    PiBsString p(c.in);
    translateNtWildcards(p);
    EXPECT_EQ(p.text, c.out);
  }
}

}  // namespace
