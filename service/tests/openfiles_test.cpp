// Open-file ids: the first is 2, the counter wraps past 0 to 1, ids in use are skipped.
#include <gtest/gtest.h>

#include "nt/openfiles.h"

#include <coretables.h>

namespace {

TEST(OpenFileIds, FirstIdWrapAndSkip) {
  auto* marker = reinterpret_cast<OpenFileHandle*>(0x1000);  // never dereferenced here
  setOpenFileIdCounter(1);
  EXPECT_EQ(allocOpenFileId(marker), 2u);
  EXPECT_EQ(openFileOfId(2), marker);
  EXPECT_EQ(openFileOfId(3), nullptr);
  setOpenFileIdCounter(0xFFFFFFFE);
  EXPECT_EQ(allocOpenFileId(marker), 0xFFFFFFFFu);
  EXPECT_EQ(allocOpenFileId(marker), 1u);
  EXPECT_EQ(allocOpenFileId(marker), 3u) << "2 is still in use";
  releaseOpenFileId(0x5555);  // unknown: nothing changes
  EXPECT_EQ(openFileTable.size(), 4u);
  openFileTable.clear();
}

TEST(SessionDrives, AnEntryKeepsItsFirstDriveId) {
  auto* session = reinterpret_cast<HostSession*>(0x2000);  // a key only
  addSessionDrive(nullptr, 'a');
  EXPECT_FALSE(hasSessionDrive(nullptr));
  addSessionDrive(session, 'a');
  addSessionDrive(session, 'b');
  ASSERT_TRUE(hasSessionDrive(session));
  EXPECT_EQ(sessionDriveTable.find(session)->pseudoDriveId, 'a');
  releaseSessionDrive(session, 'b');
  EXPECT_TRUE(hasSessionDrive(session));
  releaseSessionDrive(session, 'a');
  EXPECT_FALSE(hasSessionDrive(session));
  addSessionDrive(session, 'c');
  EXPECT_TRUE(removeSessionDrive(session));
  EXPECT_FALSE(removeSessionDrive(session));
}

}  // namespace
