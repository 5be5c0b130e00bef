// PiNlString: construction, text operations, comparisons and byte order.
#include <gtest/gtest.h>

#include <sstream>

#include "pinlstr.h"

namespace {

TEST(NlString, ConstructionKeepsBytesAndSetsCcsidZeroHostOrder) {
  const PiNlString empty;
  EXPECT_EQ(0u, empty.ccsid());
  EXPECT_EQ(1, empty.hostOrder());
  EXPECT_NE(0, empty.isNull());

  const PiNlString withNul("a\0b", 3);
  EXPECT_EQ(3u, withNul.length());
  EXPECT_EQ('\0', withNul[1]);
  EXPECT_EQ(0u, PiNlString(nullptr, 5).length());  // a null text with a length is empty
  EXPECT_EQ(0u, PiNlString(static_cast<const char*>(nullptr)).length());
  EXPECT_EQ("x", PiNlString('x'));
  EXPECT_EQ("abc", PiNlString(std::string("abc")));

  PiNlString s("text");
  s.ccsid(37);
  s.hostOrder(0);
  const PiNlString copy(s);
  EXPECT_EQ(37u, copy.ccsid());
  EXPECT_EQ(0, copy.hostOrder());
  PiNlString assigned;
  assigned = s;
  EXPECT_EQ(37u, assigned.ccsid());
  PiNlString& same = assigned;
  assigned = same;  // assigning a string to itself changes nothing
  EXPECT_EQ("text", assigned);
  assigned = "";
  EXPECT_EQ(0u, assigned.ccsid());
  EXPECT_EQ(1, assigned.hostOrder());
  EXPECT_NE(0, assigned.isNull());
  EXPECT_THROW(s[4], std::out_of_range);
}

TEST(NlString, AppendingToItselfDoublesTheText) {
  PiNlString s("ab");
  s.append(s);
  EXPECT_EQ("abab", s);
  s += s;
  EXPECT_EQ("abababab", s);
  PiNlString p("xy");
  p.prepend(p);
  EXPECT_EQ("xyxy", p);
}

TEST(NlString, TextOperationsLeaveCcsidAndOrder) {
  PiNlString s("Hello");
  s.ccsid(850);
  s.hostOrder(0);
  s.append(" World").append("!!", 1).prepend(">").insert(1, "[").remove(0, 1);
  EXPECT_EQ("[Hello World!", s);
  s.remove(6);
  EXPECT_EQ("[Hello", s);
  s.resize(8);
  EXPECT_EQ("[Hello  ", s);
  s.resize(3);
  EXPECT_EQ("[He", s);
  s.toUpper();
  EXPECT_EQ("[HE", s);
  EXPECT_EQ(850u, s.ccsid());
  EXPECT_EQ(0, s.hostOrder());

  const PiNlString u = toUpper(s) + "x";
  EXPECT_EQ(850u, u.ccsid());
  EXPECT_EQ(0, u.hostOrder());
  EXPECT_EQ(0u, ("x" + s).ccsid());
  EXPECT_EQ("he", toLower(PiNlString("HE")));
}

TEST(NlString, SearchingAndStripping) {
  const PiNlString s("..a.b..");
  EXPECT_EQ("a.b..", s.strip(PiNlString::leading, '.'));
  EXPECT_EQ("..a.b", s.strip(PiNlString::trailing, '.'));
  EXPECT_EQ("a.b", s.strip(PiNlString::both, '.'));
  EXPECT_EQ(2u, s.first('a'));
  EXPECT_EQ(6u, s.last('.'));
  EXPECT_EQ(PiNlString::npos, s.first('z'));
  EXPECT_EQ("a.b", s(2, 3));
  EXPECT_NE(0, s.contains("a.b"));
  EXPECT_EQ(0, s.contains("A.B"));
  EXPECT_NE(0, s.contains("A.B", PiNlString::ignoreCase));
}

TEST(NlString, ComparisonsIgnoreCcsid) {
  PiNlString a("abc");
  PiNlString b("abc");
  a.ccsid(37);
  b.ccsid(850);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_FALSE(PiNlString("ab\0c", 4) == PiNlString("ab\0d", 4));
  EXPECT_LT(PiNlString("abc").compareTo("abd"), 0);
  EXPECT_GT(PiNlString("abc").compareTo("ab"), 0);
  EXPECT_EQ(0, PiNlString("ABC").compareTo("abc", PiNlString::ignoreCase));
  EXPECT_TRUE(PiNlString("a") < "b");
  EXPECT_TRUE("b" > PiNlString("a"));
  EXPECT_TRUE(PiNlString("a") <= PiNlString("a"));
  EXPECT_EQ(PiNlString("ABC").hash(PiNlString::ignoreCase), PiNlString("abc").hash(PiNlString::ignoreCase));
  EXPECT_NE(PiNlString("ABC").hash(), PiNlString("abc").hash());
}

TEST(NlString, ToPcSwapsCompletePairsOnce) {
  PiNlString s("\x01\x02\x03\x04\x05", 5);
  s.toPC();
  EXPECT_EQ(PiNlString("\x02\x01\x04\x03\x05", 5), s);
  EXPECT_EQ(0, s.hostOrder());
  s.toPC();
  EXPECT_EQ(PiNlString("\x02\x01\x04\x03\x05", 5), s);
}

TEST(NlString, StreamsCarryTheText) {
  std::ostringstream out;
  out << PiNlString("word");
  EXPECT_EQ("word", out.str());
  std::istringstream in("  first second");
  PiNlString s;
  s.ccsid(37);
  in >> s;
  EXPECT_EQ("first", s);
  EXPECT_EQ(37u, s.ccsid());
}

}  // namespace
