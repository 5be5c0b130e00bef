// Short names, wildcards, multimedia names and slashes.
#include <gtest/gtest.h>

#include "namerules.h"
#include "shortname.h"

#include <string>

namespace {

std::u16string shortOf(const char16_t* name) {
  char16_t out[13 + 3] = {};
  out[13] = u'#';
  makeShortName(PiBsString(name), out);
  EXPECT_EQ(out[13], u'#') << "wrote past the 13 units";
  return out;
}

TEST(ShortName, NeedsShortName) {
  struct Case {
    const char16_t* name;
    int needs;
  } cases[] = {
      {u"AUTOEXEC.BAT", 0}, {u"AUTOEXEC.BATX", 1},  {u"A.B.C", 1},
      {u".PROFILE", 1},     {u"LONGNAME9", 1},      {u".", 0},
      {u"..", 0},           {u"NAME.", 0},          {u"NAME", 0},
      {u"ABCDEFGHI.TX", 1}, {u"ABCDEFGH.TXT", 0},   {u"", 0},
      {u"a.b c", 0},        {u"TOOLONGNAME.TX", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(needsShortName(PiBsString(c.name)), c.needs)
        << std::string(c.name, c.name + std::u16string(c.name).size());
  }
}

TEST(ShortName, MakeShortName) {
  struct Case {
    const char16_t* name;
    const char16_t* shortName;
  } cases[] = {
      {u"longfilename.text", u"LONGFILE.TEX"},
      {u"archive.tar.gz", u"ARCHIVE.TAR"},
      {u"noextension123", u"NOEXTENS"},
      {u"name.", u"NAME."},
      {u".profile", u"PROFILE."},
      {u"readme.txt", u"README.TXT"},
      {u".verylongprofile", u"VERYLONG."},
      {u".a.b", u"A."},
      {u".abcdefghijk.x", u"ABCDEFGH."},
      {u"longfilename.", u"LONGFILE."},
      {u"a..b", u"A."},
      {u"caf\u00e9.txt", u"CAF\u00c9.TXT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shortOf(c.name), std::u16string(c.shortName));
  }
}

TEST(NameRules, WildcardsMultimediaAndSlashes) {
  EXPECT_EQ(hasWildcards(PiBsString(u"*.TXT")), 1);
  EXPECT_EQ(hasWildcards(PiBsString(u"A?C")), 1);
  EXPECT_EQ(hasWildcards(PiBsString(u"PLAIN.TXT")), 0);
  EXPECT_EQ(isMultimediaName(PiBsString(u"clip.avi")), 1);
  EXPECT_EQ(isMultimediaName(PiBsString(u"x.Wav")), 1);
  EXPECT_EQ(isMultimediaName(PiBsString(u"m.MPG")), 1);
  EXPECT_EQ(isMultimediaName(PiBsString(u"a.avs")), 1);
  EXPECT_EQ(isMultimediaName(PiBsString(u".AVI")), 0);
  EXPECT_EQ(isMultimediaName(PiBsString(u"CLIP.MPEG")), 0);
  EXPECT_EQ(isMultimediaName(PiBsString(u"")), 0);
  PiBsString path(u"/QSYS.LIB/A/b.txt");
  slashesToBackslashes(path);
  EXPECT_EQ(path.text, u"\\QSYS.LIB\\A\\b.txt");
}

}  // namespace
