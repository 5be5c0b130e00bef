// The Windows 95 tables: parity of open-file ids, handles named by two ids, search ids with
// their skip, wrap and exhaustion, drive records and connect entries.
#include <gtest/gtest.h>

#include "nt/openfiles.h"
#include "w95/w95tables.h"

#include <coretables.h>
#include <hostsession.h>
#include <hvxbyteorder.h>
#include <openfilehandle.h>

#include <memory>

namespace {

using hvx::byteorder::getLe32;
using hvx::byteorder::putLe32;

auto* const kMarker = reinterpret_cast<OpenFileHandle*>(0x1000);  // never dereferenced

TEST(W95FileIds, ParityByKindAndIdsInUseSkipped) {
  setOpenFileIdCounter(10);
  std::uint32_t writer = w95::allocW95FileId(kMarker, w95::W95_FILE_ID_WRITER);
  std::uint32_t reader = w95::allocW95FileId(kMarker, w95::W95_FILE_ID_READER);
  std::uint32_t any = w95::allocW95FileId(kMarker, w95::W95_FILE_ID_ANY);
  EXPECT_EQ(writer, 11u);
  EXPECT_EQ(reader, 12u);
  EXPECT_EQ(any, 13u);
  setOpenFileIdCounter(10);
  EXPECT_EQ(w95::allocW95FileId(kMarker, w95::W95_FILE_ID_WRITER), 15u) << "11 and 13 are in use";
  EXPECT_EQ(w95::allocW95FileId(kMarker, w95::W95_FILE_ID_READER), 16u);
  setOpenFileIdCounter(0xFFFFFFFE);
  EXPECT_EQ(w95::allocW95FileId(kMarker, w95::W95_FILE_ID_READER), 2u) << "0xFFFFFFFF is odd, then 1, then 2";
  for (const auto& [id, file] : openFileTable.entries()) {
    (void)file;
    EXPECT_NE(id, 0u);
  }
  openFileTable.clear();
}

class TwoIdFile : public ::testing::Test {
 protected:
  TwoIdFile() {
    PiBsString path(u"/"), name(u"F.TXT");
    file = new OpenFileHandle('F', nullptr, path, name, nullptr, nullptr);
  }
  ~TwoIdFile() override { openFileTable.clear(); }
  OpenFileHandle* file;
};

TEST_F(TwoIdFile, HandleGoesWithItsLastIdOnceItsCountsAreZero) {
  file->openCount0 = 1;
  std::uint32_t first = w95::allocW95FileId(file, w95::W95_FILE_ID_READER);
  std::uint32_t second = w95::allocW95FileId(file, w95::W95_FILE_ID_WRITER);
  w95::releaseW95FileId(first);
  EXPECT_EQ(openFileOfId(first), nullptr);
  ASSERT_EQ(openFileOfId(second), file) << "a count left: the handle stays";
  file->openCount0 = 0;
  std::uint32_t third = w95::allocW95FileId(file, w95::W95_FILE_ID_ANY);
  w95::releaseW95FileId(second);
  ASSERT_EQ(openFileOfId(third), file) << "another id still names it";
  w95::releaseW95FileId(third);  // the last id: destroyed (the sanitizer build sees a leak or a double free)
  EXPECT_EQ(openFileOfId(third), nullptr);
  w95::releaseW95FileId(0x5555);  // unknown: nothing
}

TEST(W95SearchIds, SequenceSkipsSevenWrapsAndNeverDuplicates) {
  w95::setSearchIdCounter(0);
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 8; ++i) {
    auto state = std::make_unique<w95::W95SearchState>();
    std::uint32_t id = 0;
    ASSERT_EQ(w95::allocSearchId(state, &id), 0);
    EXPECT_EQ(state, nullptr) << "the table owns it";
    ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 8, 9}));
  w95::setSearchIdCounter(0xFFFE);
  auto state = std::make_unique<w95::W95SearchState>();
  std::uint32_t id = 0;
  ASSERT_EQ(w95::allocSearchId(state, &id), 0);
  EXPECT_EQ(id, 0xFFFFu);
  state = std::make_unique<w95::W95SearchState>();
  ASSERT_EQ(w95::allocSearchId(state, &id), 0);
  EXPECT_EQ(id, 10u) << "after 0xFFFF: 1 again, ids in use skipped";
  state = std::make_unique<w95::W95SearchState>();
  state->hostSearchId = 77;
  w95::releaseSearchId(4);
  w95::setSearchIdCounter(9);
  ASSERT_EQ(w95::allocSearchId(state, &id), 0);
  EXPECT_EQ(id, 11u);
  EXPECT_EQ(w95::searchOfId(11)->hostSearchId, 77u);
  EXPECT_EQ(w95::searchOfId(4), nullptr);
  w95::releaseSearchId(0x12345);  // unknown: nothing
  for (std::uint32_t i = 1; i <= 0xFFFF; ++i) w95::releaseSearchId(i);
  EXPECT_EQ(w95::searchCount(), 0u);
}

TEST(W95SearchIds, ExhaustedIdsAnswer113AndKeepTheState) {
  w95::setSearchIdCounter(0);
  for (std::uint32_t i = 1; i < 0xFFFF; ++i) {
    auto state = std::make_unique<w95::W95SearchState>();
    std::uint32_t id = 0;
    ASSERT_EQ(w95::allocSearchId(state, &id), 0);
  }
  ASSERT_EQ(w95::searchCount(), 0xFFFEu);
  auto state = std::make_unique<w95::W95SearchState>();
  std::uint32_t id = 99;
  EXPECT_EQ(w95::allocSearchId(state, &id), w95::kSearchIdInUse);
  EXPECT_NE(state, nullptr) << "the caller keeps the state it could not enter";
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(w95::searchCount(), 0xFFFEu);
  for (std::uint32_t i = 1; i <= 0xFFFF; ++i) w95::releaseSearchId(i);
}

TEST(W95DriveRecords, CopiesReplaceAndRemove) {
  std::uint8_t record[8] = {4, 0, 'a', 'b', 'c', 'd', 'X', 'X'};  // u16 4, then 4 bytes
  w95::storeDriveRecord('F', record);
  record[2] = 'z';
  const std::vector<std::uint8_t>* copy = w95::findDriveRecord('F');
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(*copy, (std::vector<std::uint8_t>{4, 0, 'a', 'b', 'c', 'd'}));
  w95::storeDriveRecord('F', record);
  EXPECT_EQ(w95::findDriveRecord('F')->at(2), 'z');
  w95::removeDriveRecord('F');
  w95::removeDriveRecord('F');
  EXPECT_EQ(w95::findDriveRecord('F'), nullptr);
}

TEST(W95ConnectEntries, StoredValuesComeBackAndTheLastMatchingReleaseRemoves) {
  auto* session = reinterpret_cast<HostSession*>(0x2000);  // a key only
  std::uint8_t request[0x2C] = {};
  putLe32(request, 0x1C, 0xF0);
  putLe32(request, 0x20, 0x1234);
  w95::addConnectEntry(nullptr, request);
  EXPECT_FALSE(w95::hasSessionDrive(nullptr));
  w95::addConnectEntry(session, request);
  putLe32(request, 0x1C, 0xF1);
  w95::addConnectEntry(session, request);
  ASSERT_NE(w95::connectEntryOf(session), nullptr);
  EXPECT_EQ(w95::connectEntryOf(session)->useCount, 2);
  std::uint8_t reuse[0x2C] = {};
  w95::restoreConnectEntry(session, reuse);
  EXPECT_EQ(getLe32(reuse, 0x1C), 0xF0u);
  EXPECT_EQ(getLe32(reuse, 0x20), 0x1234u);
  w95::releaseConnectEntry(session, request);  // resource 0xF1: not this entry
  EXPECT_TRUE(w95::hasSessionDrive(session));
  w95::releaseConnectEntry(session, reuse);
  EXPECT_TRUE(w95::hasSessionDrive(session)) << "a second connect still uses the shared connection";
  EXPECT_EQ(w95::connectEntryOf(session)->useCount, 1);
  w95::releaseConnectEntry(session, reuse);
  EXPECT_FALSE(w95::hasSessionDrive(session)) << "its last user is gone";
  w95::addConnectEntry(session, request);
  EXPECT_TRUE(w95::removeSessionDrive(session));
  EXPECT_FALSE(w95::removeSessionDrive(session));
}

}  // namespace
