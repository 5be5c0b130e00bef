// The fast-I/O entries on file records built here: attribute-only handles are answered from
// the records' cached copies, every other handle is sent the IRP way, and the section
// callbacks take the main resource with the fast-I/O top-level marker.
#include <cstring>

#include <gtest/gtest.h>
#include <hvxbyteorder.h>
#include <hvxntos.h>

#include "dispatch.h"
#include "fcb.h"
#include "rdrdata.h"

namespace {

namespace bo = hvx::byteorder;

class FastIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hvx::ntos::kernelStart();
    NTSTATUS s = hvx::ntos::loadDriver("hvxsfrdr");
    ASSERT_TRUE(NT_SUCCESS(s) || s == STATUS_OBJECT_NAME_COLLISION) << std::hex << s;
    ASSERT_NE(RdrDriverObject, nullptr);
    ASSERT_EQ(RdrDriverObject->FastIoDispatch, &RdrFastIoDispatch);
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"\\X:\\SYS1\\f");
    fcb_ = allocateFcb(&name);
    ASSERT_NE(fcb_, nullptr);
    fcb_->Header.NodeTypeCode = RDR_NTC_FCB;
    ExInitializeResourceLite(&fcb_->MainResource);
    fcb_->Header.AllocationSize.QuadPart = 8192;
    fcb_->Header.ValidDataLength.QuadPart = 5000;
    for (int i = 0; i < 32; ++i) fcb_->BasicInformation[i] = static_cast<UCHAR>(i + 1);  // the four times
    bo::putLe32(fcb_->BasicInformation, 32, FILE_ATTRIBUTE_ARCHIVE);
    bo::putLe64(fcb_->StandardInformation, 0, 4096);
    bo::putLe64(fcb_->StandardInformation, 8, 300);
    bo::putLe32(fcb_->StandardInformation, 16, 1);
    ccb_.NodeTypeCode = RDR_NTC_CCB;
    file_.FileName = fcb_->FullName;
    file_.FsContext = &fcb_->Header;
    file_.FsContext2 = &ccb_;
  }
  void TearDown() override {
    if (!fcb_) return;
    ExDeleteResourceLite(&fcb_->MainResource);
    freeFcb(fcb_);
  }
  RdrFcb* fcb_ = nullptr;
  RdrCcb ccb_{};
  FILE_OBJECT file_{};
  FAST_IO_DISPATCH& fast_ = RdrFastIoDispatch;
};

TEST_F(FastIoTest, AttributeOnlyHandlesAreAnsweredFromTheCachedRecords) {
  IO_STATUS_BLOCK io{};
  LARGE_INTEGER at{};
  EXPECT_FALSE(fast_.FastIoCheckIfPossible(&file_, &at, 10, TRUE, 0, TRUE, &io, RdrDeviceObject));
  struct Case {
    ACCESS_MASK access;
    bool answered;
  } cases[] = {{FILE_READ_ATTRIBUTES, true},
               {FILE_READ_ATTRIBUTES | SYNCHRONIZE, true},
               {0, true},
               {FILE_READ_DATA | FILE_READ_ATTRIBUTES, false},
               {FILE_WRITE_ATTRIBUTES, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.access);
    ccb_.DesiredAccess = c.access;
    UCHAR basic[40] = {}, standard[24] = {};
    io = {};
    EXPECT_EQ(fast_.FastIoQueryBasicInfo(&file_, TRUE, reinterpret_cast<PFILE_BASIC_INFORMATION>(basic), &io,
                                         RdrDeviceObject) != FALSE,
              c.answered);
    if (c.answered) {
      EXPECT_EQ(io.Information, 40u);
      EXPECT_EQ(std::memcmp(basic, fcb_->BasicInformation, 40), 0);
    }
    EXPECT_EQ(fast_.FastIoQueryStandardInfo(&file_, TRUE, reinterpret_cast<PFILE_STANDARD_INFORMATION>(standard), &io,
                                            RdrDeviceObject) != FALSE,
              c.answered);
    if (c.answered) {
      EXPECT_EQ(std::memcmp(standard, fcb_->StandardInformation, 24), 0);
    }
  }
}

TEST_F(FastIoTest, NetworkOpenTakesTheSizesOfAWriteCachedFileFromTheRecord) {
  ccb_.DesiredAccess = FILE_READ_ATTRIBUTES;
  struct Case {
    UCHAR cacheWrite;
    std::uint64_t allocation, endOfFile;
  } cases[] = {{0, 4096, 300}, {1, 8192, 5000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cacheWrite));
    fcb_->CacheWrite = c.cacheWrite;
    UCHAR record[56];
    std::memset(record, 0xEE, sizeof record);
    IO_STATUS_BLOCK io{};
    ASSERT_TRUE(fast_.FastIoQueryNetworkOpenInfo(&file_, TRUE, reinterpret_cast<PFILE_NETWORK_OPEN_INFORMATION>(record),
                                                 &io, RdrDeviceObject));
    EXPECT_EQ(io.Status, STATUS_SUCCESS);
    EXPECT_EQ(io.Information, 56u);
    EXPECT_EQ(std::memcmp(record, fcb_->BasicInformation, 32), 0);
    EXPECT_EQ(bo::getLe64(record, 32), c.allocation);
    EXPECT_EQ(bo::getLe64(record, 40), c.endOfFile);
    EXPECT_EQ(bo::getLe32(record, 48), static_cast<std::uint32_t>(FILE_ATTRIBUTE_ARCHIVE));
  }
  ccb_.DesiredAccess = FILE_READ_DATA;
  UCHAR record[56];
  IO_STATUS_BLOCK io{};
  EXPECT_FALSE(fast_.FastIoQueryNetworkOpenInfo(&file_, TRUE, reinterpret_cast<PFILE_NETWORK_OPEN_INFORMATION>(record),
                                                &io, RdrDeviceObject));
}

TEST_F(FastIoTest, SectionCreationHoldsTheMainResourceUnderTheFastIoMarker) {
  fast_.AcquireFileForNtCreateSection(&file_);
  EXPECT_TRUE(ExIsResourceAcquiredExclusiveLite(&fcb_->MainResource));
  EXPECT_EQ(IoGetTopLevelIrp(), reinterpret_cast<PIRP>(FSRTL_FAST_IO_TOP_LEVEL_IRP));
  fast_.ReleaseFileForNtCreateSection(&file_);
  EXPECT_FALSE(ExIsResourceAcquiredExclusiveLite(&fcb_->MainResource));
  EXPECT_EQ(IoGetTopLevelIrp(), nullptr);
}

}  // namespace
