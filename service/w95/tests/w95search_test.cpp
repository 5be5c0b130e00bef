// Directory searches in both styles against the simulated host: the made-up dot entries, the
// attribute filter, continuation past one host reply, the DOS-search limit and the label.
#include "w95station.h"

#include "w95/findrecords.h"
#include "w95/w95search.h"
#include "w95/w95tables.h"
#include "w95/w95volume.h"

#include <connectionmanager.h>
#include <hvxwin32.h>
#include <hvxbyteorder.h>
#include <ifsreq.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;
namespace rq = hvx::vxd::ifsRequest;

constexpr std::size_t kMaxListing = 1000;

class W95Search : public w95test::W95Station {
 protected:
  void SetUp() override {
    W95Station::SetUp();
    ASSERT_EQ(attach(), 0);
    ASSERT_EQ(connect('X'), 0);
    entry_ = arena(w95::findData::Length);
  }
  // Find first of the pattern in the directory (elements), DOS style or Win32 style.
  std::uint16_t first(std::vector<std::u16string> path, bool dos, std::uint16_t attributes = 0x16) {
    newRequest('X');
    setParameter(0, dos ? 7 : 0);
    putLe32(record, rq::Path, parsedPath(path));
    putLe32(record, rq::Count, attributes);
    putLe32(record, rq::Data, entry_);
    std::uint16_t answer = dispatch(12);
    id_ = dos ? getLe16(at(entry_), w95::searchEntry::SearchId) : getLe32(record, rq::FileHandle);
    return answer;
  }
  std::uint16_t next(bool dos, std::uint32_t id) {
    newRequest('X');
    setParameter(0, dos ? 7 : 0);
    putLe32(record, rq::Data, entry_);
    if (dos) {
      putLe16(at(entry_), w95::searchEntry::SearchId, static_cast<std::uint16_t>(id));
    } else {
      putLe32(record, rq::FileHandle, id);
    }
    return dispatch(13);
  }
  std::string name(bool dos) {
    std::string text;
    if (dos) return reinterpret_cast<const char*>(at(entry_) + w95::searchEntry::Name);
    for (std::uint32_t i = 0; getLe16(at(entry_), w95::findData::Name + 2 * i) != 0; ++i) {
      text.push_back(static_cast<char>(getLe16(at(entry_), w95::findData::Name + 2 * i)));
    }
    return text;
  }
  // Every name of a listing, first to the end.
  std::vector<std::string> listAll(std::vector<std::u16string> path, bool dos, std::uint16_t attributes = 0x16) {
    std::vector<std::string> names;
    if (first(path, dos, attributes) != 0) return names;
    std::uint32_t id = id_;
    names.push_back(name(dos));
    // Bounded: a search that never ends fails the test instead of hanging it.
    while (names.size() < kMaxListing && next(dos, id) == 0) names.push_back(name(dos));
    EXPECT_LT(names.size(), kMaxListing) << "the listing did not end";
    return names;
  }
  void makeFiles(const char* dir, std::size_t n) {
    std::filesystem::create_directories(served() / "dir" / dir);
    for (std::size_t i = 0; i < n; ++i) std::ofstream(served() / "dir" / dir / ("F" + std::to_string(1000 + i)));
  }

  std::uint32_t entry_ = 0;
  std::uint32_t id_ = 0;
};

TEST_F(W95Search, WildcardListingsStartWithMadeUpDots) {
  makeFiles("dots", 2);
  for (bool dos : {false, true}) {
    for (const char16_t* pattern : {u"*.*", u"*", u"????????.???"}) {
      EXPECT_EQ(listAll({u"dots", pattern}, dos), (std::vector<std::string>{".", "..", "F1000", "F1001"})) << dos;
    }
    EXPECT_EQ(listAll({u"dots", u"F1001"}, dos), (std::vector<std::string>{"F1001"})) << "no dots for a name";
  }
}

TEST_F(W95Search, AttributesFilterTheEntries) {
  std::filesystem::create_directories(served() / "dir" / "attr" / "sub");
  std::ofstream(served() / "dir" / "attr" / "PLAIN");
  EXPECT_EQ(listAll({u"attr", u"*"}, false, 0x1010), (std::vector<std::string>{".", "..", "sub"}))
      << "must be a directory";
  EXPECT_EQ(listAll({u"attr", u"*"}, false, 0x00), (std::vector<std::string>{"PLAIN"})) << "directories not allowed";
}

TEST_F(W95Search, ListingsContinuePastOneHostReply) {
  makeFiles("many", 300);
  for (bool dos : {false, true}) {
    std::vector<std::string> names = listAll({u"many", u"*"}, dos);
    ASSERT_EQ(names.size(), 302u) << dos;
    for (std::size_t i = 0; i < 300; ++i)
      EXPECT_EQ(names[i + 2], "F" + std::to_string(1000 + i)) << "no gap, no repeat";
  }
}

TEST_F(W95Search, ASearchThatListsNothingLeavesNothingOpen) {
  makeFiles("none", 1);
  std::size_t handles = theConnectionManager.handleCount();
  EXPECT_EQ(first({u"none", u"X*"}, false), 2) << "the host's 'no entries'";
  EXPECT_EQ(first({u"none", u"X*"}, true), 2);
  EXPECT_EQ(theConnectionManager.handleCount(), handles);
  EXPECT_EQ(w95::searchCount(), 0u);
  EXPECT_EQ(w95::isDriveIdle("X"), 1) << "the drive is not busy";
  EXPECT_EQ(next(false, 0x4444), 18) << "an unknown id";
  newRequest('X');
  putLe32(record, rq::FileHandle, 0x4444);
  EXPECT_EQ(dispatch(11), 0) << "closing an unknown id";
}

TEST_F(W95Search, TheThirtyThirdDosSearchClosesTheOldest) {
  makeFiles("dos", 3);
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 33; ++i) {
    ASSERT_EQ(first({u"dos", u"F*"}, true), 0);
    ids.push_back(id_);
  }
  EXPECT_EQ(w95::searchCount(), 32u);
  EXPECT_EQ(next(true, ids[0]), 18) << "the oldest went";
  EXPECT_EQ(next(true, ids[1]), 0);
  EXPECT_EQ(next(true, ids[32]), 0);
  newRequest('X');
  putLe32(record, rq::FileHandle, ids[1]);
  EXPECT_EQ(dispatch(11), 0);
  EXPECT_EQ(w95::searchCount(), 31u);
  EXPECT_EQ(first({u"win", u"*"}, false), 3) << "a missing directory";
}

TEST_F(W95Search, TheLabelIsTheConnectName) {
  EXPECT_EQ(w95::volumeLabel(u"MXHOST"), u"MXHOST");
  EXPECT_EQ(w95::volumeLabel(u"HVXNET.MXHOST01"), u"MXHOST01") << "past the first dot when longer than 11";
  EXPECT_EQ(w95::volumeLabel(u"ABCDEFGHIJKLMNOP"), u"ABCDEFGHIJK");
  newRequest('X');
  putLe32(record, rq::Count, 8);
  putLe32(record, rq::Data, entry_);
  putLe32(record, rq::FileHandle, 99);
  ASSERT_EQ(dispatch(12), 0);
  EXPECT_EQ(name(false), "MXHOST");
  EXPECT_EQ(getLe32(at(entry_), w95::findData::Attributes), 8u);
  EXPECT_EQ(getLe32(record, rq::FileHandle), 0u) << "no search is kept";
  EXPECT_EQ(w95::searchCount(), 0u);
}

}  // namespace

namespace {

TEST(W95DiskSpace, OneUnitForBothCountsAndNoDivisionByZero) {
  struct Case {
    std::uint32_t unit, total, free;
    w95::DiskSpaceAnswer expected;
  } cases[] = {
      {512, 50, 10, {512, 50, 10}},     {4096, 100000, 50000, {0x8000, 12500, 6250}},
      {4096, 10, 5, {0x8000, 1, 0}},  // the unit the total needs serves the free count too
      {65536, 10, 5, {0x8000, 20, 10}}, {512, 0xFFFFFFFF, 0xFFFFFFFF, {0x8000, 0xFFFF, 0xFFFF}},
  };
  for (const Case& c : cases) {
    w95::DiskSpaceAnswer a{};
    ASSERT_EQ(w95::diskSpaceAnswer(c.unit, c.total, c.free, &a), 0) << c.unit;
    EXPECT_EQ(a.length, c.expected.length) << c.unit << " " << c.total;
    EXPECT_EQ(a.position, c.expected.position) << c.unit << " " << c.total;
    EXPECT_EQ(a.aux2, c.expected.aux2) << c.unit << " " << c.total;
  }
  w95::DiskSpaceAnswer a{};
  EXPECT_EQ(w95::diskSpaceAnswer(0, 10, 5, &a), 31);
}

}  // namespace

namespace {

class W95Volume : public w95test::W95Station {};

TEST_F(W95Volume, DiskSpaceAndLabelOfAConnectedDrive) {
  ASSERT_EQ(attach(), 0);
  ASSERT_EQ(connect('X'), 0);
  newRequest('X');
  setParameter(0, 4);
  EXPECT_EQ(dispatch(19), 0);
  EXPECT_NE(getLe32(record, rq::Count), 0u) << "a unit";
  EXPECT_EQ(getLe16(record, rq::Options), 1);
  std::uint32_t entry = arena(w95::searchEntry::Length);
  newRequest('X');
  setParameter(0, 7);
  putLe32(record, rq::Data, entry);
  EXPECT_EQ(dispatch(19), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(at(entry) + w95::searchEntry::Name)), "MXHOST");
  EXPECT_EQ(at(entry)[w95::searchEntry::Attributes], 8);
  newRequest('Q');
  setParameter(0, 4);
  EXPECT_EQ(dispatch(19), 31) << "a drive that is not attached";
  setParameter(0, 5);
  EXPECT_EQ(dispatch(19), 87);
}

}  // namespace

// Without the maker's library the host's names of list replies stay in the host's unit order
// until the search puts them into workstation order.
class W95SearchWithoutTables : public W95Search {
 protected:
  static void SetUpTestSuite() {
    hvx::win32::setLibraryMissing("hvxw32x.dll", true);
    W95Search::SetUpTestSuite();
  }
  static void TearDownTestSuite() { hvx::win32::clearMissingLibraries(); }
};

TEST_F(W95SearchWithoutTables, NamesOfListRepliesAreGivenInWorkstationOrder) {
  makeFiles("order", 2);
  EXPECT_EQ(listAll({u"order", u"*"}, false), (std::vector<std::string>{".", "..", "F1000", "F1001"}));
}
