// The password scrambler, the coexistence test and the text-to-number conversion.
#include <cstring>
#include <fstream>
#include <iterator>

#include "hvxroot.h"

#include "envtest.h"

namespace {

std::string clearOf(const PiSySecureString& s) {
  char buffer[128];
  const std::size_t n = s.getSecureString(buffer, sizeof(buffer));
  std::string clear(buffer, n < sizeof(buffer) ? n : 0);
  PiSySecureString::wipe(buffer, sizeof(buffer));
  return clear;
}

}  // namespace

TEST(EnvSecureString, RoundTripKeepsEveryByteAndTheLength) {
  const std::string texts[] = {
      "",
      "a",
      "PASSWORD",
      "exactly10!",
      "longer than the ten key bytes",
      std::string("\x80\xFF\x00\x7F high", 9),
      std::string(40, '\0'),
  };
  for (const std::string& text : texts) {
    PiSySecureString s;
    s.setSecureString(text);
    EXPECT_EQ(s.isSet(), 1u);
    EXPECT_EQ(s.length(), text.size());
    EXPECT_EQ(s.getEncryptedString().size(), text.size());
    EXPECT_EQ(clearOf(s), text);
    if (text.size() >= 4) {
      EXPECT_NE(s.getEncryptedString(), text);
    }
    PiSySecureString copy(s);
    EXPECT_EQ(clearOf(copy), text);
  }
}

TEST(EnvSecureString, StoredFormIsFixed) {
  // What a remembered "Userpw" holds for this password; stored values depend on it.
  const unsigned char expected[] = {0x22, 0xE2, 0x46, 0xCC, 0xB9, 0xEF, 0x1F, 0xE0, 0x39, 0xD7, 0x12};
  PiSySecureString s;
  s.setSecureString("Secret-Pw12");
  EXPECT_EQ(s.getEncryptedString(), std::string(reinterpret_cast<const char*>(expected), sizeof(expected)));
}

TEST(EnvSecureString, KeyComesFromTheWorkstationSetting) {
  hvx::test::TempRoot root;
  PiAbProcess process(PiAbWorld{});
  ASSERT_EQ(process.open().code, 0);
  auto scrambledByChild = [&](const std::string& key) {
    if (!key.empty()) {
      EXPECT_TRUE(hvx::setWorkstationSetting("scramblekey", key));
    }
    const auto file = root.path() / "scrambled";
    _opeIdUnion child{};
    EXPECT_EQ(process.spawn(child, envtest::helperPath(), "scramble " + file.string() + " Secret-Pw12").code, 0);
    if (WaitForSingleObject(envtest::handleOf(child.word[1]), 15000) != WAIT_OBJECT_0) {
      process.kill(child);
      ADD_FAILURE() << "the scrambling child did not end in time";
      return std::string();
    }
    unsigned int code = 1;
    EXPECT_EQ(process.wait(child, &code).code, 0);
    EXPECT_EQ(code, 0u);
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  PiSySecureString here;
  here.setSecureString("Secret-Pw12");
  const std::string standard = here.getEncryptedString();
  EXPECT_EQ(scrambledByChild(""), standard);
  EXPECT_EQ(scrambledByChild("3907254816"), standard);  // the built-in value, set explicitly
  EXPECT_EQ(scrambledByChild("not-digits"), standard);  // not a key: the built-in one is used
  const std::string other = scrambledByChild("1111111111");
  EXPECT_EQ(other.size(), standard.size());
  EXPECT_NE(other.substr(0, 10), standard.substr(0, 10));
  EXPECT_EQ(other.substr(10), standard.substr(10));
  process.close();
}

TEST(EnvSecureString, BytesAfterTheKeyOnlyHaveOneBitInverted) {
  PiSySecureString a;
  PiSySecureString b;
  a.setSecureString("0123456789abcdef");
  b.setSecureString("0123456789abcdeX");
  const std::string sa = a.getEncryptedString();
  const std::string sb = b.getEncryptedString();
  EXPECT_EQ(sa.substr(0, 15), sb.substr(0, 15));
  EXPECT_NE(sa[15], sb[15]);
  EXPECT_EQ(static_cast<unsigned char>(sa[12]) ^ static_cast<unsigned char>('c'),
            static_cast<unsigned char>(sa[10]) ^ static_cast<unsigned char>('a'));
}

TEST(EnvSecureString, EmptyObjectsAndCallerBuffers) {
  PiSySecureString empty;
  EXPECT_EQ(empty.isSet(), 0u);
  EXPECT_EQ(empty.getEncryptedString(), "");
  EXPECT_EQ(clearOf(empty), "");
  PiSySecureString copy(empty);
  EXPECT_EQ(copy.isSet(), 0u);

  PiSySecureString s;
  s.setSecureString("abcdef");
  char small[6];
  std::memset(small, 'Z', sizeof(small));
  // Too small for the text and its NUL: zero-filled, and the size needed is told.
  EXPECT_EQ(s.getSecureString(small, sizeof(small)), 6u);
  for (char c : small) EXPECT_EQ(c, '\0');
  char fits[7];
  EXPECT_EQ(s.getSecureString(fits, sizeof(fits)), 6u);
  EXPECT_STREQ(fits, "abcdef");
  PiSySecureString::wipe(fits, sizeof(fits));
  for (char c : fits) EXPECT_EQ(c, '\0');

  std::string clear = "topsecret";
  PiSySecureString::wipe(clear);
  EXPECT_TRUE(clear.empty());

  copy = s;
  EXPECT_EQ(clearOf(copy), "abcdef");
  copy.setSecureString(nullptr, 5);
  EXPECT_EQ(copy.length(), 0u);
  EXPECT_EQ(copy.isSet(), 1u);
}

TEST(EnvCoexistence, AnswerIsTakenOncePerProcess) {
  hvx::test::TempRoot root;
  const unsigned char first = TS770RegistryKeyPresent();
  EXPECT_EQ(first, 0u);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                            "SOFTWARE\\Corvane\\Tessary\\CurrentVersion\\Internal_Components\\Network Drive", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(TS770RegistryKeyPresent(), first);

  // A process started now sees the key.
  PiAbWorld world;
  PiAbProcess process(world);
  ASSERT_EQ(process.open().code, 0);
  _opeIdUnion child{};
  ASSERT_EQ(process.spawn(child, envtest::helperPath(), "coexist").code, 0);
  ASSERT_EQ(WaitForSingleObject(envtest::handleOf(child.word[1]), 15000), WAIT_OBJECT_0);
  unsigned int code = 0;
  ASSERT_EQ(process.wait(child, &code).code, 0);
  EXPECT_EQ(code, 1u);
  process.close();
}

TEST(EnvTextToNumber, ConvertsLikeTheCLibraryOn32Bits) {
  struct Case {
    const char* text;
    int base;
    std::uint32_t expected;
  } cases[] = {
      {"1A", 16, 26},
      {"", 10, 0},
      {nullptr, 10, 0},
      {"0x1f", 0, 31},
      {"017", 0, 15},
      {"  42xyz", 10, 42},
      {"xyz", 10, 0},
      {"4294967295", 10, 0xFFFFFFFFu},
      {"4294967296", 10, 0xFFFFFFFFu},
      {"99999999999999999999999", 10, 0xFFFFFFFFu},
      {"-1", 10, 0xFFFFFFFFu},
      {"-2", 10, 0xFFFFFFFEu},
      {"+7", 10, 7},
      {"--7", 10, 0},
      {"z", 36, 35},
      {"12", 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PiBbatoul(c.text, c.base), c.expected) << (c.text ? c.text : "(null)") << " base " << c.base;
  }
}
