// The flat functions: argument checks, converter handles, the same-page path, the workstation
// code page and the operating system's multi-byte conversion.
#include <gtest/gtest.h>

#include <cstring>

#include "hvxroot.h"
#include "nltest.h"
#include "tqmnl.h"
#include "xelvlog_reader.h"

using nltest::Bytes;

namespace {

class Flat : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    nltest::programRoot();
    unsigned char sb[256];
    for (int b = 0; b < 256; ++b) sb[b] = static_cast<unsigned char>(b == 0x7F ? 0 : b ^ 0x20);
    sb[0] = 0;
    nltest::writeTable(6, 8, nltest::singleTable(sb));
  }
};

TEST_F(Flat, CreateConverterChecksItsArgumentsInOrder) {
  PiNlConverter* const untouched = reinterpret_cast<PiNlConverter*>(0x1234);
  const struct {
    const char* what;
    unsigned siso, padLength;
    const char* pad;
    bool handle;
    int rc;
  } cases[] = {
      {"siso 2", 2, 3, nullptr, false, NL_BAD_SISO},
      {"pad length 3", 1, 3, nullptr, false, NL_BAD_PAD_LENGTH},
      {"pad missing", 1, 1, nullptr, true, NL_NULL_POINTER},
      {"handle missing", 1, 0, nullptr, false, NL_NULL_POINTER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PiNlConverter* h = untouched;
    EXPECT_EQ(c.rc, tqmNL_CreateConverter(6, 8, c.handle ? &h : nullptr, c.siso, c.padLength, c.pad));
    EXPECT_EQ(untouched, h);
  }
}

TEST_F(Flat, HandlesAreCheckedBeforeUse) {
  PiNlConverter* h = nullptr;
  ASSERT_EQ(0, tqmNL_CreateConverter(6, 8, &h, 1, 0, nullptr));
  unsigned char in[3] = {'a', 'B', 0x7F};
  unsigned char out[3];
  std::uint32_t e = 0, f = 0, r = 0;
  EXPECT_EQ(NL_SUBSTITUTED, tqmNL_Convert(h, 3, 3, in, out, &e, &f, &r));
  EXPECT_EQ(0, std::memcmp(out, "Ab\0", 3));
  EXPECT_EQ(1u, e);
  EXPECT_EQ(2u, f);
  EXPECT_EQ(3u, r);
  EXPECT_EQ(NL_NULL_POINTER, tqmNL_Convert(h, 3, 3, nullptr, out, &e, &f, &r));
  EXPECT_EQ(NL_NULL_POINTER, tqmNL_Convert(h, 0x80000000u, 3, in, out, &e, &f, &r));

  PiNlConverter stranger;
  EXPECT_EQ(NL_INVALID_HANDLE, tqmNL_Convert(&stranger, 3, 3, in, out, &e, &f, &r));
  EXPECT_EQ(NL_INVALID_HANDLE, tqmNL_Convert(nullptr, 3, 3, in, out, &e, &f, &r));
  EXPECT_EQ(NL_INVALID_HANDLE, tqmNL_DeleteConverter(&stranger));
  EXPECT_EQ(0, tqmNL_DeleteConverter(h));
  EXPECT_EQ(NL_INVALID_HANDLE, tqmNL_Convert(h, 3, 3, in, out, &e, &f, &r));
  EXPECT_EQ(NL_INVALID_HANDLE, tqmNL_DeleteConverter(h));
}

TEST_F(Flat, FailedConversionThroughAHandleIsDisplayed) {
  PiNlConverter* h = nullptr;
  ASSERT_EQ(0, tqmNL_CreateConverter(6, 8, &h, 1, 0, nullptr));
  unsigned char in[1] = {0x7F};
  unsigned char out[1];
  EXPECT_EQ(NL_SUBSTITUTED, tqmNL_Convert(h, 1, 1, in, out, nullptr, nullptr, nullptr));
  EXPECT_TRUE(hvx::test::waitUntil(
      [] {
        for (const auto& m : xelvlog::readMessageLog()) {
          if (m.component == 130 && m.message == 501 && m.display && m.inserts == std::vector<std::string>{"6", "8"}) {
            return true;
          }
        }
        return false;
      },
      std::chrono::seconds(5)));
  EXPECT_EQ(0, tqmNL_DeleteConverter(h));
}

TEST_F(Flat, PairWithoutTableStillGivesAHandle) {
  PiNlConverter* h = nullptr;
  // No file for 7 -> 9 and no iconv code page to build one from.
  EXPECT_EQ(NL_NO_TABLE, tqmNL_CreateConverter(7, 9, &h, 1, 0, nullptr));
  ASSERT_NE(nullptr, h);
  unsigned char in[2] = {'a', 'b'};
  unsigned char out[2];
  EXPECT_EQ(NL_HANDLE_WITHOUT_TABLE, tqmNL_Convert(h, 2, 2, in, out, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, tqmNL_DeleteConverter(h));
  EXPECT_FALSE(std::filesystem::exists(nltest::tableDir() / nltest::tableName(7, 9)));
}

TEST_F(Flat, SameCodePageHandleCopies) {
  PiNlConverter* h = nullptr;
  ASSERT_EQ(0, tqmNL_CreateConverter(850, 850, &h, 1, 0, nullptr));
  const unsigned char in[5] = {'a', 'b', 'c', 'd', 'e'};
  unsigned char out[5] = {};
  std::uint32_t e = 9, f = 9, r = 0;
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(0, tqmNL_Convert(h, 5, 5, in, out, &e, &f, &r));
    EXPECT_EQ(0, std::memcmp(in, out, 5));
    EXPECT_EQ(5u, r);
    EXPECT_EQ(0u, e);
    EXPECT_EQ(0u, f);
  }
  unsigned char small[4] = {1, 1, 1, 1};
  e = f = 9;
  EXPECT_EQ(NL_BUFFER_TOO_SMALL, tqmNL_Convert(h, 5, 4, in, small, &e, nullptr, &r));
  EXPECT_EQ(0u, e);  // zeroed although counting is off
  EXPECT_EQ(5u, r);
  EXPECT_EQ(0, std::memcmp(small, "\1\1\1\1", 4));
  EXPECT_EQ(0, tqmNL_DeleteConverter(h));
}

TEST_F(Flat, ConvertCodePagesUsesATemporaryConverter) {
  unsigned char in[2] = {'a', 'B'};
  unsigned char out[2];
  std::uint32_t r = 0;
  EXPECT_EQ(0, tqmNL_ConvertCodePages(6, 8, 2, 2, in, out, nullptr, nullptr, &r));
  EXPECT_EQ(0, std::memcmp(out, "Ab", 2));
  EXPECT_EQ(NL_NULL_POINTER, tqmNL_ConvertCodePages(6, 8, 2, 2, in, nullptr, nullptr, nullptr, &r));
  EXPECT_EQ(NL_NULL_POINTER, tqmNL_ConvertCodePages(6, 8, -1, 2, in, out, nullptr, nullptr, &r));
}

TEST_F(Flat, CodePagesAndCcsids) {
  int x = 0;
  EXPECT_EQ(0, tqmNL_CodePageToCCSID(850, &x));
  EXPECT_EQ(850, x);
  EXPECT_EQ(0, tqmNL_CCSIDToCodePage(13488, &x));
  EXPECT_EQ(13488, x);
  EXPECT_EQ(NL_NULL_POINTER, tqmNL_CodePageToCCSID(850, nullptr));
  EXPECT_EQ(NL_NULL_POINTER, tqmNL_CCSIDToCodePage(850, nullptr));
  EXPECT_EQ(NL_NULL_POINTER, tqmNL_CodePageGet(nullptr));
  EXPECT_EQ(NL_NULL_POINTER, tqmNL_GetCodePage(nullptr));

  EXPECT_EQ(0, tqmNL_CodePageGet(&x));
  EXPECT_EQ(437, x);
  ASSERT_TRUE(hvx::setWorkstationSetting("oemcp", "850"));
  EXPECT_EQ(0, tqmNL_GetCodePage(&x));
  EXPECT_EQ(850, x);
  ASSERT_TRUE(hvx::setWorkstationSetting("oemcp", "437"));
}

TEST_F(Flat, MultiByteToUtf16) {
  char16_t wide[8] = {};
  int bytes = 0;
  EXPECT_EQ(0, PiNl_Convert_ASCII_To_UNI(850, "a\x81z", 3, wide, 8, &bytes));
  EXPECT_EQ(6, bytes);
  EXPECT_EQ(u'a', wide[0]);
  EXPECT_EQ(u'\u00FC', wide[1]);  // u umlaut
  EXPECT_EQ(0, PiNl_Convert_ASCII_To_UNI(932, "\x82\xA0", 2, wide, 8, &bytes));
  EXPECT_EQ(2, bytes);
  EXPECT_EQ(u'\u3042', wide[0]);

  EXPECT_EQ(NL_NULL_BUFFER, PiNl_Convert_ASCII_To_UNI(850, nullptr, 3, wide, 8, &bytes));
  EXPECT_EQ(NL_NULL_BUFFER, PiNl_Convert_ASCII_To_UNI(850, "abc", 3, nullptr, 8, &bytes));
  EXPECT_EQ(1113, PiNl_Convert_ASCII_To_UNI(932, "\x82\x20", 2, wide, 8, &bytes));  // invalid input
  EXPECT_EQ(122, PiNl_Convert_ASCII_To_UNI(850, "abc", 3, wide, 2, &bytes));
  EXPECT_EQ(87, PiNl_Convert_ASCII_To_UNI(4, "abc", 3, wide, 8, &bytes));
}

}  // namespace
