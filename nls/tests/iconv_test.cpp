// Conversions on tables the builder made, checked against the C library's iconv: every byte of
// single-byte routes, random mixed strings on double-byte routes, and the boundaries of real
// tables (short targets, a trailing lead byte, padding).
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

#include "nltest.h"
#include "pinlconv.h"
#include "pinlcp.h"
#include "pinltbl.h"
#include "tqmnl.h"

using nltest::Bytes;

namespace {

std::string iconvName(int cp) {
  if (cp == 13488 || cp == 61952) return "UTF-16BE";
  char name[16];
  std::snprintf(name, sizeof name, "IBM%03d", cp);
  return name;
}

bool iconvHas(int cp) { return nltest::iconvConvert("UTF-16BE", iconvName(cp), {0x00, 0x41}).has_value(); }

struct Output {
  unsigned rc = 0;
  Bytes out;
  std::uint32_t errCount = 0, firstErr = 0, required = 0;
  bool guardIntact = true;
};

Output convert(int src, int tgt, const Bytes& in, std::size_t tgtLen, bool track = true) {
  Output o;
  Bytes buffer(tgtLen + 8, 0xAA);
  PiNlConverter c;
  o.rc = c.convert(src, tgt, in.data(), buffer.data(), static_cast<int>(in.size()), static_cast<int>(tgtLen),
                   track ? &o.errCount : nullptr, track ? &o.firstErr : nullptr, &o.required);
  for (std::size_t k = tgtLen; k < buffer.size(); ++k) o.guardIntact = o.guardIntact && buffer[k] == 0xAA;
  buffer.resize(tgtLen);
  o.out = buffer;
  return o;
}

class Iconv : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { nltest::programRoot(); }
};

TEST_F(Iconv, SingleByteRoutesOverAllBytes) {
  const std::pair<int, int> routes[] = {{37, 437},  {437, 37},   {37, 850},   {850, 37},
                                        {500, 437}, {37, 13488}, {437, 61952}};
  for (const auto& [src, tgt] : routes) {
    SCOPED_TRACE(std::to_string(src) + " -> " + std::to_string(tgt));
    const std::size_t width = PiNlSetOfCodePages::getCPType(tgt) == PiNlCodePage::UNICODE16 ? 2 : 1;
    Bytes all(256);
    for (int b = 0; b < 256; ++b) all[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b);
    const Output o = convert(src, tgt, all, 256 * width);
    ASSERT_NE(static_cast<unsigned>(NL_NO_TABLE), o.rc);
    const Bytes mark(o.out.begin(), o.out.begin() + static_cast<long>(width));  // what 0x00 gives
    std::uint32_t errors = 0, first = 0;
    for (int b = 0; b < 256; ++b) {
      const Bytes got(o.out.begin() + static_cast<long>(b * width), o.out.begin() + static_cast<long>((b + 1) * width));
      const auto expected = nltest::iconvConvert(iconvName(src), iconvName(tgt), {static_cast<unsigned char>(b)});
      if (expected && expected->size() == width) {
        EXPECT_EQ(nltest::hex(*expected), nltest::hex(got)) << "byte " << b;
      } else {
        EXPECT_EQ(nltest::hex(mark), nltest::hex(got)) << "byte " << b << " has no iconv mapping";
        if (errors++ == 0) first = static_cast<std::uint32_t>(b);
      }
    }
    EXPECT_EQ(errors, o.errCount);
    if (errors != 0) {
      EXPECT_EQ(first, o.firstErr);
      EXPECT_EQ(static_cast<unsigned>(NL_SUBSTITUTED), o.rc);
    } else {
      EXPECT_EQ(0u, o.rc);
    }
    EXPECT_EQ(256 * width, o.required);
  }
}

TEST_F(Iconv, UnicodeToSingleByteReadsTheReverseTable) {
  for (int cp : {37, 437}) {
    SCOPED_TRACE(cp);
    Bytes in, expected;
    for (int b = 1; b < 256; ++b) {
      auto u = nltest::iconvConvert(iconvName(cp), "UTF-16BE", {static_cast<unsigned char>(b)});
      if (!u || u->size() != 2) continue;
      in.insert(in.end(), u->begin(), u->end());
      expected.push_back(static_cast<unsigned char>(b));
    }
    in.insert(in.end(), {0x4E, 0x00});  // a CJK character neither page has
    expected.push_back(0x00);
    const Output o = convert(13488, cp, in, expected.size());
    EXPECT_EQ(static_cast<unsigned>(NL_SUBSTITUTED), o.rc);
    EXPECT_EQ(nltest::hex(expected), nltest::hex(o.out));
    EXPECT_EQ(1u, o.errCount);
    EXPECT_EQ(in.size() - 2, o.firstErr);
  }
}

// The characters a double-byte route converts: Unicode characters (no private use, no
// surrogates, no shift codes, not the substitution character) that both pages have, whose
// source bytes lie inside the code-page set's ranges and, between two mixed pages, keep their
// width.
struct Domain {
  std::vector<std::uint16_t> singles;
  std::vector<std::uint16_t> doubles;
};

bool inRanges(const unsigned char* ranges, unsigned char b) {
  for (unsigned k = 1; k + 1 < 1u + ranges[0]; k += 2) {
    if (b >= ranges[k] && b <= ranges[k + 1]) return true;
  }
  return false;
}

// Width of one character's bytes in a page (shift codes of host pages taken off), 0 if none.
std::size_t widthIn(int cp, const Bytes& b) {
  if (PiNlSetOfCodePages::getCPType(cp) == PiNlCodePage::UNICODE16) return b.size() == 2 ? 2 : 0;
  if (PiNlSetOfCodePages::getCPSubType(cp) == PiNlCodePage::SUBTYPE_HOST) {
    if (b.size() == 1 && b[0] != 0x0E && b[0] != 0x0F) return 1;
    if (b.size() == 4 && b[0] == 0x0E && b[3] == 0x0F) return 2;
    return 0;
  }
  return b.size() <= 2 ? b.size() : 0;
}

Domain domainOf(int src, int tgt) {
  Domain d;
  const PiNlDbcsCodePage* s = PiNlSetOfCodePages::find(src);
  const bool srcWide = PiNlSetOfCodePages::getCPType(src) == PiNlCodePage::UNICODE16;
  const bool tgtWide = PiNlSetOfCodePages::getCPType(tgt) == PiNlCodePage::UNICODE16;
  for (unsigned u = 0x20; u < 0x10000; ++u) {
    if ((u >= 0xD800 && u <= 0xF8FF) || u == 0xFFFD || u == 0xFEFF) continue;
    const Bytes ub{static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u & 0xFF)};
    const auto sb = nltest::iconvConvert("UTF-16BE", iconvName(src), ub);
    const auto tb = nltest::iconvConvert("UTF-16BE", iconvName(tgt), ub);
    if (!sb || !tb) continue;
    const std::size_t sw = widthIn(src, *sb);
    const std::size_t tw = widthIn(tgt, *tb);
    if (sw == 0 || tw == 0) continue;
    if (nltest::iconvConvert(iconvName(src), "UTF-16BE", *sb) != ub) continue;
    if (srcWide) {
      if (!inRanges(s->getLeadByteRanges(), ub[0])) continue;
    } else if (sw == 2) {
      const Bytes pair = sb->size() == 4 ? Bytes{(*sb)[1], (*sb)[2]} : *sb;
      if (!inRanges(s->getLeadByteRanges(), pair[0]) || !inRanges(s->getTrailByteRanges(), pair[1])) continue;
    } else if (PiNlSetOfCodePages::getCPSubType(src) == PiNlCodePage::SUBTYPE_PC &&
               inRanges(s->getLeadByteRanges(), (*sb)[0])) {
      continue;
    }
    if (!srcWide && !tgtWide && sw != tw) continue;
    const bool isDouble = srcWide ? tw == 2 : sw == 2;
    (isDouble ? d.doubles : d.singles).push_back(static_cast<std::uint16_t>(u));
  }
  return d;
}

// A random text of 1 to maxChars characters of the domain, two in three double-byte, as UTF-16BE;
// ends gets the character boundaries of the text in a mixed PC target when given.
Bytes randomText(std::mt19937& random, const Domain& d, int maxChars, std::vector<std::size_t>* ends = nullptr) {
  Bytes text;
  if (ends != nullptr) ends->assign(1, 0);
  const int chars = 1 + static_cast<int>(random() % static_cast<unsigned>(maxChars));
  for (int k = 0; k < chars; ++k) {
    const bool isDouble = random() % 3 != 0;
    const auto& pool = isDouble ? d.doubles : d.singles;
    const std::uint16_t u = pool[random() % pool.size()];
    text.push_back(static_cast<unsigned char>(u >> 8));
    text.push_back(static_cast<unsigned char>(u & 0xFF));
    if (ends != nullptr) ends->push_back(ends->back() + (isDouble ? 2 : 1));
  }
  return text;
}

TEST_F(Iconv, DoubleByteRoutesOnRandomMixedStrings) {
  const std::pair<int, int> routes[] = {{932, 13488}, {13488, 932}, {932, 930},   {930, 932},   {933, 13488},
                                        {13488, 933}, {935, 13488}, {13488, 935}, {937, 13488}, {13488, 937}};
  std::mt19937 random(4711);
  for (const auto& [src, tgt] : routes) {
    SCOPED_TRACE(std::to_string(src) + " -> " + std::to_string(tgt));
    if (!iconvHas(src) || !iconvHas(tgt)) continue;
    const Domain d = domainOf(src, tgt);
    ASSERT_FALSE(d.singles.empty());
    ASSERT_GT(d.doubles.size(), 1000u);
    int failures = 0;
    for (int n = 0; n < 2000 && failures < 3; ++n) {
      const Bytes text = randomText(random, d, 24);
      const Bytes source = *nltest::iconvConvert("UTF-16BE", iconvName(src), text);
      const Bytes expected = *nltest::iconvConvert("UTF-16BE", iconvName(tgt), text);
      const Output o = convert(src, tgt, source, expected.size());
      if (o.rc != 0 || o.out != expected || o.required != expected.size() || o.errCount != 0 || !o.guardIntact) {
        ++failures;
        ADD_FAILURE() << "source " << nltest::hex(source) << "\nexpected " << nltest::hex(expected) << "\ngot      "
                      << nltest::hex(o.out) << " rc " << o.rc << " required " << o.required << " errors " << o.errCount;
      }
    }
  }
}

TEST_F(Iconv, HostMixedCutInsideAPairOnRealTables) {
  // 930 -> 932 (E2A) and 930 -> 13488 (A2U): a run that ends with the first byte of a pair.
  const struct {
    Bytes in;
    std::uint32_t written932, written13488;
  } cases[] = {{{0x0E, 0x45}, 0, 0}, {{0xC1, 0x0E, 0x45}, 1, 2}, {{0x0E, 0x45, 0x41, 0x45}, 2, 2}};
  for (int tgt : {932, 13488}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(tgt) + ": " + nltest::hex(c.in));
      const Output o = convert(930, tgt, c.in, 8);
      EXPECT_EQ(static_cast<unsigned>(NL_SPLIT_CHARACTER), o.rc);
      EXPECT_EQ(c.in.size() - 1, o.firstErr);
      EXPECT_EQ(tgt == 932 ? c.written932 : c.written13488, o.required);
      for (std::size_t k = o.required; k < o.out.size(); ++k) EXPECT_EQ(0xAA, o.out[k]) << "byte " << k;
    }
  }

  // The target ends inside the second pair: the first pair is written, nothing after it.
  const Output o = convert(930, 932, {0x0E, 0x45, 0x41, 0x45, 0x41, 0x0F}, 3);
  EXPECT_EQ(static_cast<unsigned>(NL_BUFFER_TOO_SMALL), o.rc);
  EXPECT_EQ(2u, o.required);
  EXPECT_EQ(nltest::hex({0x88, 0xEA, 0xAA}), nltest::hex(o.out));
}

TEST_F(Iconv, HostToPcMixedIntoShortTargetsOnRandomStrings) {
  // Whatever the target length, E2A writes whole characters only, and required is what it wrote.
  const std::pair<int, int> routes[] = {{930, 932}, {933, 932}, {935, 932}, {937, 932}};
  std::mt19937 random(1913);
  int routesRun = 0;
  for (const auto& [src, tgt] : routes) {
    SCOPED_TRACE(std::to_string(src) + " -> " + std::to_string(tgt));
    if (!iconvHas(src) || !iconvHas(tgt)) continue;
    PiNlConverter probe;
    if (probe.preLoad(src, tgt) != 0) continue;  // no table for the pair
    ++routesRun;
    const Domain d = domainOf(src, tgt);
    ASSERT_FALSE(d.singles.empty());
    ASSERT_FALSE(d.doubles.empty());
    int failures = 0;
    for (int n = 0; n < 1500 && failures < 3; ++n) {
      std::vector<std::size_t> ends;  // character boundaries of the expected target
      const Bytes text = randomText(random, d, 16, &ends);
      const Bytes source = *nltest::iconvConvert("UTF-16BE", iconvName(src), text);
      const Bytes expected = *nltest::iconvConvert("UTF-16BE", iconvName(tgt), text);
      ASSERT_EQ(ends.back(), expected.size());
      const std::size_t tgtLen = random() % expected.size();
      std::size_t whole = 0;
      for (std::size_t e : ends) {
        if (e <= tgtLen) whole = e;
      }
      const bool track = random() % 2 == 0;
      const Output o = convert(src, tgt, source, tgtLen, track);
      Bytes want(expected.begin(), expected.begin() + static_cast<long>(whole));
      want.resize(tgtLen, 0xAA);
      if (o.rc != static_cast<unsigned>(NL_BUFFER_TOO_SMALL) || o.out != want || o.required != whole ||
          !o.guardIntact) {
        ++failures;
        ADD_FAILURE() << "source " << nltest::hex(source) << " into " << tgtLen << (track ? " tracking" : "")
                      << "\nexpected " << nltest::hex(want) << " required " << whole << "\ngot      "
                      << nltest::hex(o.out) << " rc " << o.rc << " required " << o.required;
      }
    }
  }
  EXPECT_GT(routesRun, 0);
}

TEST_F(Iconv, PureDoubleBytePairsWithoutShiftCodes) {
  // Only double-byte characters: the host form is iconv's without its shift-out and shift-in.
  const Bytes pc = nltest::bytes("\x82\xA0\x82\xA2\x88\x9F\x81\x40");
  const Bytes host = *nltest::iconvConvert("IBM932", "IBM930", pc);
  ASSERT_EQ(pc.size() + 2, host.size());
  const Bytes pairs(host.begin() + 1, host.end() - 1);
  for (const auto& [src, tgt, in, expected] : {std::tuple{932, 930, pc, pairs}, std::tuple{930, 932, pairs, pc}}) {
    PiNlConverter c;
    c.setSISO(0);
    Bytes out(in.size());
    std::uint32_t e = 0, f = 0, r = 0;
    EXPECT_EQ(0u, c.convert(src, tgt, in.data(), out.data(), static_cast<int>(in.size()), static_cast<int>(out.size()),
                            &e, &f, &r));
    EXPECT_EQ(nltest::hex(expected), nltest::hex(out));
    EXPECT_EQ(in.size(), r);
  }
}

TEST_F(Iconv, ShortTargetsOnRealTables) {
  // 932 -> 930 mixes single bytes, shift codes and pairs; 932 -> 13488 has no shift codes.
  const Bytes text = nltest::bytes(
      "A\x82\xA0\x82\xA2"
      "B\x82\xA4");
  for (int tgt : {930, 13488}) {
    const Output full = convert(932, tgt, text, 64);
    ASSERT_EQ(0u, full.rc);
    const Bytes expected(full.out.begin(), full.out.begin() + full.required);
    for (std::size_t shortBy : {1, 2, 3, 5}) {
      for (bool track : {true, false}) {
        SCOPED_TRACE(std::to_string(tgt) + " short by " + std::to_string(shortBy) + (track ? " tracking" : ""));
        const std::size_t tgtLen = expected.size() - shortBy;
        const Output o = convert(932, tgt, text, tgtLen, track);
        EXPECT_EQ(static_cast<unsigned>(NL_BUFFER_TOO_SMALL), o.rc);
        if (track) {
          EXPECT_EQ(expected.size(), o.required);
        }
        EXPECT_TRUE(o.guardIntact);
        // What was written is the start of the full result; the rest is untouched.
        std::size_t p = 0;
        while (p < tgtLen && o.out[p] == expected[p]) ++p;
        for (std::size_t k = p; k < tgtLen; ++k) EXPECT_EQ(0xAA, o.out[k]) << "byte " << k;
      }
    }
  }
}

TEST_F(Iconv, TrailingLeadBytePaddingAndSubstitutionsOnRealTables) {
  Output o = convert(932, 13488, nltest::bytes("A\x82"), 8);
  EXPECT_EQ(static_cast<unsigned>(NL_SPLIT_CHARACTER), o.rc);
  EXPECT_EQ(1u, o.firstErr);
  EXPECT_EQ(2u, o.required);

  o = convert(932, 930, nltest::bytes("\x82\xA0\x82"), 8);
  EXPECT_EQ(static_cast<unsigned>(NL_SPLIT_CHARACTER), o.rc);
  EXPECT_EQ(nltest::hex(*nltest::iconvConvert("IBM932", "IBM930", nltest::bytes("\x82\xA0"))),
            nltest::hex(Bytes(o.out.begin(), o.out.begin() + o.required)));

  PiNlConverter c;
  c.setPad(1, "\x40");
  unsigned char out[6];
  std::uint32_t required = 0;
  EXPECT_EQ(0u,
            c.convert(437, 37, reinterpret_cast<const unsigned char*>("AB"), out, 2, 6, nullptr, nullptr, &required));
  EXPECT_EQ(nltest::hex({0xC1, 0xC2, 0x40, 0x40, 0x40, 0x40}), nltest::hex(Bytes(out, out + 6)));
  EXPECT_EQ(2u, required);

  // A character 930 lacks (a Hangul syllable) becomes the host substitution pair and counts.
  ASSERT_FALSE(nltest::iconvConvert("UTF-16BE", "IBM930", {0xAC, 0x00}));
  o = convert(13488, 930, {0x00, 0x41, 0xAC, 0x00}, 16);
  EXPECT_EQ(static_cast<unsigned>(NL_SUBSTITUTED), o.rc);
  EXPECT_EQ(1u, o.errCount);
  EXPECT_EQ(2u, o.firstErr);
  EXPECT_EQ(nltest::hex({0xC1, 0x0E, 0xFE, 0xFE, 0x0F}), nltest::hex(Bytes(o.out.begin(), o.out.begin() + o.required)));
}

TEST_F(Iconv, MixedToSingleByteIsUnsupportedAndSingleByteToMixedUsesItsSingleByteHalf) {
  Output o = convert(932, 437, nltest::bytes("A"), 4);
  EXPECT_EQ(static_cast<unsigned>(NL_NO_TABLE), o.rc);

  // 37 -> 930 converts with the table of 37 -> 290.
  PiNlConverter c;
  ASSERT_EQ(0, c.preLoad(37, 930));
  ASSERT_NE(nullptr, c.getConvTable());
  EXPECT_EQ(290, c.getConvTable()->getTargetCP());
  o = convert(37, 930, {0xC1, 0xF1}, 2);
  EXPECT_EQ(nltest::hex(*nltest::iconvConvert("IBM037", "IBM290", {0xC1, 0xF1})), nltest::hex(o.out));
}

TEST_F(Iconv, CodePageIconvLacksIsReportedAsMissingTable) {
  PiNlConverter c;
  EXPECT_EQ(NL_NO_TABLE, c.preLoad(37, 939));  // 939's single-byte half 1027 is not in iconv
  EXPECT_EQ(NL_NO_TABLE, c.preLoad(942, 13488));
  EXPECT_FALSE(std::filesystem::exists(nltest::tableDir() / nltest::tableName(942, 13488)));
}

TEST(Builder, ExitCodesAndTableLayout) {
  hvx::test::TempRoot root;
  const std::string builder = defaultTableBuilder();
  const struct {
    const char* args;
    unsigned exitCode;
  } cases[] = {
      {"37 850 ? ?", 1},    {"37 850 ? ?", 1},                       // made, then found
      {"932 13488 ? ?", 1}, {"13488 61952 ? ?", 1}, {"7 9 ? ?", 2},  // iconv has neither
      {"930 939 ? ?", 2},                                            // two host pages: no table layout
      {"850 850 ? ?", 2},   {"abc 850", 3},         {"0 850 ? ?", 3}, {"70000 850", 3}, {"", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    unsigned exitCode = 0;
    ASSERT_EQ(0, runTableBuilder(&exitCode, builder.c_str(), c.args));
    EXPECT_EQ(c.exitCode, exitCode);
  }
  PiNlConversionTable sb(37, 850);
  ASSERT_EQ(1u, sb.load());
  EXPECT_EQ(262, sb.getTableLength());

  PiNlConversionTable db(932, 13488);
  ASSERT_EQ(1u, db.load());
  const unsigned char* p = db.getTblPtr();
  EXPECT_EQ(1286 + 2 * 60 * 188, db.getTableLength());
  EXPECT_EQ(188, p[70] | p[71] << 8);
  EXPECT_EQ(0xFFFD, p[98] | p[99] << 8);
  EXPECT_EQ(0, p[768 + 0x81]);
  EXPECT_EQ(31, p[768 + 0xE0]);
  EXPECT_EQ(0xFF, p[768 + 0xA0]);
  EXPECT_TRUE(db.fits(PiNlConversionTable::LAYOUT_DOUBLE));

  PiNlConversionTable uu(13488, 61952);
  ASSERT_EQ(1u, uu.load());
  EXPECT_EQ(1286, uu.getTableLength());
  EXPECT_EQ(0xFE, uu.getTblPtr()[768 + 0x4E]);
  EXPECT_FALSE(std::filesystem::exists(nltest::tableDir() / nltest::tableName(7, 9)));
}

}  // namespace
