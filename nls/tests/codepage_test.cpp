// The built-in code-page set: types, subtypes, components, counts and byte indexes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pinlcp.h"

namespace {

TEST(CodePageSet, HoldsTheThirtyOneEntries) {
  EXPECT_EQ(PiNlSetOfCodePages::BUILT, PiNlSetOfCodePages::setStatus);
  ASSERT_NE(nullptr, PiNlSetOfCodePages::codePageSet);
  EXPECT_EQ(31u, PiNlSetOfCodePages::codePageSet->size());
}

TEST(CodePageSet, TypesSubtypesAndSingleByteComponents) {
  const struct {
    int cp;
    PiNlCodePage::CPType type;
    PiNlCodePage::CPSubType subType;
    int sbcs;
  } cases[] = {
      {13488, PiNlCodePage::UNICODE16, PiNlCodePage::SUBTYPE_UNICODE, 13488},
      {61952, PiNlCodePage::UNICODE16, PiNlCodePage::SUBTYPE_UNICODE, 61952},
      {930, PiNlCodePage::DOUBLE_BYTE, PiNlCodePage::SUBTYPE_HOST, 290},
      {939, PiNlCodePage::DOUBLE_BYTE, PiNlCodePage::SUBTYPE_HOST, 1027},
      {932, PiNlCodePage::DOUBLE_BYTE, PiNlCodePage::SUBTYPE_PC, 897},
      {950, PiNlCodePage::DOUBLE_BYTE, PiNlCodePage::SUBTYPE_PC, 1114},
      {937, PiNlCodePage::DOUBLE_BYTE, PiNlCodePage::SUBTYPE_HOST, 28709},
      {37, PiNlCodePage::SINGLE_BYTE, PiNlCodePage::SUBTYPE_PC, 37},  // a host page, but not listed
      {0, PiNlCodePage::SINGLE_BYTE, PiNlCodePage::SUBTYPE_PC, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp);
    EXPECT_EQ(c.type, PiNlSetOfCodePages::getCPType(c.cp));
    EXPECT_EQ(c.subType, PiNlSetOfCodePages::getCPSubType(c.cp));
    EXPECT_EQ(c.sbcs, PiNlSetOfCodePages::getSbcsCodePage(c.cp));
  }
}

TEST(CodePageSet, EntryOf932) {
  const PiNlDbcsCodePage* e = PiNlSetOfCodePages::find(932);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(60, e->getLeadByteCount());
  EXPECT_EQ(188, e->getTrailByteCount());
  EXPECT_EQ(11280, e->getSize());
  EXPECT_EQ(22560, e->getTableSize());
  EXPECT_EQ(0x8140, e->getDbcsSpace());
  EXPECT_EQ(0xFCFC, e->getSubstitutionChar1());
  EXPECT_EQ(0xFCFC, e->getSubstitutionChar2());
  EXPECT_EQ(301, e->getDbcsCodePage());
  EXPECT_EQ(932, e->getSecondCodePage());
  const unsigned char ranges[] = {4, 0x81, 0x9F, 0xE0, 0xFC, 0, 0};
  EXPECT_EQ(0, std::memcmp(ranges, e->getLeadByteRanges(), sizeof ranges));

  char index[256];
  ASSERT_EQ(1, e->buildByteIndexTable(index, 1));
  EXPECT_EQ(0, static_cast<unsigned char>(index[0x81]));
  EXPECT_EQ(30, static_cast<unsigned char>(index[0x9F]));
  EXPECT_EQ(31, static_cast<unsigned char>(index[0xE0]));
  EXPECT_EQ(59, static_cast<unsigned char>(index[0xFC]));
  EXPECT_EQ(0xFF, static_cast<unsigned char>(index[0xA0]));
  ASSERT_EQ(1, e->buildByteIndexTable(index, 2));
  EXPECT_EQ(62, static_cast<unsigned char>(index[0x7E]));
  EXPECT_EQ(63, static_cast<unsigned char>(index[0x80]));
  EXPECT_EQ(0xFF, static_cast<unsigned char>(index[0x7F]));
  EXPECT_EQ(0, e->buildByteIndexTable(index, 3));
}

TEST(CodePageSet, EnumeratesEveryPairInRangeOrder) {
  const PiNlDbcsCodePage* e = PiNlSetOfCodePages::find(932);
  ASSERT_NE(nullptr, e);
  std::vector<char> buffer(4 + 22560);
  EXPECT_EQ(0, e->enumerateCodePoints(buffer.data(), 22560, 4));  // size must match exactly
  ASSERT_EQ(1, e->enumerateCodePoints(buffer.data(), static_cast<int>(buffer.size()), 4));
  auto pair = [&](int k) {
    return (static_cast<unsigned char>(buffer[4 + 2 * k]) << 8) | static_cast<unsigned char>(buffer[5 + 2 * k]);
  };
  EXPECT_EQ(0x8140, pair(0));
  EXPECT_EQ(0x817E, pair(62));
  EXPECT_EQ(0x8180, pair(63));
  EXPECT_EQ(0x8240, pair(188));
  EXPECT_EQ(0xE040, pair(31 * 188));
  EXPECT_EQ(0xFCFC, pair(11279));
}

}  // namespace
