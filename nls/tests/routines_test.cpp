// Byte-exact behaviour of the conversion routines on small hand-made tables: substitutions,
// shift-out/shift-in, split characters, targets that are too small, padding.
#include <gtest/gtest.h>

#include <cstring>

#include "nltest.h"
#include "pinlconv.h"
#include "pinltbl.h"
#include "tqmnl.h"

using nltest::Bytes;

namespace {

// Code pages of the hand-made tables: none of them is known to iconv, so only these files
// exist for them. 1, 2 single-byte; 942 PC mixed; 5026 host mixed; 61952 and 13488 Unicode.
constexpr int SB1 = 1;
constexpr int SB2 = 2;
constexpr int PC = 942;
constexpr int HOST = 5026;

struct Outcome {
  unsigned rc = 0;
  Bytes out;  // the whole target buffer
  std::uint32_t errCount = 0xDEAD;
  std::uint32_t firstErr = 0xDEAD;
  std::uint32_t required = 0xDEAD;
  bool guardIntact = true;
};

constexpr unsigned char FILL = 0xAA;

struct Options {
  bool track = true;
  unsigned siso = 1;
  unsigned padLength = 0;
  const char* pad = "";
};

Outcome convertWith(int src, int tgt, const Bytes& in, int tgtLen, Options opt = {}) {
  PiNlConverter c;
  c.setSISO(opt.siso);
  c.setPad(opt.padLength, opt.pad);
  Outcome r;
  Bytes buffer(static_cast<std::size_t>(tgtLen) + 8, FILL);
  r.rc = c.convert(src, tgt, in.data(), buffer.data(), static_cast<int>(in.size()), tgtLen,
                   opt.track ? &r.errCount : nullptr, opt.track ? &r.firstErr : nullptr, &r.required);
  for (std::size_t k = static_cast<std::size_t>(tgtLen); k < buffer.size(); ++k) {
    if (buffer[k] != FILL) r.guardIntact = false;
  }
  buffer.resize(static_cast<std::size_t>(tgtLen));
  r.out = buffer;
  return r;
}

// The first n bytes of a run's target.
Bytes head(const Outcome& r, std::size_t n) { return Bytes(r.out.begin(), r.out.begin() + static_cast<long>(n)); }

void writeTables() {
  // 1 -> 2: upper-case letters to lower case, 0x7F has no mapping (the entry of 0x00).
  unsigned char sb[256];
  for (int b = 0; b < 256; ++b) sb[b] = static_cast<unsigned char>(b);
  for (int b = 'A'; b <= 'Z'; ++b) sb[b] = static_cast<unsigned char>(b + 0x20);
  sb[0x7F] = 0x00;
  nltest::writeTable(SB1, SB2, nltest::singleTable(sb));

  // 1 -> 13488: 0x3000 + byte, 0x7F unmapped.
  std::uint16_t wide[256];
  for (int b = 0; b < 256; ++b) wide[b] = static_cast<std::uint16_t>(b == 0 || b == 0x7F ? 0 : 0x3000 + b);
  nltest::writeTable(SB1, 13488, nltest::singleTable16(wide));

  // PC -> host: pairs 81 40, 81 41, 82 40 (a substitution), 82 41; dbSub FEFD.
  nltest::DoubleTable a2e;
  a2e.columns = 2;
  a2e.dbSub = 0xFEFD;
  a2e.dbSub2 = 0xFCFC;
  a2e.lead[0x81] = 0;
  a2e.lead[0x82] = 1;
  a2e.trail[0x40] = 0;
  a2e.trail[0x41] = 1;
  a2e.matrix = {0x42C1, 0x42C2, 0xFEFD, 0x4444};
  for (int b = 0; b < 256; ++b) a2e.single[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b);
  a2e.single['A'] = 0xC1;
  a2e.single['B'] = 0xC2;
  a2e.single[0x7F] = 0x00;
  nltest::writeTable(PC, HOST, a2e.image());

  // host -> PC: pairs 42 C1, 42 C2, 44 C1 (a substitution), 44 C2; dbSub FCFD.
  nltest::DoubleTable e2a;
  e2a.columns = 2;
  e2a.dbSub = 0xFCFD;
  e2a.dbSub2 = 0xFCFC;
  e2a.lead[0x42] = 0;
  e2a.lead[0x44] = 1;
  e2a.trail[0xC1] = 0;
  e2a.trail[0xC2] = 1;
  e2a.matrix = {0x8140, 0x8141, 0xFCFD, 0x8241};
  for (int b = 0; b < 256; ++b) e2a.single[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b);
  e2a.single[0xC1] = 'A';
  e2a.single[0xC2] = 'B';
  e2a.single[0x3F] = 0x00;
  nltest::writeTable(HOST, PC, e2a.image());

  auto single16 = [](nltest::DoubleTable& t, auto value) {
    t.single.assign(512, 0);
    for (int b = 0; b < 256; ++b) {
      const std::uint16_t v = value(b);
      t.single[static_cast<std::size_t>(2 * b)] = static_cast<unsigned char>(v >> 8);
      t.single[static_cast<std::size_t>(2 * b + 1)] = static_cast<unsigned char>(v & 0xFF);
    }
  };

  // PC -> 61952.
  nltest::DoubleTable a2u = a2e;
  a2u.dbSub = a2u.dbSub2 = 0xFFFD;
  a2u.matrix = {0x3000, 0x3001, 0xFFFD, 0x4E00};
  single16(a2u, [](int b) { return static_cast<std::uint16_t>(b == 0x7F ? 0xFFFD : b); });
  nltest::writeTable(PC, 61952, a2u.image());

  // host -> 61952.
  nltest::DoubleTable h2u = e2a;
  h2u.dbSub = h2u.dbSub2 = 0xFFFD;
  h2u.matrix = {0x3042, 0x3044, 0xFFFD, 0x4E01};
  single16(h2u, [](int b) {
    if (b == 0xC1) return std::uint16_t{0x41};
    if (b == 0xC2) return std::uint16_t{0x42};
    return static_cast<std::uint16_t>(b == 0 ? 0 : 0x100 + b);
  });
  nltest::writeTable(HOST, 61952, h2u.image());

  // 61952 -> PC: rows for U+00xx and U+30xx, a column for every second byte.
  nltest::DoubleTable u2a;
  u2a.columns = 256;
  u2a.dbSub = u2a.dbSub2 = 0xFCFD;
  u2a.lead[0x00] = 0;
  u2a.lead[0x30] = 1;
  for (int b = 0; b < 256; ++b) u2a.trail[b] = static_cast<unsigned char>(b);
  u2a.matrix.assign(512, 0xFCFD);
  for (int k = 0; k < 0x80; ++k) u2a.matrix[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(k);
  u2a.matrix[256 + 0x00] = 0x8140;
  u2a.matrix[256 + 0x42] = 0x82A0;
  single16(u2a, [](int b) { return static_cast<std::uint16_t>(b == 0xA5 ? 0x2015 : (b < 0x80 ? b : 0)); });
  nltest::writeTable(61952, PC, u2a.image());

  // 61952 -> host.
  nltest::DoubleTable u2h = u2a;
  u2h.dbSub = u2h.dbSub2 = 0xFEFD;
  u2h.matrix.assign(512, 0xFEFD);
  for (int k = 0; k < 0x80; ++k) u2h.matrix[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(k);
  u2h.matrix[0x41] = 0x00C1;
  u2h.matrix[0x42] = 0x00C2;
  u2h.matrix[256 + 0x00] = 0x4040;
  u2h.matrix[256 + 0x42] = 0x42C1;
  nltest::writeTable(61952, HOST, u2h.image());

  // 13488 -> 61952: copy, except U+D8xx (no row) and U+30xx (row 0, U+3099 a substitution).
  nltest::DoubleTable u2u;
  u2u.columns = 256;
  u2u.dbSub = u2u.dbSub2 = 0xFFFD;
  for (int b = 0; b < 256; ++b) {
    u2u.lead[b] = 0xFE;
    u2u.trail[b] = static_cast<unsigned char>(b);
  }
  u2u.lead[0xD8] = 0xFF;
  u2u.lead[0x30] = 0;
  u2u.matrix.assign(256, 0);
  for (int k = 0; k < 256; ++k) u2u.matrix[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(0x3000 + k);
  u2u.matrix[0x99] = 0xFFFD;
  nltest::writeTable(13488, 61952, u2u.image());
}

class Routines : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    nltest::programRoot();
    writeTables();
  }
};

struct Case {
  const char* name;
  int src;
  int tgt;
  Bytes in;
  Bytes out;  // expected target bytes (the target buffer is exactly this long unless tgtLen is set)
  unsigned rc;
  std::uint32_t errCount;
  std::uint32_t firstErr;
  std::uint32_t required;
  int tgtLen = -1;
  unsigned siso = 1;
};

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  const int tgtLen = c.tgtLen >= 0 ? c.tgtLen : static_cast<int>(c.out.size());
  Options opt;
  opt.siso = c.siso;
  const Outcome r = convertWith(c.src, c.tgt, c.in, tgtLen, opt);
  EXPECT_EQ(c.rc, r.rc);
  EXPECT_EQ(nltest::hex(c.out), nltest::hex(head(r, c.out.size())));
  EXPECT_EQ(c.errCount, r.errCount);
  if (c.errCount != 0) {
    EXPECT_EQ(c.firstErr, r.firstErr);
  }
  EXPECT_EQ(c.required, r.required);
  EXPECT_TRUE(r.guardIntact);
}

TEST_F(Routines, SingleByteSubstitutionsCountWhereverTheMarkIsProducedForAByteOtherThanNul) {
  const Case cases[] = {
      {"letters then NUL", SB1, SB2, {'A', 'B', 0}, {'a', 'b', 0}, 0, 0, 0, 3},
      {"NUL in the middle passes", SB1, SB2, {'A', 0, 'B'}, {'a', 0, 'b'}, 0, 0, 0, 3},
      {"substitution in the last byte", SB1, SB2, {'A', 0x7F}, {'a', 0}, NL_SUBSTITUTED, 1, 1, 2},
      {"two substitutions", SB1, SB2, {0x7F, 'C', 0x7F}, {0, 'c', 0}, NL_SUBSTITUTED, 2, 0, 3},
      {"to 16-bit, last byte", SB1, 13488, {'A', 0x7F}, {0x30, 0x41, 0, 0}, NL_SUBSTITUTED, 1, 1, 4},
      {"to 16-bit, NUL", SB1, 13488, {0, 'A'}, {0, 0, 0x30, 0x41}, 0, 0, 0, 4},
      // 16-bit to single-byte reads the table of the reverse pair; a value without a byte
      // becomes 0x00 and counts also in the last position (index of its first byte).
      {"from 16-bit", 13488, SB1, {0x30, 0x41, 0x30, 0x42}, {'A', 'B'}, 0, 0, 0, 2},
      {"from 16-bit, unknown last", 13488, SB1, {0x30, 0x41, 0x12, 0x34}, {'A', 0}, NL_SUBSTITUTED, 1, 2, 2},
      // Half a 16-bit value at the end is a split character: nothing is written for it.
      {"from 16-bit, odd last byte", 13488, SB1, {0x30, 0x41, 0x30}, {'A', FILL}, NL_SPLIT_CHARACTER, 1, 2, 1},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(Routines, SingleByteTargetTooSmallWritesNothing) {
  for (int tgt : {SB2, 13488}) {
    const Outcome r = convertWith(SB1, tgt, {'A', 'B', 'C'}, tgt == SB2 ? 2 : 5);
    EXPECT_EQ(NL_BUFFER_TOO_SMALL, r.rc);
    EXPECT_EQ(tgt == SB2 ? 3u : 6u, r.required);
    for (unsigned char b : r.out) EXPECT_EQ(FILL, b);
    EXPECT_TRUE(r.guardIntact);
  }
}

TEST_F(Routines, SingleBytePadding) {
  Options one;
  one.padLength = 1;
  one.pad = "\x40";
  Outcome r = convertWith(SB1, SB2, {'A', 'B', 'C'}, 6, one);
  EXPECT_EQ(0u, r.rc);
  EXPECT_EQ(nltest::hex({'a', 'b', 'c', 0x40, 0x40, 0x40}), nltest::hex(r.out));
  EXPECT_EQ(3u, r.required);

  // 16-bit target: one pad pair fits into the three bytes left, the last byte stays.
  Options two;
  two.padLength = 2;
  two.pad = "\x30\x00";
  r = convertWith(SB1, 13488, {'A', 'B', 'C'}, 9, two);
  EXPECT_EQ(0u, r.rc);
  EXPECT_EQ(nltest::hex({0x30, 'A', 0x30, 'B', 0x30, 'C', 0x30, 0x00, FILL}), nltest::hex(r.out));
  EXPECT_EQ(6u, r.required);
}

TEST_F(Routines, ErrorCountingNeedsAllThreeOutputs) {
  PiNlConverter c;
  const Bytes in{0x7F, 'A'};
  unsigned char out[2];
  std::uint32_t errCount = 77;
  std::uint32_t required = 0;
  EXPECT_EQ(static_cast<unsigned>(NL_SUBSTITUTED),
            c.convert(SB1, SB2, in.data(), out, 2, 2, &errCount, nullptr, &required));
  EXPECT_EQ(77u, errCount);
  EXPECT_EQ(2u, required);
}

TEST_F(Routines, ReverseTableIsTheSingleByteToUnicodeTable) {
  PiNlConverter c;
  std::uintptr_t table = 0;
  ASSERT_EQ(0, c.preLoad(13488, SB1, table));
  ASSERT_NE(nullptr, c.getConvTable());
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c.getConvTable()), table);
  EXPECT_STREQ("000134b0.TBL", c.getConvTable()->getFileName());
  EXPECT_EQ(1u, c.getReverseCodePage());
}

TEST_F(Routines, PcToHostBracketsDoubleByteRuns) {
  const Case cases[] = {
      {"byte pair byte", PC, HOST, {'A', 0x81, 0x40, 'B'}, {0xC1, 0x0E, 0x42, 0xC1, 0x0F, 0xC2}, 0, 0, 0, 6},
      {"ends in a run", PC, HOST, {'A', 0x81, 0x40}, {0xC1, 0x0E, 0x42, 0xC1, 0x0F}, 0, 0, 0, 5},
      {"two pairs, one run", PC, HOST, {0x81, 0x40, 0x82, 0x41}, {0x0E, 0x42, 0xC1, 0x44, 0x44, 0x0F}, 0, 0, 0, 6},
      {"substitution entry", PC, HOST, {0x82, 0x40}, {0x0E, 0xFE, 0xFD, 0x0F}, NL_SUBSTITUTED, 1, 0, 4},
      // dbSub is a little-endian word written high byte first.
      {"invalid trail byte", PC, HOST, {'A', 0x81, 0x7F}, {0xC1, 0x0E, 0xFE, 0xFD, 0x0F}, NL_SUBSTITUTED, 1, 1, 5},
      {"single-byte substitution last", PC, HOST, {'A', 0x7F}, {0xC1, 0x00}, NL_SUBSTITUTED, 1, 1, 2},
      {"NUL passes", PC, HOST, {0, 'A'}, {0x00, 0xC1}, 0, 0, 0, 2},
      {"trailing lead byte", PC, HOST, {'A', 0x81}, {0xC1}, NL_SPLIT_CHARACTER, 1, 1, 1},
      // An open run is closed before the split-character exit.
      {"trailing lead byte in a run",
       PC,
       HOST,
       {0x81, 0x40, 0x81},
       {0x0E, 0x42, 0xC1, 0x0F},
       NL_SPLIT_CHARACTER,
       1,
       2,
       4},
      {"pure pairs", PC, HOST, {0x81, 0x40, 0x82, 0x41}, {0x42, 0xC1, 0x44, 0x44}, 0, 0, 0, 4, -1, 0},
      // Pure pairs count the substitutions they write, invalid pairs included.
      {"pure pairs, invalid pair",
       PC,
       HOST,
       {0x81, 0x7F, 0x82, 0x40},
       {0xFE, 0xFD, 0xFE, 0xFD},
       NL_SUBSTITUTED,
       2,
       0,
       4,
       -1,
       0},
      {"pure pairs, odd byte", PC, HOST, {0x81, 0x40, 0x81}, {0x42, 0xC1, FILL}, NL_SPLIT_CHARACTER, 1, 2, 2, 3, 0},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(Routines, PcToHostTargetTooSmall) {
  const Bytes in{'A', 0x81, 0x40, 'B'};  // needs 6 bytes
  // Error tracking on: nothing is written after the first overflow, counting goes on.
  Outcome r = convertWith(PC, HOST, in, 5);
  EXPECT_EQ(NL_BUFFER_TOO_SMALL, r.rc);
  EXPECT_EQ(6u, r.required);
  EXPECT_EQ(nltest::hex({0xC1, 0x0E, 0x42, 0xC1, 0x0F}), nltest::hex(r.out));
  EXPECT_EQ(1u, r.errCount);
  EXPECT_EQ(4u, r.firstErr);
  EXPECT_TRUE(r.guardIntact);

  r = convertWith(PC, HOST, in, 3);  // the pair does not fit; the shift-in after it would
  EXPECT_EQ(NL_BUFFER_TOO_SMALL, r.rc);
  EXPECT_EQ(6u, r.required);
  EXPECT_EQ(nltest::hex({0xC1, 0x0E, FILL}), nltest::hex(r.out));
  EXPECT_TRUE(r.guardIntact);

  Options off;
  off.track = false;
  r = convertWith(PC, HOST, in, 3, off);  // without tracking the routine stops at the pair
  EXPECT_EQ(NL_BUFFER_TOO_SMALL, r.rc);
  EXPECT_EQ(4u, r.required);
  EXPECT_EQ(nltest::hex({0xC1, 0x0E, FILL}), nltest::hex(r.out));
  EXPECT_TRUE(r.guardIntact);

  r = convertWith(PC, HOST, in, 3, Options{true, 0});  // pure pairs: the target must hold the source
  EXPECT_EQ(NL_BUFFER_TOO_SMALL, r.rc);
  EXPECT_EQ(4u, r.required);
}

TEST_F(Routines, PaddingIsNotCountedInRequired) {
  Options pad;
  pad.padLength = 1;
  pad.pad = "\x40";
  Outcome r = convertWith(PC, HOST, {'A'}, 4, pad);
  EXPECT_EQ(0u, r.rc);
  EXPECT_EQ(nltest::hex({0xC1, 0x40, 0x40, 0x40}), nltest::hex(r.out));
  EXPECT_EQ(1u, r.required);

  pad.padLength = 2;
  pad.pad = "\x40\x41";
  r = convertWith(PC, HOST, {0x81, 0x40}, 7, pad);  // 4 converted, one pair, one byte left
  EXPECT_EQ(nltest::hex({0x0E, 0x42, 0xC1, 0x0F, 0x40, 0x41, FILL}), nltest::hex(r.out));
  EXPECT_EQ(4u, r.required);
}

TEST_F(Routines, HostToPcFollowsShiftCodes) {
  const Case cases[] = {
      {"SO pair SI byte", HOST, PC, {0x0E, 0x42, 0xC1, 0x0F, 0xC2}, {0x81, 0x40, 'B'}, 0, 0, 0, 3},
      {"mixed",
       HOST,
       PC,
       {0xC1, 0x0E, 0x42, 0xC1, 0x42, 0xC2, 0x0F, 0xC1},
       {'A', 0x81, 0x40, 0x81, 0x41, 'A'},
       0,
       0,
       0,
       6},
      {"substitution entry", HOST, PC, {0x0E, 0x44, 0xC1, 0x0F}, {0xFC, 0xFD}, NL_SUBSTITUTED, 1, 1, 2},
      {"invalid lead byte", HOST, PC, {0x0E, 0x45, 0xC1, 0x0F}, {0xFC, 0xFD}, NL_SUBSTITUTED, 1, 1, 2},
      {"single-byte substitution last", HOST, PC, {0xC1, 0x3F}, {'A', 0x00}, NL_SUBSTITUTED, 1, 1, 2},
      {"pure pairs", HOST, PC, {0x42, 0xC1, 0x44, 0xC2}, {0x81, 0x40, 0x82, 0x41}, 0, 0, 0, 4, -1, 0},
      // A run that ends with the first byte of a pair: an error, nothing written for it.
      {"run cut after shift-out", HOST, PC, {0x0E, 0x45}, {FILL, FILL}, NL_SPLIT_CHARACTER, 1, 1, 0},
      {"byte, run cut after shift-out", HOST, PC, {0xC1, 0x0E, 0x42}, {'A', FILL}, NL_SPLIT_CHARACTER, 1, 2, 1},
      {"run cut after a pair", HOST, PC, {0x0E, 0x42, 0xC1, 0x42}, {0x81, 0x40, FILL}, NL_SPLIT_CHARACTER, 1, 3, 2},
      {"stray shift-out at the end", HOST, PC, {0xC1, 0x0E}, {'A'}, 0, 0, 0, 1},
      {"empty run after a full target", HOST, PC, {0xC1, 0x0E, 0x0F}, {'A'}, 0, 0, 0, 1},
      {"pure pairs, odd byte", HOST, PC, {0x42, 0xC1, 0x44}, {0x81, 0x40, FILL}, NL_SPLIT_CHARACTER, 1, 2, 2, 3, 0},
  };
  for (const Case& c : cases) check(c);

  // The target runs out: E2A ends there and reports the bytes written.
  Outcome r = convertWith(HOST, PC, {0x0E, 0x42, 0xC1, 0x0F, 0xC2}, 2);
  EXPECT_EQ(NL_BUFFER_TOO_SMALL, r.rc);
  EXPECT_EQ(2u, r.required);
  EXPECT_EQ(nltest::hex({0x81, 0x40}), nltest::hex(r.out));
  EXPECT_TRUE(r.guardIntact);

  // The target ends inside the second pair: the pair is not written, nor its first byte as a
  // single byte, with or without error tracking.
  for (bool track : {true, false}) {
    Options opt;
    opt.track = track;
    r = convertWith(HOST, PC, {0x0E, 0x42, 0xC1, 0x42, 0xC1, 0x0F}, 3, opt);
    EXPECT_EQ(NL_BUFFER_TOO_SMALL, r.rc);
    EXPECT_EQ(2u, r.required);
    EXPECT_EQ(nltest::hex({0x81, 0x40, FILL}), nltest::hex(r.out));
    EXPECT_TRUE(r.guardIntact);
  }
}

TEST_F(Routines, MixedToUnicode) {
  const Case cases[] = {
      {"PC byte and pair", PC, 61952, {'A', 0x81, 0x40}, {0x00, 0x41, 0x30, 0x00}, 0, 0, 0, 4},
      {"PC trailing lead byte", PC, 61952, {'A', 0x81}, {0x00, 0x41}, NL_SPLIT_CHARACTER, 1, 1, 2},
      {"PC substitution entry", PC, 61952, {0x82, 0x40}, {0xFF, 0xFD}, NL_SUBSTITUTED, 1, 0, 2},
      {"PC single-byte substitution last", PC, 61952, {'A', 0x7F}, {0x00, 0x41, 0xFF, 0xFD}, NL_SUBSTITUTED, 1, 1, 4},
      // A host source is read by its shift codes: the same bytes are single outside a run.
      {"host mixed",
       HOST,
       61952,
       {0xC1, 0x0E, 0x42, 0xC1, 0x0F, 0xC2},
       {0x00, 0x41, 0x30, 0x42, 0x00, 0x42},
       0,
       0,
       0,
       6},
      {"host bytes outside a run", HOST, 61952, {0x42, 0xC1}, {0x01, 0x42, 0x00, 0x41}, 0, 0, 0, 4},
      {"host split in a run", HOST, 61952, {0x0E, 0x42, 0xC1, 0x42}, {0x30, 0x42}, NL_SPLIT_CHARACTER, 1, 3, 2},
      {"host invalid pair", HOST, 61952, {0x0E, 0x45, 0xC1, 0x0F}, {0xFF, 0xFD}, NL_SUBSTITUTED, 1, 1, 2},
  };
  for (const Case& c : cases) check(c);

  const Outcome r = convertWith(PC, 61952, {'A', 'B', 0x81, 0x40}, 2);
  EXPECT_EQ(NL_BUFFER_TOO_SMALL, r.rc);
  EXPECT_EQ(6u, r.required);
  EXPECT_TRUE(r.guardIntact);
}

TEST_F(Routines, UnicodeToMixed) {
  const Case cases[] = {
      {"PC", 61952, PC, {0x00, 0x41, 0x30, 0x00, 0x00, 0x42}, {'A', 0x81, 0x40, 'B'}, 0, 0, 0, 4},
      {"entry with a zero first byte is one byte", 61952, PC, {0x00, 0x41}, {'A'}, 0, 0, 0, 1},
      {"no row: single-byte section searched", 61952, PC, {0x20, 0x15}, {0xA5}, 0, 0, 0, 1},
      {"no row, not found", 61952, PC, {0x20, 0x16}, {0xFC, 0xFD}, NL_SUBSTITUTED, 1, 0, 2},
      {"substitution entry", 61952, PC, {0x00, 0x41, 0x30, 0x01}, {'A', 0xFC, 0xFD}, NL_SUBSTITUTED, 1, 2, 3},
      {"odd last byte", 61952, PC, {0x00, 0x41, 0x30}, {'A', FILL}, NL_SPLIT_CHARACTER, 1, 2, 1},
      {"host, odd last byte closes the run",
       61952,
       HOST,
       {0x30, 0x42, 0x30},
       {0x0E, 0x42, 0xC1, 0x0F, FILL},
       NL_SPLIT_CHARACTER,
       1,
       2,
       4},
      // A host target gets its double-byte runs bracketed.
      {"host",
       61952,
       HOST,
       {0x00, 0x41, 0x30, 0x42, 0x30, 0x00, 0x00, 0x42},
       {0xC1, 0x0E, 0x42, 0xC1, 0x40, 0x40, 0x0F, 0xC2},
       0,
       0,
       0,
       8},
      {"host, ends in a run", 61952, HOST, {0x30, 0x42}, {0x0E, 0x42, 0xC1, 0x0F}, 0, 0, 0, 4},
      {"host, substitution in a run", 61952, HOST, {0x30, 0x01}, {0x0E, 0xFE, 0xFD, 0x0F}, NL_SUBSTITUTED, 1, 0, 4},
      {"host without shift codes", 61952, HOST, {0x30, 0x42, 0x00, 0x41}, {0x42, 0xC1, 0xC1}, 0, 0, 0, 3, -1, 0},
  };
  for (const Case& c : cases) check(c);

  Outcome r = convertWith(61952, HOST, {0x00, 0x41, 0x30, 0x42}, 3);
  EXPECT_EQ(NL_BUFFER_TOO_SMALL, r.rc);
  EXPECT_EQ(5u, r.required);
  EXPECT_EQ(nltest::hex({0xC1, 0x0E, FILL}), nltest::hex(r.out));
  EXPECT_TRUE(r.guardIntact);
}

TEST_F(Routines, UnicodeToUnicode) {
  const Case cases[] = {
      {"copied", 13488, 61952, {0x00, 0x41, 0x4E, 0x00}, {0x00, 0x41, 0x4E, 0x00}, 0, 0, 0, 4},
      {"row", 13488, 61952, {0x30, 0x41}, {0x30, 0x41}, 0, 0, 0, 2},
      {"no row", 13488, 61952, {0x00, 0x41, 0xD8, 0x00}, {0x00, 0x41, 0xFF, 0xFD}, NL_SUBSTITUTED, 1, 2, 4},
      {"substitution entry", 13488, 61952, {0x30, 0x99}, {0xFF, 0xFD}, NL_SUBSTITUTED, 1, 0, 2},
      {"odd last byte", 13488, 61952, {0x00, 0x41, 0x00}, {0x00, 0x41, FILL}, NL_SPLIT_CHARACTER, 1, 2, 2},
  };
  for (const Case& c : cases) check(c);

  const Outcome r = convertWith(13488, 61952, {0x00, 0x41, 0x00, 0x42}, 3);
  EXPECT_EQ(NL_BUFFER_TOO_SMALL, r.rc);
  EXPECT_EQ(4u, r.required);
  EXPECT_EQ(nltest::hex({0x00, 0x41, FILL}), nltest::hex(r.out));
  EXPECT_TRUE(r.guardIntact);
}

TEST_F(Routines, SameCodePageCopies) {
  const Bytes in{'a', 'b', 'c', 'd', 'e'};
  Outcome r = convertWith(850, 850, in, 5);
  EXPECT_EQ(0u, r.rc);
  EXPECT_EQ(nltest::hex(in), nltest::hex(r.out));
  EXPECT_EQ(5u, r.required);
  EXPECT_EQ(0u, r.errCount);

  r = convertWith(850, 850, in, 4);
  EXPECT_EQ(NL_BUFFER_TOO_SMALL, r.rc);
  EXPECT_EQ(5u, r.required);
  for (unsigned char b : r.out) EXPECT_EQ(FILL, b);
}

TEST_F(Routines, NegativeLengthsAreRefusedBeforeAnythingIsTouched) {
  PiNlConverter c;
  ASSERT_EQ(0, c.preLoad(SB1, SB2));
  const Bytes in{'A', 'B'};
  unsigned char out[4] = {FILL, FILL, FILL, FILL};
  std::uint32_t e = 5, f = 5, q = 5;
  EXPECT_EQ(static_cast<unsigned>(NL_NULL_POINTER), c.convert(in.data(), out, -1, 4, &e, &f, &q));
  EXPECT_EQ(static_cast<unsigned>(NL_NULL_POINTER), c.convert(in.data(), out, 2, -4, &e, &f, &q));
  EXPECT_EQ(5u, q);
  for (unsigned char b : out) EXPECT_EQ(FILL, b);
}

TEST_F(Routines, UnboundConverterAndUnsupportedPairs) {
  const unsigned char in[2] = {0x81, 0x40};
  unsigned char out[4];
  PiNlConverter unbound;
  EXPECT_EQ(static_cast<unsigned>(NL_CONVERTER_WITHOUT_TABLE),
            unbound.convert(in, out, 2, 4, nullptr, nullptr, nullptr));

  // Two PC mixed pages: the table binds, but no routine converts between equal subtypes.
  nltest::DoubleTable same;
  same.columns = 1;
  same.lead[0x81] = 0;
  same.trail[0x40] = 0;
  same.matrix = {0x8140};
  nltest::writeTable(PC, 301, same.image());
  PiNlConverter c;
  ASSERT_EQ(0, c.preLoad(PC, 301));
  EXPECT_EQ(static_cast<unsigned>(NL_NO_TABLE), c.convert(in, out, 2, 4, nullptr, nullptr, nullptr));
}

TEST_F(Routines, CodePagesOutsideTheTableNamesAreRefused) {
  PiNlConverter c;
  for (int cp : {-5, 65536, 0x12345}) {
    std::uintptr_t table = 1;
    EXPECT_EQ(NL_NO_TABLE, c.preLoad(cp, SB1, table)) << cp;
    EXPECT_EQ(0u, table);
  }
}

}  // namespace
