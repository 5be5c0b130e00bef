// An end-of-file change of a cached file, in this process's own kernel: the cache manager
// learns the new size, the pages past the new end go and the rest of the page that holds it
// reads as zeros when the file grows again.
#include "inkernel.h"

namespace {

BOOLEAN acquire(PVOID, BOOLEAN) { return TRUE; }
VOID release(PVOID) {}

class CachedFileTest : public SlotTest {};

TEST_F(CachedFileTest, ATruncationDropsThePagesPastTheNewEndAndZeroesTheTail) {
  hvx::ntos::setCacheLimits(0, 600000);  // no lazy writer pass during the test
  serve(24);
  hvx::ntos::ThreadScope scope(caller_.p, 1);
  std::uint32_t h = openDriveFile(20480);
  std::uint32_t record = caller_.base + kCaller;
  auto setEnd = [&](std::uint64_t end) {
    bo::putLe64(caller_.at(record), 0, end);
    return hvx::ntos::sysSetInformation(h, 20, record, 8).status;
  };
  ASSERT_EQ(setEnd(20000), STATUS_SUCCESS);
  PFILE_OBJECT file = nullptr;
  ASSERT_EQ(ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(h)), 0, IoFileObjectType,
                                      UserMode, reinterpret_cast<PVOID*>(&file), nullptr),
            STATUS_SUCCESS);
  auto* header = static_cast<PFSRTL_COMMON_FCB_HEADER>(file->FsContext);
  ASSERT_EQ(header->ValidDataLength.QuadPart, 20000);
  CACHE_MANAGER_CALLBACKS callbacks{acquire, release, acquire, release};
  CC_FILE_SIZES sizes{header->AllocationSize, header->FileSize, header->ValidDataLength};
  CcInitializeCacheMap(file, &sizes, FALSE, &callbacks, file);
  // Four whole pages in the cache (a partial page would be read from the service first).
  std::vector<std::uint8_t> data(16384, 0xAB);
  LARGE_INTEGER at{};
  ASSERT_TRUE(CcCopyWrite(file, &at, 16384, TRUE, data.data()));
  ASSERT_EQ(hvx::ntos::cachedPageCount(), 4u);

  EXPECT_EQ(setEnd(5000), STATUS_SUCCESS);
  EXPECT_EQ(header->FileSize.QuadPart, 5000);
  EXPECT_EQ(header->ValidDataLength.QuadPart, 5000);
  EXPECT_EQ(header->AllocationSize.QuadPart, 5000);
  EXPECT_EQ(hvx::ntos::cachedPageCount(), 2u);
  // Grown again, the old bytes past 5000 do not come back.
  EXPECT_EQ(setEnd(8192), STATUS_SUCCESS);
  EXPECT_EQ(header->FileSize.QuadPart, 8192);
  std::vector<std::uint8_t> back(8192, 0xEE);
  IO_STATUS_BLOCK io{};
  at.QuadPart = 0;
  ASSERT_TRUE(CcCopyRead(file, &at, 8192, TRUE, back.data(), &io));
  EXPECT_EQ(io.Information, 8192u);
  EXPECT_EQ(back[4999], 0xAB);
  EXPECT_EQ(back[5000], 0);
  EXPECT_EQ(back[8191], 0);

  // The dirty pages cannot be written back here: drop them before the close.
  CcPurgeCacheSection(file->SectionObjectPointer, nullptr, 0, TRUE);
  ObDereferenceObject(file);
  EXPECT_EQ(hvx::ntos::sysClose(h).status, STATUS_SUCCESS);
}

}  // namespace
