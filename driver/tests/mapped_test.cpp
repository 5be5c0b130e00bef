// Size changes and deletes of a file that has a mapped view, in this process's own kernel:
// the driver refuses them without asking the service, and once the view is gone they reach
// the service and the file record takes the new sizes.
#include "inkernel.h"

namespace {

class MappedFileTest : public SlotTest {};

TEST_F(MappedFileTest, AMappedViewRefusesTruncationAndDeleteWithoutAPost) {
  serve(24);
  hvx::ntos::ThreadScope scope(caller_.p, 1);
  std::uint32_t h = openDriveFile(20000);
  ASSERT_EQ(served_.load(), 1);
  void* view = nullptr;
  ASSERT_EQ(hvx::ntos::sysMapView(h, 0, 20000, false, &view), STATUS_SUCCESS);
  std::uint32_t record = caller_.base + kCaller;
  bo::putLe64(caller_.at(record), 0, 5000);
  struct Case {
    ULONG infoClass;
    ULONG length;
    NTSTATUS status;
  } cases[] = {{20, 8, STATUS_USER_MAPPED_FILE}, {19, 8, STATUS_USER_MAPPED_FILE}, {13, 1, STATUS_CANNOT_DELETE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.infoClass);
    EXPECT_EQ(hvx::ntos::sysSetInformation(h, c.infoClass, record, c.length).status, c.status);
  }
  EXPECT_EQ(served_.load(), 1);
  hvx::ntos::sysUnmapView(view);
  // Opened without sharing, the file is write-cached: its sizes are the record's.
  std::uint32_t standard = caller_.base + kCaller + 64;
  // A smaller allocation goes to the service and never makes the empty file longer.
  EXPECT_EQ(hvx::ntos::sysSetInformation(h, 19, record, 8).status, STATUS_SUCCESS);
  EXPECT_EQ(served_.load(), 2);
  EXPECT_EQ(hvx::ntos::sysQueryInformation(h, 5, standard, 24).status, STATUS_SUCCESS);
  EXPECT_EQ(bo::getLe64(caller_.at(standard), 0), 5000u);
  EXPECT_EQ(bo::getLe64(caller_.at(standard), 8), 0u);
  EXPECT_EQ(hvx::ntos::sysSetInformation(h, 20, record, 8).status, STATUS_SUCCESS);
  EXPECT_EQ(served_.load(), 4);
  EXPECT_EQ(hvx::ntos::sysQueryInformation(h, 5, standard, 24).status, STATUS_SUCCESS);
  EXPECT_EQ(bo::getLe64(caller_.at(standard), 0), 5000u);
  EXPECT_EQ(bo::getLe64(caller_.at(standard), 8), 5000u);
  EXPECT_EQ(hvx::ntos::sysClose(h).status, STATUS_SUCCESS);
}

}  // namespace
