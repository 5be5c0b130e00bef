// The hive file parser against damaged content that passes the checksum: every byte of a
// valid hive changed in turn (with the checksum made to match) must give a clean refusal
// or a consistent tree, never a read outside the file.
#include <gtest/gtest.h>

#include "hive.h"

namespace {

using hvx::win32::detail::crc32;
using hvx::win32::detail::parseHive;
using hvx::win32::detail::RegKey;
using hvx::win32::detail::serializeHive;

std::vector<BYTE> sampleHive() {
  RegKey root;
  RegKey* sw = root.addChild("Software");
  RegKey* sys = sw->addChild("HOST.EXAMPLE");
  sys->values.push_back({"Alias", REG_SZ, {'H', 'O', 'S', 'T'}});
  sys->values.push_back({"Userpw", REG_BINARY, {0x01, 0xFF}});
  sw->addChild("Other");
  return serializeHive(root);
}

void fixChecksum(std::vector<BYTE>& b) {
  std::uint32_t c = crc32(b.data() + 32, b.size() - 32);
  for (int i = 0; i < 4; ++i) b[16 + i] = static_cast<BYTE>(c >> (8 * i));
}

TEST(HiveFormat, RoundTripsAndRefusesEveryDamage) {
  const std::vector<BYTE> good = sampleHive();
  auto parsed = parseHive(good);
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(serializeHive(*parsed), good);
  ASSERT_NE(parsed->child("software"), nullptr);
  EXPECT_NE(parsed->child("SOFTWARE")->child("host.example"), nullptr);

  for (std::size_t i = 0; i < good.size(); ++i) {
    for (BYTE v : {BYTE{0x00}, BYTE{0x01}, BYTE{0x7F}, BYTE{0xFF}}) {
      if (good[i] == v) continue;
      std::vector<BYTE> bad = good;
      bad[i] = v;
      if (i < 16 || i >= 20) fixChecksum(bad);
      auto tree = parseHive(bad);
      if (tree) {
        EXPECT_EQ(serializeHive(*tree), bad) << "byte " << i;  // accepted only when consistent
      }
    }
  }
  for (std::size_t n = 0; n < good.size(); ++n) {
    std::vector<BYTE> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    if (n >= 32) fixChecksum(cut);
    EXPECT_EQ(parseHive(cut), nullptr) << n;
  }
}

}  // namespace
