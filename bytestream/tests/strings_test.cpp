// Host strings, working-directory handles, the upper-case mapping, attributes, extended
// attributes and the conversion of workstation text.
#include "hvxroot.h"
#include "hvxtest.h"
#include "pibs.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(HostString, TagsTakePartInEquality) {
  PiBsString a(u"ab");
  EXPECT_EQ(a.ccsid(), 13488u);
  EXPECT_EQ(a.endian(), PiBsString::PC);

  PiBsString swapped(u"\u6100\u6200");
  swapped.endian(PiBsString::HOST);
  PiBsString same(u"ab");
  same.endian(PiBsString::HOST);
  EXPECT_EQ(a == same, 0) << "same units, other byte order";
  swapped.toPC();
  EXPECT_EQ(a == swapped, 1);
  swapped.toPC();
  EXPECT_EQ(swapped.text, u"ab") << "a PC string is left alone";

  PiBsString tagged(u"ab");
  tagged.ccsid(61952);
  EXPECT_EQ(a == tagged, 0);

  PiBsString round(u"xy");
  round.toHost();
  EXPECT_EQ(round.text, u"\u7800\u7900");
  round.toPC();
  EXPECT_EQ(round.text, u"xy");

  tagged = u"cd";
  EXPECT_EQ(tagged.ccsid(), 13488u) << "assigning units resets the tags";
  tagged = a;
  PiBsString& alias = tagged;
  tagged = alias;
  EXPECT_EQ(tagged == a, 1);
}

TEST(HostString, NullAndCountedConstruction) {
  EXPECT_TRUE(PiBsString(static_cast<const char16_t*>(nullptr)).text.empty());
  EXPECT_TRUE(PiBsString(static_cast<const char16_t*>(nullptr), 4).text.empty());
  const char16_t withNul[] = {u'a', 0, u'b'};
  EXPECT_EQ(PiBsString(withNul, 3).text.size(), 3u);
  std::u16string whole = u"/dir/name";
  EXPECT_EQ(PiBsString(std::u16string_view(whole).substr(5)).text, u"name");
}

TEST(UpperCase, FixedMapping) {
  struct Case {
    char16_t in, out;
  };
  const Case cases[] = {
      {u'a', u'A'},     {u'z', u'Z'},     {u'A', u'A'},     {u'0', u'0'},     {u'/', u'/'},
      {0x00E0, 0x00C0}, {0x00FE, 0x00DE}, {0x00F7, 0x00F7}, {0x00DF, 0x00DF}, {0x00FF, 0x0178},
      {0x00B5, 0x039C}, {0x0101, 0x0100}, {0x0100, 0x0100}, {0x013A, 0x0139}, {0x0131, u'I'},
      {0x017F, u'S'},   {0x0138, 0x0138}, {0x017E, 0x017D}, {0x03B1, 0x0391}, {0x03C2, 0x03A3},
      {0x03AC, 0x0386}, {0x0430, 0x0410}, {0x0450, 0x0400}, {0xFF41, 0xFF21}, {0xD800, 0xD800},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<unsigned>(tqmBS_ToUpper(c.in)), static_cast<unsigned>(c.out))
        << std::hex << static_cast<unsigned>(c.in);
}

TEST(WorkingDirectory, PathNormalisation) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  const Case cases[] = {
      {u"/zposixfs/Dir/", u"/ZPOSIXFS/Dir/"},
      {u"/zposixfs", u"/ZPOSIXFS"},
      {u"/zposixfsx/dir/", u"/ZPOSIXFSX/DIR/"},
      {u"/home/Dir/", u"/HOME/DIR/"},
      {u"/ZPosixFS/caf\u00e9/", u"/ZPOSIXFS/caf\u00e9/"},
      {u"/home/caf\u00e9/", u"/HOME/CAF\u00c9/"},
  };
  for (const Case& c : cases) EXPECT_EQ(PiBsWDH(PiBsString(c.in), 7).path.text, c.out);

  PiBsString host(u"/zposixfs/Dir/");
  host.ccsid(61952);
  EXPECT_EQ(PiBsWDH(host, 7).path.text, u"/ZPOSIXFS/DIR/") << "the prefix must match with its tags too";
}

TEST(WorkingDirectory, IdentityAndDisable) {
  PiBsWDH a(PiBsString(u"/x/"), 5);
  PiBsWDH b(PiBsString(u"/x/"), 5);
  EXPECT_EQ(a.useCount, 1u);
  EXPECT_EQ(a.deleteOnRelease, 1u);
  EXPECT_EQ(a == b, 0);
  EXPECT_EQ(a == a, 1);
  a.disable();
  EXPECT_EQ(a.getPath().text, u"/");
  EXPECT_EQ(a.handle, 1u);
}

TEST(Attributes, FixedBitsTestWithInvertedSense) {
  PiBsAttr attr;
  EXPECT_EQ(attr.listEntryWord, 1u);
  attr.fixedAttributes = 0x10;
  EXPECT_EQ(attr.getFixedAttr(static_cast<BSFixedAttribute>(0x11)), 0x8000u);
  attr.fixedAttributes = 0x31;
  EXPECT_EQ(attr.getFixedAttr(static_cast<BSFixedAttribute>(0x11)), 0u);
  EXPECT_EQ(attr.getFixedAttr(static_cast<BSFixedAttribute>(0)), 0u);
  attr.setFixedAttr(BSFixedHidden);
  EXPECT_EQ(attr.fixedAttributes, 0x33u);
}

TEST(ExtendedAttribute, CopiesAreDeep) {
  PiBsExtendedAttribute a;
  a.setExtAttrName(PiNlString("N"));
  a.setExtAttrValue("abc", 3);
  PiBsExtendedAttribute b(a);
  a.setExtAttrValue("zz", 2);
  EXPECT_EQ(b.valueLength(), 3u);
  EXPECT_EQ(b.value[0], 'a');
  PiBsExtendedAttribute c;
  c = b;
  b.value[0] = 'q';
  EXPECT_EQ(c.value[0], 'a');
  c.setExtAttrValue(nullptr, 10);
  EXPECT_EQ(c.valueLength(), 0u);
}

TEST(NativeText, ConvertsThroughTheWorkstationCodePage) {
  hvx::test::TempRoot root;
  PiBsString out(u"old");
  convertNativeToUnicode("abc", 3, out);
  EXPECT_EQ(out.text, u"abc");
  EXPECT_EQ(out.ccsid(), 13488u);
  EXPECT_EQ(out.endian(), PiBsString::PC);

  ASSERT_TRUE(hvx::setWorkstationSetting("oemcp", "932"));
  convertNativeToUnicode("\x82\xA0z", 3, out);
  EXPECT_EQ(out.text, u"\u3042z") << "a double-byte character gives one unit";

  out = u"old";
  convertNativeToUnicode("abc", -1, out);
  EXPECT_TRUE(out.text.empty());
  out = u"old";
  convertNativeToUnicode(nullptr, 3, out);
  EXPECT_TRUE(out.text.empty());
}

}  // namespace
