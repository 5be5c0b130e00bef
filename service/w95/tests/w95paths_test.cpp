// Parsed paths to host paths (with hostile lengths and elements), the split into drive,
// directory and name with the object-library rule, and connect paths.
#include <gtest/gtest.h>

#include "w95/w95paths.h"

#include <connectionmanager.h>
#include <hostsession.h>
#include <hvxbyteorder.h>

#include <string>
#include <vector>

namespace {

using hvx::byteorder::putLe16;

// A parsed path of the given elements, ended by its 0 word.
std::vector<std::uint8_t> parsed(const std::vector<std::u16string>& elements) {
  std::vector<std::uint8_t> p(4);
  for (const auto& e : elements) {
    std::size_t at = p.size();
    p.resize(at + 2 + 2 * e.size());
    putLe16(p.data(), at, static_cast<std::uint16_t>(2 + 2 * e.size()));
    for (std::size_t i = 0; i < e.size(); ++i) putLe16(p.data(), at + 2 + 2 * i, e[i]);
  }
  putLe16(p.data(), 0, static_cast<std::uint16_t>(p.size()));
  p.resize(p.size() + 2, 0);
  return p;
}

std::u16string hostPath(const std::vector<std::uint8_t>& p, const char* drive, std::uint16_t* count,
                        std::uint16_t* rc) {
  PiBsString out(u"untouched");
  *rc = w95::toHostPath(p.data(), drive, out, count);
  return out.text;
}

TEST(ToHostPath, ElementsBecomeComponents) {
  struct Case {
    std::vector<std::u16string> elements;
    const char* drive;
    std::u16string expected;
    std::uint16_t count;
  };
  const Case cases[] = {
      {{}, "F", u"F:/", 1},
      {{}, nullptr, u"/", 1},
      {{u"DIR", u"FILE.TXT"}, "F", u"F:/DIR/FILE.TXT", 2},
      {{u"SYSTEM", u"dir"}, nullptr, u"/SYSTEM/dir", 2},
      {{u"", u"MXHOST", u"dir"}, nullptr, u"//MXHOST/dir", 3},  // a name path: an empty first element
      {{u"*.*", u"A"}, "F", u"F:/A", 2},
      {{u"*.*"}, "F", u"F:/*.*", 1},
      {{u"X\\Y", u"A"}, "G", u"G:/A", 1},  // a leading element naming a root goes
  };
  for (const Case& c : cases) {
    std::uint16_t count = 99, rc = 99;
    EXPECT_EQ(hostPath(parsed(c.elements), c.drive, &count, &rc), c.expected);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(count, c.count);
  }
}

TEST(ToHostPath, HostilePathsAnswerThree) {
  auto withTotal = [](std::vector<std::uint8_t> p, std::uint16_t total) {
    putLe16(p.data(), 0, total);
    return p;
  };
  auto withWord = [](std::vector<std::uint8_t> p, std::size_t at, std::uint16_t v) {
    putLe16(p.data(), at, v);
    return p;
  };
  std::vector<std::uint8_t> good = parsed({u"AB", u"CD"});  // total 16
  const std::vector<std::vector<std::uint8_t>> bad = {
      withTotal(good, 2),                    // shorter than the header
      withTotal(good, 15),                   // odd
      withTotal(good, 14),                   // cuts the last element
      withWord(good, 4, 0x40),               // element beyond the total
      withWord(good, 4, 1),                  // element shorter than its length word
      withWord(good, 16, 7),                 // no terminator at the total
      parsed({u"X", u"A/B"}),                // a separator inside an element
      parsed({std::u16string(u"A\0B", 3)}),  // a NUL inside an element
  };
  for (std::size_t i = 0; i < bad.size(); ++i) {
    std::uint16_t count = 99, rc = 0;
    EXPECT_EQ(hostPath(bad[i], "F", &count, &rc), u"untouched") << i;
    EXPECT_EQ(rc, w95::kBadPath) << i;
    EXPECT_EQ(count, 0) << i;
  }
  std::uint16_t count = 0;
  PiBsString out;
  EXPECT_EQ(w95::toHostPath(nullptr, "F", out, &count), w95::kBadPath);
  EXPECT_EQ(w95::resolveParsedPath(0x10), nullptr) << "an address outside the arena";
}

class MappedSession : public HostSession {
 public:
  MappedSession(PiBsString name, std::u16string mapped) : HostSession(name, name, name), mapped_(std::move(mapped)) {}
  CLIENT_RETURN_CODE getMappedPath(char, PiBsString& out) override {
    out = PiBsString(mapped_);
    return 0;
  }

 private:
  std::u16string mapped_;
};

class SplitHostPath : public ::testing::Test {
 protected:
  SplitHostPath() {
    char f = 'F', m = 'M';
    manager.registerDrive(&f, &plain);
    manager.registerDrive(&m, &mapped);
  }
  ~SplitHostPath() override {
    char f = 'F', m = 'M';
    manager.unregisterDrive(&f);
    manager.unregisterDrive(&m);
  }
  std::uint16_t split(const char16_t* path, const char16_t* preserved = nullptr, std::uint16_t noMapped = 0) {
    return w95::splitHostPath(PiBsString(path), drive, directory, name, &manager, preserved, noMapped);
  }
  MappedSession plain{PiBsString(u"SYS"), u""};
  MappedSession mapped{PiBsString(u"SYS"), u"/home/user"};
  ConnectionManager manager;
  PiNlString drive;
  PiBsString directory{u"untouched"}, name;
};

TEST_F(SplitHostPath, ObjectLibraryRule) {
  struct Case {
    const char16_t* path;
    std::u16string directory, name;
  };
  const Case cases[] = {
      {u"F:/ZOBJ.LIB/MYLIB.LIB/SRC.FIL/MBR", u"/ZOBJ.LIB/MYLIB.LIB/SRC.FILE/", u"MBR"},
      {u"F:/ZOBJ.LIB/MYLIB.LIB/SRC.FIL", u"/ZOBJ.LIB/MYLIB.LIB/", u"SRC.FILE"},
      {u"F:/ZOBJ.LIB/MYLIB.LIB/SRC.FILE", u"/ZOBJ.LIB/MYLIB.LIB/", u"SRC.FILE"},
      {u"F:/ZOBJ.LIB/MYLIB.LIB/src.fil", u"/ZOBJ.LIB/MYLIB.LIB/", u"src.fil"},  // exact case only
      {u"F:/ZOBJ.LIB/MYLIB.DIR/SRC.FIL", u"/ZOBJ.LIB/MYLIB.DIR/", u"SRC.FIL"},
      {u"F:/ZOBJ.LIBX/MYLIB.LIB/SRC.FIL", u"/ZOBJ.LIBX/MYLIB.LIB/", u"SRC.FIL"},
      {u"F:/OTHER/MYLIB.LIB/SRC.FIL", u"/OTHER/MYLIB.LIB/", u"SRC.FIL"},
      {u"F:/", u"/", u"."},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(split(c.path), 0) << std::string(c.path, c.path + 2);
    EXPECT_EQ(drive.str(), "F:");
    EXPECT_EQ(directory.text, c.directory);
    EXPECT_EQ(name.text, c.name);
  }
}

TEST_F(SplitHostPath, MappedDriveNeverGetsTheRuleAndPreservedNamesMustMatchInLength) {
  ASSERT_EQ(split(u"M:/ZOBJ.LIB/MYLIB.LIB/SRC.FIL"), 0);
  EXPECT_EQ(directory.text, u"/home/user/ZOBJ.LIB/MYLIB.LIB/");
  EXPECT_EQ(name.text, u"SRC.FIL");
  ASSERT_EQ(split(u"M:/A/README.TXT", nullptr, 1), 0);
  EXPECT_EQ(directory.text, u"/A/") << "noMappedPath leaves the mapped path out";

  ASSERT_EQ(split(u"F:/A/README.TXT", u"ReadMe.txt"), 0);
  EXPECT_EQ(name.text, u"ReadMe.txt");
  ASSERT_EQ(split(u"F:/A/README.TXT", u"ReadMe.text"), 0);
  EXPECT_EQ(name.text, u"README.TXT");

  directory = PiBsString(u"untouched");
  EXPECT_EQ(split(u"Q:/A/B"), CLIENT_NOT_ATTACHED);
  EXPECT_EQ(directory.text, u"untouched");
}

TEST(SplitConnectPath, SystemAndHostPath) {
  PiBsString system, path;
  EXPECT_EQ(w95::splitConnectPath(PiBsString(u"\\\\MXHOST/dir\\sub"), system, path, 2), 0);
  EXPECT_EQ(system.text, u"MXHOST");
  EXPECT_EQ(path.text, u"/dir/sub");
  w95::splitConnectPath(PiBsString(u"\\\\MXHOST/dir\\sub"), system, path, 1);
  EXPECT_EQ(path.text, u"/");
  w95::splitConnectPath(PiBsString(u"\\\\MXHOST"), system, path, 2);
  EXPECT_TRUE(system.text.empty());
  EXPECT_TRUE(path.text.empty());
}

}  // namespace
