// Table files, the table cache and the table builder run: names, listing, loading once,
// corrupt files, images whose indexes leave the matrix, builder outcomes and its time-out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "hvxroot.h"
#include "nltest.h"
#include "pinlconv.h"
#include "pinltbl.h"
#include "tqmnl.h"
#include "xelvlog_reader.h"

using nltest::Bytes;

namespace {

Bytes sizedImage(std::uint32_t lengthField, std::size_t fileSize) {
  Bytes image(fileSize, 0);
  for (int k = 0; k < 4 && static_cast<std::size_t>(k) < fileSize; ++k) {
    image[static_cast<std::size_t>(k)] = static_cast<unsigned char>(lengthField >> (8 * k));
  }
  return image;
}

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A stand-in for the builder: logs its arguments, then exits with the code in builder.exit
// (creating the pair's file first when the code is 1).
std::string fakeBuilder(const std::filesystem::path& root, int exitCode, const char* extra = "") {
  const std::filesystem::path script = root / "builder.sh";
  std::ofstream out(script);
  out << "#!/bin/sh\n"
      << "echo \"$@\" >> '" << (root / "builder.log").string() << "'\n"
      << extra << "\n";
  if (exitCode == 1) {
    out << "printf '\\006\\001\\000\\000' > \"$HVX_ROOT/tables/$(printf '%04x%04x.TBL' $1 $2)\"\n"
        << "head -c 258 /dev/zero >> \"$HVX_ROOT/tables/$(printf '%04x%04x.TBL' $1 $2)\"\n";
  }
  out << "exit " << exitCode << "\n";
  out.close();
  ::chmod(script.c_str(), 0700);
  return script.string();
}

TEST(TableFile, NameIsFourLowerCaseHexDigitsPerCodePage) {
  const struct {
    int src, tgt;
    const char* name;
  } cases[] = {
      {37, 850, "00250352.TBL"}, {850, 37, "03520025.TBL"}, {13488, 930, "34b003a2.TBL"}, {65535, 1, "ffff0001.TBL"}};
  for (const auto& c : cases) {
    PiNlConversionTable t(c.src, c.tgt);
    EXPECT_STREQ(c.name, t.getFileName());
    EXPECT_EQ(nullptr, t.getTblPtr());
    EXPECT_EQ(0, t.getLoadCount());
  }
  PiNlConversionTable a(37, 850), b(37, 850), c(850, 37);
  EXPECT_NE(0u, a == b);
  EXPECT_EQ(0u, a == c);
}

TEST(TableFile, LengthFieldOutsideTheFileOrTheLayoutIsRefused) {
  nltest::programRoot();
  // Single-byte pairs 3 -> 4 (byte entries, 262 bytes) and 3 -> 13488 (16-bit, 518 bytes).
  const struct {
    const char* what;
    int tgt;
    std::uint32_t lengthField;
    std::size_t fileSize;
    bool loads;
  } cases[] = {
      {"exact", 4, 262, 262, true},
      {"trailing bytes are not read", 4, 262, 300, true},
      {"length beyond the file", 4, 262, 200, false},
      {"length beyond the file, huge", 4, 0xFFFFFFF0u, 262, false},
      {"below the smallest image", 4, 100, 262, false},
      {"file shorter than the length word", 4, 262, 3, false},
      {"16-bit entries need 518", 13488, 262, 262, false},
      {"16-bit entries", 13488, 518, 518, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    nltest::writeTable(3, c.tgt, sizedImage(c.lengthField, c.fileSize));
    PiNlConversionTable t(3, c.tgt);
    EXPECT_EQ(c.loads ? 1u : 0u, t.load());
    EXPECT_EQ(c.loads ? 1 : 0, t.getLoadCount());
    EXPECT_EQ(c.loads, t.getTblPtr() != nullptr);
    if (c.loads) {
      EXPECT_EQ(static_cast<int>(c.lengthField), t.getTableLength());
    }
  }
}

TEST(TableFile, MissingFileDoesNotLoad) {
  nltest::programRoot();
  PiNlConversionTable t(3, 5);
  EXPECT_EQ(0u, t.exist());
  EXPECT_EQ(0u, t.load());
  EXPECT_EQ(0, t.getLoadCount());
}

TEST(TableFile, IndexesOutsideTheMatrixMakeTheImageUnusable) {
  nltest::programRoot();
  nltest::DoubleTable good;
  good.columns = 2;
  good.lead[0x81] = 0;
  good.lead[0x82] = 1;
  good.trail[0x40] = 0;
  good.trail[0x41] = 1;
  good.matrix = {1, 2, 3, 4};

  struct Case {
    const char* what;
    int src, tgt;
    nltest::DoubleTable table;
    PiNlConversionTable::Layout layout;
    bool fits;
  };
  std::vector<Case> cases;
  cases.push_back({"fits", 301, 300, good, PiNlConversionTable::LAYOUT_DOUBLE, true});
  Case rowOut{"row beyond the matrix", 926, 300, good, PiNlConversionTable::LAYOUT_DOUBLE, false};
  rowOut.table.lead[0x83] = 2;
  cases.push_back(rowOut);
  Case columnOut{"column beyond the row", 934, 300, good, PiNlConversionTable::LAYOUT_DOUBLE, false};
  columnOut.table.trail[0x42] = 2;
  cases.push_back(columnOut);
  Case noColumns{"no columns", 944, 300, good, PiNlConversionTable::LAYOUT_DOUBLE, false};
  noColumns.table.columns = 0;
  cases.push_back(noColumns);
  // From 16-bit text every trail value is a column, 0xFF included.
  Case wide{"16-bit source needs 256 columns", 61952, 300, good, PiNlConversionTable::LAYOUT_DOUBLE_FROM_16, false};
  cases.push_back(wide);
  Case copy{"copy rows need no matrix",           13488, 61952, nltest::DoubleTable{},
            PiNlConversionTable::LAYOUT_16_TO_16, true};
  copy.table.columns = 256;
  for (int b = 0; b < 256; ++b) {
    copy.table.lead[b] = 0xFE;
    copy.table.trail[b] = static_cast<unsigned char>(b);
  }
  cases.push_back(copy);
  Case copyAsRows = copy;
  copyAsRows.what = "0xFE is a row outside 16-bit to 16-bit";
  copyAsRows.src = 937;
  copyAsRows.tgt = 13488;
  copyAsRows.layout = PiNlConversionTable::LAYOUT_DOUBLE;
  copyAsRows.fits = false;
  cases.push_back(copyAsRows);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nltest::writeTable(c.src, c.tgt, c.table.image());
    PiNlConversionTable t(c.src, c.tgt);
    ASSERT_EQ(1u, t.load());
    EXPECT_EQ(c.fits, t.fits(c.layout));
  }

  // A converter refuses to bind to such an image and logs message 500 with the pair.
  PiNlConverter converter;
  std::uintptr_t table = 0;
  EXPECT_EQ(NL_NO_TABLE, converter.preLoad(926, 300, table));
  EXPECT_TRUE(hvx::test::waitUntil(
      [] {
        for (const auto& m : xelvlog::readMessageLog()) {
          if (m.component == 130 && m.unit == "pinlconv" && m.message == 500 &&
              m.inserts == std::vector<std::string>{"926", "300"}) {
            return true;
          }
        }
        return false;
      },
      std::chrono::seconds(5)));
  unsigned char in[2] = {0x83, 0x40};
  unsigned char out[8];
  EXPECT_NE(0u, converter.convert(in, out, 2, 8, nullptr, nullptr, nullptr));
}

class Cache : public ::testing::Test {
 protected:
  hvx::test::TempRoot root;
  std::filesystem::path tables = hvx::workstationDir("tables");
  std::filesystem::path builderLog = root.path() / "builder.log";

  std::vector<std::string> builderRuns() {
    std::vector<std::string> lines;
    std::istringstream in(readFile(builderLog));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(Cache, ListsTheTableFilesInSearchOrder) {
  nltest::writeTable(37, 850, sizedImage(262, 262));
  nltest::writeTable(850, 37, sizedImage(262, 262));
  std::ofstream(tables / "zz000000.TBL") << "x";               // not hexadecimal
  std::ofstream(tables / "00250352.TXT") << "x";               // another pattern
  std::filesystem::create_directory(tables / "00250437.TBL");  // a folder

  std::vector<std::pair<int, int>> expected;
  PiNlFileFinder finder(tables.c_str(), "????????.TBL", PiNlFileFinder::FILES_ONLY);
  char name[64];
  for (int rc = finder.findFirst(name, sizeof name); rc == 0; rc = finder.findNext(name, sizeof name)) {
    std::string n(name);
    if (n == "00250352.TBL") expected.emplace_back(37, 850);
    if (n == "03520025.TBL") expected.emplace_back(850, 37);
  }
  PiNlTableCache cache(fakeBuilder(root.path(), 2));
  EXPECT_EQ(expected, cache.pairs());
  EXPECT_EQ(2u, cache.pairs().size());
}

TEST_F(Cache, FinderGivesTheSystemsCodesAndKeepsToItsMode) {
  char name[64] = "x";
  PiNlFileFinder missing((tables / "nowhere").c_str(), "*.TBL");
  EXPECT_EQ(3, missing.findFirst(name, sizeof name));
  EXPECT_STREQ("", name);
  PiNlFileFinder none(tables.c_str(), "*.NONE");
  EXPECT_EQ(2, none.findFirst(name, sizeof name));

  nltest::writeTable(37, 850, sizedImage(262, 262));
  std::filesystem::create_directory(tables / "00250437.TBL");
  for (const auto& [mode, only] : {std::pair{PiNlFileFinder::FILES_ONLY, "00250352.TBL"},
                                   std::pair{PiNlFileFinder::DIRECTORIES_ONLY, "00250437.TBL"}}) {
    // A directory part that ends in a separator is used as it is.
    PiNlFileFinder finder((tables.string() + "/").c_str(), "????????.tbl", mode);
    ASSERT_EQ(0, finder.findFirst(name, sizeof name));
    EXPECT_STREQ(only, name);
    EXPECT_EQ(18, finder.findNext(name, sizeof name));
    EXPECT_STREQ("", name);
  }
  // A name longer than the buffer is cut to it.
  PiNlFileFinder finder(tables.c_str(), "0025*.TBL");
  char shortName[5];
  ASSERT_EQ(0, finder.findFirst(shortName, sizeof shortName));
  EXPECT_STREQ("0025", shortName);
}

TEST_F(Cache, ReadsAFileOnce) {
  nltest::writeTable(37, 850, sizedImage(262, 262));
  PiNlTableCache cache(fakeBuilder(root.path(), 2));
  PiNlConversionTable* t = cache.findOrBuild(37, 850);
  ASSERT_NE(nullptr, t);
  ASSERT_NE(nullptr, t->getTblPtr());
  std::filesystem::remove(tables / "00250352.TBL");
  EXPECT_EQ(t, cache.findOrBuild(37, 850));
  EXPECT_EQ(2, t->getLoadCount());
  EXPECT_NE(nullptr, t->getTblPtr());
  EXPECT_TRUE(builderRuns().empty());
}

TEST_F(Cache, MissingPairRunsTheBuilderEachTimeUntilItSucceeds) {
  for (int exitCode : {0, 2}) {
    SCOPED_TRACE(exitCode);
    std::filesystem::remove(builderLog);
    PiNlTableCache cache(fakeBuilder(root.path(), exitCode));
    EXPECT_EQ(nullptr, cache.findOrBuild(37, 850));
    EXPECT_EQ(nullptr, cache.findOrBuild(37, 850));
    EXPECT_EQ((std::vector<std::string>{"37 850 ? ?", "37 850 ? ?"}), builderRuns());
    EXPECT_TRUE(cache.pairs().empty());
  }

  std::filesystem::remove(builderLog);
  PiNlTableCache cache(fakeBuilder(root.path(), 1));
  PiNlConversionTable* t = cache.findOrBuild(37, 850);
  ASSERT_NE(nullptr, t);
  EXPECT_NE(nullptr, t->getTblPtr());
  EXPECT_EQ(t, cache.findOrBuild(37, 850));
  EXPECT_EQ(1u, builderRuns().size());
}

TEST_F(Cache, BuilderThatDoesNotEndIsEndedAfterTheTimeOut) {
  const std::string builder = fakeBuilder(root.path(), 1, "exec sleep 30");
  const auto start = std::chrono::steady_clock::now();
  unsigned exitCode = 77;
  EXPECT_NE(0, runTableBuilder(&exitCode, builder.c_str(), "37 850 ? ?", 300));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_FALSE(std::filesystem::exists(tables / "00250352.TBL"));
}

TEST_F(Cache, BuilderThatCannotBeStarted) {
  unsigned exitCode = 77;
  EXPECT_NE(0, runTableBuilder(&exitCode, (root.path() / "no-such-builder").c_str(), "37 850 ? ?"));
  PiNlTableCache cache((root.path() / "no-such-builder").string());
  EXPECT_EQ(nullptr, cache.findOrBuild(37, 850));
}

TEST(TablePath, PathsOf80CharactersOrMoreCountAsMissing) {
  // The root is long enough that "<root>/tables/00250352.TBL" reaches 80 characters.
  std::filesystem::path base = std::filesystem::temp_directory_path() / "hvx-long-root";
  std::string longRoot = (base / std::string(80, 'r')).string();
  longRoot.resize(80 - std::string("/tables/00250352.TBL").size());
  std::filesystem::create_directories(longRoot);
  const char* previous = std::getenv("HVX_ROOT");
  const std::string saved = previous != nullptr ? previous : "";
  ::setenv("HVX_ROOT", longRoot.c_str(), 1);
  nltest::writeTable(37, 850, sizedImage(262, 262));
  PiNlConversionTable t(37, 850);
  EXPECT_EQ(0u, t.exist());
  EXPECT_EQ(0u, t.load());
  EXPECT_TRUE(PiNlConversionTable::fullPath("00250352.TBL").empty());
  EXPECT_TRUE(PiNlTableCache(fakeBuilder(longRoot, 2)).pairs().empty());
  ::setenv("HVX_ROOT", saved.c_str(), 1);
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
}

}  // namespace
