// CONVERT between ASCII and EBCDIC through ACSSVC, for the character sets A, AE and G.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "acssvc.h"

namespace {

struct Outcome {
  std::uint16_t primary;
  std::uint32_t secondary;
  std::vector<std::uint8_t> out;
};

Outcome convert(std::uint8_t direction, std::uint8_t set, const std::vector<std::uint8_t>& in) {
  std::vector<std::uint8_t> out(in.size(), 0xEE);
  CONVERT v;
  std::memset(&v, 0, sizeof v);
  v.opcode = SV_CONVERT;
  v.direction = direction;
  v.char_set = set;
  v.len = static_cast<std::uint16_t>(in.size());
  v.source = in.data();
  v.target = out.data();
  ACSSVC(&v);
  return {v.primary_rc, v.secondary_rc, out};
}

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Convert, AsciiToEbcdicByCharacterSet) {
  struct Case {
    std::uint8_t set;
    std::string text;
    std::vector<std::uint8_t> ebcdic;
  } cases[] = {
      {SV_A, "XFSMODE", {0xE7, 0xC6, 0xE2, 0xD4, 0xD6, 0xC4, 0xC5}},
      {SV_A, "NET1 $#@", {0xD5, 0xC5, 0xE3, 0xF1, 0x40, 0x5B, 0x7B, 0x7C}},
      {SV_AE, ".", {0x4B}},
      {SV_AE, "Alice9!", {0xC1, 0x93, 0x89, 0x83, 0x85, 0xF9, 0x5A}},
      {SV_AE, "[a-z]{~}", {0xBA, 0x81, 0x60, 0xA9, 0xBB, 0xC0, 0xA1, 0xD0}},
  };
  for (const Case& c : cases) {
    Outcome o = convert(SV_ASCII_TO_EBCDIC, c.set, bytes(c.text));
    EXPECT_EQ(o.primary, SV_OK) << c.text;
    EXPECT_EQ(o.out, c.ebcdic) << c.text;
    // and back again
    Outcome back = convert(SV_EBCDIC_TO_ASCII, c.set, c.ebcdic);
    EXPECT_EQ(back.primary, SV_OK) << c.text;
    EXPECT_EQ(back.out, bytes(c.text)) << c.text;
  }
}

TEST(Convert, CharacterOutsideTheSetStopsTheConversion) {
  struct Case {
    std::uint8_t direction, set;
    std::vector<std::uint8_t> in;
    std::size_t convertedBefore;
  } cases[] = {
      {SV_ASCII_TO_EBCDIC, SV_A, bytes("AB.C"), 2},  // '.' is not in set A
      {SV_ASCII_TO_EBCDIC, SV_A, bytes("ab"), 0},    // nor are lower-case letters
      {SV_ASCII_TO_EBCDIC, SV_AE, {'A', 0x0A}, 1},   // control characters are in no text set
      {SV_EBCDIC_TO_ASCII, SV_A, {0xC1, 0x4B}, 1},   // EBCDIC '.' in set A
      {SV_EBCDIC_TO_ASCII, SV_AE, {0xC1, 0x00, 0xC2}, 1},
  };
  for (const Case& c : cases) {
    Outcome o = convert(c.direction, c.set, c.in);
    EXPECT_EQ(o.primary, SV_PARAMETER_CHECK);
    EXPECT_EQ(o.secondary, SV_INVALID_CHARACTER_FOUND);
    for (std::size_t i = c.convertedBefore; i < o.out.size(); ++i) EXPECT_EQ(o.out[i], 0xEE) << i;
  }
}

TEST(Convert, EveryPrintableCharacterHasItsOwnCodeAndComesBack) {
  std::vector<std::uint8_t> all;
  for (int c = 0x20; c < 0x7F; ++c) all.push_back(static_cast<std::uint8_t>(c));
  Outcome e = convert(SV_ASCII_TO_EBCDIC, SV_AE, all);
  ASSERT_EQ(e.primary, SV_OK);
  std::vector<bool> seen(256);
  for (std::uint8_t b : e.out) {
    EXPECT_FALSE(seen[b]) << int(b);
    EXPECT_GE(b, 0x40);  // no printable character lands on an EBCDIC control code
    seen[b] = true;
  }
  Outcome back = convert(SV_EBCDIC_TO_ASCII, SV_AE, e.out);
  EXPECT_EQ(back.out, all);
}

TEST(Convert, InPlaceAndBadBlocks) {
  std::uint8_t buf[] = {'Q', '1', '2'};
  CONVERT v;
  std::memset(&v, 0, sizeof v);
  v.opcode = SV_CONVERT;
  v.char_set = SV_AE;
  v.len = 3;
  v.source = buf;
  v.target = buf;
  ACSSVC(&v);
  EXPECT_EQ(v.primary_rc, SV_OK);
  EXPECT_EQ(buf[0], 0xD8);
  EXPECT_EQ(buf[2], 0xF2);

  v.direction = 7;
  ACSSVC(&v);
  EXPECT_EQ(v.secondary_rc, SV_INVALID_DIRECTION);
  v.direction = SV_ASCII_TO_EBCDIC;
  v.char_set = 2;
  ACSSVC(&v);
  EXPECT_EQ(v.secondary_rc, SV_INVALID_CHARACTER_SET);
  v.char_set = SV_A;
  v.source = nullptr;
  ACSSVC(&v);
  EXPECT_EQ(v.secondary_rc, SV_NO_DATA_POINTER);
  v.opcode = 0x0099;
  ACSSVC(&v);
  EXPECT_EQ(v.primary_rc, SV_INVALID_VERB);
}

}  // namespace
