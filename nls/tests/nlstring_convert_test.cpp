// PiNlString::convert on tables the builder made.
#include <gtest/gtest.h>

#include "nltest.h"
#include "pinlstr.h"
#include "tqmnl.h"

namespace {

class NlStringConvert : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { nltest::programRoot(); }
};

TEST_F(NlStringConvert, SingleByteToUnicodeAndBack) {
  PiNlString s("\xC1\xC2\xC3");  // "ABC" in code page 37
  s.ccsid(37);
  PiNlString u = s.convert(13488);
  EXPECT_EQ(PiNlString("\0A\0B\0C", 6), u);
  EXPECT_EQ(13488u, u.ccsid());
  EXPECT_EQ(1, u.hostOrder());
  u.toPC();
  EXPECT_EQ(PiNlString("A\0B\0C\0", 6), u);
  EXPECT_EQ(0, u.hostOrder());

  // Workstation-order source: swapped in place first, then converted.
  PiNlString back = u.convert(37);
  EXPECT_EQ("\xC1\xC2\xC3", back);
  EXPECT_EQ(1, u.hostOrder());
  EXPECT_EQ(PiNlString("\0A\0B\0C", 6), u);
}

TEST_F(NlStringConvert, WorkstationOrderUnicodeToTheOtherUnicodeCcsid) {
  PiNlString s("A\0B\0", 4);
  s.ccsid(13488);
  s.hostOrder(0);
  const PiNlString h = s.convert(61952);
  EXPECT_EQ(PiNlString("\0A\0B", 4), h);
  EXPECT_EQ(61952u, h.ccsid());
}

TEST_F(NlStringConvert, SameCcsidGivesAnUnconvertedCopy) {
  PiNlString s("abc");
  PiNlString c = s.convert(437);  // ccsid 0 is the OEM code page 437
  EXPECT_EQ("abc", c);
  EXPECT_EQ(0u, c.ccsid());
  s.ccsid(850);
  s.hostOrder(0);
  c = s.convert(850);
  EXPECT_EQ(850u, c.ccsid());
  EXPECT_EQ(0, c.hostOrder());
}

TEST_F(NlStringConvert, ResultFormTellsAFailureFromAnEmptyText) {
  PiNlString s("abc");
  PiNlString result("stale");
  EXPECT_EQ(static_cast<unsigned>(NL_NO_TABLE), s.convert(7, result));  // no table for 437 -> 7
  EXPECT_EQ(0u, result.length());
  EXPECT_EQ(0u, s.convert(7).length());

  PiNlString empty;
  EXPECT_EQ(0u, empty.convert(13488, result));
  EXPECT_EQ(0u, result.length());

  PiNlString hangul("\xAC\x00", 2);
  hangul.ccsid(13488);
  EXPECT_EQ(static_cast<unsigned>(NL_SUBSTITUTED), hangul.convert(37, result));
  EXPECT_EQ(1u, result.length());
}

TEST_F(NlStringConvert, MixedTextFitsTwiceItsLength) {
  // Each double-byte character alone between single bytes grows by its shift codes.
  const std::string text =
      "\x82\xA0"
      "A"
      "\x82\xA2"
      "B";
  PiNlString s(text);
  s.ccsid(932);
  const PiNlString host = s.convert(930);
  EXPECT_EQ(nltest::hex(*nltest::iconvConvert("IBM932", "IBM930", nltest::bytes(text))),
            nltest::hex(nltest::bytes(host.str())));
  PiNlString back = host;
  EXPECT_EQ(text, back.convert(932).str());
}

}  // namespace
