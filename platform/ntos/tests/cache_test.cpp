// The cache manager, the memory manager's sections and the fast-I/O copy routines, through
// the memory-backed test file system: misses and hits, read-ahead, write-behind, flush and
// purge ranges, shrinking, failing paging I/O, fast I/O, mapped views, sizes past 4 GB, the
// page bound, and the lazy writer beside requests that hold the file system's locks.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "fixture.h"
#include "memfsdriver.h"

namespace {

using namespace std::chrono_literals;
using ntostest::Process;
using Bytes = std::vector<std::uint8_t>;

constexpr NTSTATUS kDeviceDataError = static_cast<NTSTATUS>(0xC000009C);

Bytes pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 4096);
  return b;
}

class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NTSTATUS s = hvx::ntos::loadDriver("hvxmemfs");
    ASSERT_TRUE(NT_SUCCESS(s) || s == STATUS_OBJECT_NAME_COLLISION) << std::hex << s;
    hvx::ntos::setCacheLimits(16384, 50);
    liveFiles_ = hvx::ntos::liveFileObjectCount();
    control_ = p_.open(u"\\??\\HvxMemFs");
    ASSERT_NE(control_, 0u);
  }
  // The process's handles close; the lazy writer lets go of the files once they are written,
  // so the next test in this program starts with no file of this one left.
  void TearDown() override {
    gate(false);
    p_.gone();
    EXPECT_TRUE(hvx::test::waitUntil([&] { return hvx::ntos::liveFileObjectCount() == liveFiles_; }));
  }

  std::uint32_t open(std::u16string_view name, ULONG options = FILE_SYNCHRONOUS_IO_NONALERT) {
    std::uint32_t h = 0;
    std::u16string path = u"\\??\\HvxMemFs\\" + std::u16string(name);
    auto r = p_.run([&] {
      return hvx::ntos::sysCreateFile(path, GENERIC_READ | GENERIC_WRITE | FILE_EXECUTE, 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN_IF, options, 0, &h);
    });
    EXPECT_TRUE(NT_SUCCESS(r.status)) << std::hex << r.status;
    return h;
  }
  hvx::ntos::IoResult write(std::uint32_t h, std::int64_t offset, const Bytes& data) {
    std::uint32_t b = p_.alloc(static_cast<std::uint32_t>(data.size()));
    std::memcpy(p_.at(b), data.data(), data.size());
    auto r = p_.run([&] { return hvx::ntos::sysWrite(h, b, static_cast<std::uint32_t>(data.size()), &offset, 0); });
    hvx::ntos::arenaTransferFree(p_.get(), b);
    return r;
  }
  // Reads at an offset (or at the file position when offset is negative).
  Bytes read(std::uint32_t h, std::int64_t offset, std::uint32_t length, NTSTATUS* status = nullptr) {
    std::uint32_t b = p_.alloc(length);
    auto r = p_.run([&] { return hvx::ntos::sysRead(h, b, length, offset < 0 ? nullptr : &offset, 0); });
    if (status) *status = r.status;
    Bytes out(p_.at(b), p_.at(b) + r.information);
    hvx::ntos::arenaTransferFree(p_.get(), b);
    return out;
  }
  // What reached the file system's store.
  Bytes peek(std::uint32_t h, std::uint64_t offset, std::uint32_t length) {
    hvxmemfs::Peek in{offset, length, 0};
    Bytes out(length);
    EXPECT_EQ(p_.control(h, hvxmemfs::IOCTL_MEMFS_PEEK, &in, sizeof in, out.data(), length).status, STATUS_SUCCESS);
    return out;
  }
  hvxmemfs::Stats stats() {
    hvxmemfs::Stats s{};
    EXPECT_EQ(p_.control(control_, hvxmemfs::IOCTL_MEMFS_STATS, nullptr, 0, &s, sizeof s).status, STATUS_SUCCESS);
    return s;
  }
  void failNext(std::uint32_t which, std::uint32_t count, NTSTATUS status) {
    hvxmemfs::Failure f{which, count, status};
    EXPECT_EQ(p_.control(control_, hvxmemfs::IOCTL_MEMFS_FAIL, &f, sizeof f, nullptr, 0).status, STATUS_SUCCESS);
  }
  void gate(bool closed) {
    std::uint32_t on = closed ? 1 : 0;
    EXPECT_EQ(p_.control(control_, hvxmemfs::IOCTL_MEMFS_GATE, &on, 4, nullptr, 0).status, STATUS_SUCCESS);
  }
  NTSTATUS setEndOfFile(std::uint32_t h, std::int64_t size) {
    std::uint32_t b = p_.alloc(8);
    std::memcpy(p_.at(b), &size, 8);
    auto r = p_.run([&] { return hvx::ntos::sysSetInformation(h, FileEndOfFileInformation, b, 8); });
    hvx::ntos::arenaTransferFree(p_.get(), b);
    return r.status;
  }
  // The file object behind a handle (the process keeps it referenced while the handle is open).
  PFILE_OBJECT fileObject(std::uint32_t h) {
    PFILE_OBJECT f = nullptr;
    p_.run([&] {
      return ObReferenceObjectByHandle(ntosHandle(h), 0, IoFileObjectType, UserMode, reinterpret_cast<PVOID*>(&f),
                                       nullptr);
    });
    if (f) ObDereferenceObject(f);
    return f;
  }
  static HANDLE ntosHandle(std::uint32_t h) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(h)); }
  static PFSRTL_COMMON_FCB_HEADER header(PFILE_OBJECT f) { return static_cast<PFSRTL_COMMON_FCB_HEADER>(f->FsContext); }
  // A file of the given bytes in the store, nothing of it cached.
  std::uint32_t storedFile(std::u16string_view name, const Bytes& data) {
    std::uint32_t raw = open(name, FILE_SYNCHRONOUS_IO_NONALERT | FILE_NO_INTERMEDIATE_BUFFERING);
    EXPECT_EQ(write(raw, 0, data).information, data.size());
    p_.run([&] { return hvx::ntos::sysClose(raw); });
    return open(name);
  }

  Process p_{900};
  std::uint32_t control_ = 0;
  std::uint32_t liveFiles_ = 0;
};

TEST_F(CacheTest, AMissIsReadByOnePagingReadAndAHitByNone) {
  Bytes data = pattern(200000, 1);
  std::uint32_t h = storedFile(u"miss.dat", data);
  hvxmemfs::Stats before = stats();
  EXPECT_EQ(read(h, 5000, 10000), Bytes(data.begin() + 5000, data.begin() + 15000));
  hvxmemfs::Stats after = stats();
  EXPECT_EQ(after.pagingReads, before.pagingReads + 1);
  EXPECT_EQ(after.lastPagingReadOffset, 4096u);  // the page the miss starts in, on to 64 KB
  EXPECT_EQ(after.lastPagingReadLength, 0x10000u - 4096u);
  EXPECT_EQ(after.cachedReadIrps, before.cachedReadIrps + 1);
  // A hit: no paging read, and no IRP either: the fast way copies it.
  EXPECT_EQ(read(h, 8000, 3000), Bytes(data.begin() + 8000, data.begin() + 11000));
  hvxmemfs::Stats hit = stats();
  EXPECT_EQ(hit.pagingReads, after.pagingReads);
  EXPECT_EQ(hit.cachedReadIrps, after.cachedReadIrps);
  EXPECT_EQ(hit.fastIoChecks, after.fastIoChecks + 1);
  // Reads across and at the end of the file.
  EXPECT_EQ(read(h, 199990, 100), Bytes(data.end() - 10, data.end()));
  NTSTATUS s = STATUS_SUCCESS;
  EXPECT_TRUE(read(h, 200000, 10, &s).empty());
  EXPECT_EQ(s, STATUS_END_OF_FILE);
}

TEST_F(CacheTest, AMissReadsOnToTheReadAheadGranularity) {
  Bytes data = pattern(0x40000, 2);
  std::uint32_t h = storedFile(u"granularity.dat", data);
  read(h, 0, 1);  // caching starts
  PFILE_OBJECT f = fileObject(h);
  struct Case {
    ULONG granularity;
    BOOLEAN disableReadAhead;
    std::uint64_t end;  // where the paging read of a 1-byte miss at 8192 ends
  } cases[] = {{0x10000, FALSE, 0x10000}, {PAGE_SIZE, FALSE, 0x3000}, {0x10000, TRUE, 0x3000},
               {0x20000, FALSE, 0x20000}, {0x30000, FALSE, 0x20000},  {0x80000, FALSE, 0x40000}};
  for (const auto& c : cases) {
    ASSERT_TRUE(CcPurgeCacheSection(f->SectionObjectPointer, nullptr, 0, FALSE));
    CcSetReadAheadGranularity(f, c.granularity);
    CcSetAdditionalCacheAttributes(f, c.disableReadAhead, FALSE);
    EXPECT_EQ(read(h, 8192, 1), Bytes{data[8192]});
    hvxmemfs::Stats s = stats();
    EXPECT_EQ(s.lastPagingReadOffset, 8192u) << c.granularity;
    EXPECT_EQ(s.lastPagingReadOffset + s.lastPagingReadLength, c.end)
        << c.granularity << " " << int(c.disableReadAhead);
  }
}

TEST_F(CacheTest, TheNoWaitFormsRefuseWhatWouldNeedARead) {
  Bytes data = pattern(4 * 4096, 16);
  std::uint32_t h = storedFile(u"nowait.dat", data);
  read(h, 0, 1);  // caching starts
  PFILE_OBJECT f = fileObject(h);
  ASSERT_TRUE(CcPurgeCacheSection(f->SectionObjectPointer, nullptr, 0, FALSE));
  std::uint32_t reads = stats().pagingReads;
  Bytes buffer(4096), page(4096, 0x77);
  IO_STATUS_BLOCK io{};
  LARGE_INTEGER at{};
  p_.run([&] {
    EXPECT_FALSE(CcCopyRead(f, &at, 100, FALSE, buffer.data(), &io));  // a miss
    at.QuadPart = 4096 + 10;
    EXPECT_FALSE(CcCopyWrite(f, &at, 100, FALSE, page.data()));  // part of a page below ValidDataLength
    at.QuadPart = 2 * 4096;
    EXPECT_TRUE(CcCopyWrite(f, &at, 4096, FALSE, page.data()));  // a whole page needs no read
    EXPECT_TRUE(CcCopyRead(f, &at, 4096, FALSE, buffer.data(), &io));
    return 0;
  });
  EXPECT_EQ(stats().pagingReads, reads);
  EXPECT_EQ(buffer, page);
  EXPECT_EQ(io.Information, 4096u);
}

TEST_F(CacheTest, TheLazyWriterWritesDirtyPagesBehindTheWrite) {
  std::uint32_t h = open(u"behind.dat");
  Bytes data = pattern(3 * 4096 + 100, 3);
  gate(true);  // paging writes wait until the test lets them through
  ASSERT_EQ(write(h, 0, data).information, data.size());
  EXPECT_EQ(stats().cachedWriteIrps, 1u);
  EXPECT_EQ(read(h, 0, static_cast<std::uint32_t>(data.size())), data);  // from the cache
  EXPECT_EQ(peek(h, 0, 16), Bytes(16, 0));                               // not yet in the store
  EXPECT_EQ(hvx::ntos::dirtyPageCount(), 4u);
  gate(false);
  EXPECT_TRUE(hvx::test::waitUntil([&] { return hvx::ntos::dirtyPageCount() == 0; }));
  EXPECT_EQ(peek(h, 0, static_cast<std::uint32_t>(data.size())), data);
  EXPECT_GE(stats().lazyWriteAcquires, 1u);
}

TEST_F(CacheTest, FlushAndPurgeWorkOnTheirRanges) {
  std::uint32_t h = storedFile(u"ranges.dat", Bytes(4096, 0));
  Bytes data = pattern(4 * 4096, 4);
  read(h, 0, 1);  // caching starts, nothing dirty yet
  PFILE_OBJECT f = fileObject(h);
  CcSetAdditionalCacheAttributes(f, FALSE, TRUE);  // the lazy writer leaves the pages alone
  ASSERT_EQ(write(h, 0, data).information, data.size());
  PSECTION_OBJECT_POINTERS sections = f->SectionObjectPointer;
  LARGE_INTEGER at;
  at.QuadPart = 4096 + 10;  // inside page 1: the whole page is written
  IO_STATUS_BLOCK io{};
  CcFlushCache(sections, &at, 20, &io);
  EXPECT_EQ(io.Status, STATUS_SUCCESS);
  EXPECT_EQ(io.Information, 4096u);
  EXPECT_EQ(peek(h, 0, 3 * 4096), [&] {
    Bytes b(3 * 4096, 0);
    std::copy(data.begin() + 4096, data.begin() + 8192, b.begin() + 4096);
    return b;
  }());
  // Purging page 2 drops it dirty: the caller chose to lose it.
  at.QuadPart = 2 * 4096;
  EXPECT_TRUE(CcPurgeCacheSection(sections, &at, 4096, FALSE));
  EXPECT_EQ(hvx::ntos::dirtyPageCount(), 2u);
  CcFlushCache(sections, nullptr, 0, &io);
  EXPECT_EQ(io.Information, 2u * 4096u);
  Bytes expected = data;
  std::fill(expected.begin() + 2 * 4096, expected.begin() + 3 * 4096, 0);
  EXPECT_EQ(peek(h, 0, 4 * 4096), expected);
  EXPECT_EQ(read(h, 0, 4 * 4096), expected);  // page 2 read again from the store
}

TEST_F(CacheTest, AShrinkDropsThePagesPastTheEndAndZeroesTheTailPage) {
  std::uint32_t h = open(u"shrink.dat");
  Bytes data(3 * 4096, 0xAB);
  ASSERT_EQ(write(h, 0, data).information, data.size());
  EXPECT_EQ(hvx::ntos::cachedPageCount(), 3u);
  ASSERT_EQ(setEndOfFile(h, 5000), STATUS_SUCCESS);
  EXPECT_EQ(hvx::ntos::cachedPageCount(), 2u);
  ASSERT_EQ(setEndOfFile(h, 3 * 4096), STATUS_SUCCESS);
  Bytes back = read(h, 0, 3 * 4096);
  ASSERT_EQ(back.size(), 3u * 4096u);
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 5000), Bytes(5000, 0xAB));
  EXPECT_EQ(Bytes(back.begin() + 5000, back.end()), Bytes(3 * 4096 - 5000, 0));
}

TEST_F(CacheTest, AFailedPagingWriteLeavesThePagesDirtyForTheNextTry) {
  std::uint32_t h = storedFile(u"failing.dat", Bytes(10, 0));
  read(h, 0, 1);  // caching starts, nothing dirty yet
  PFILE_OBJECT f = fileObject(h);
  CcSetAdditionalCacheAttributes(f, FALSE, TRUE);
  Bytes data = pattern(6000, 5);
  ASSERT_EQ(write(h, 0, data).information, data.size());
  failNext(1, 2, kDeviceDataError);
  IO_STATUS_BLOCK io{};
  for (int attempt = 0; attempt < 2; ++attempt) {
    CcFlushCache(f->SectionObjectPointer, nullptr, 0, &io);
    EXPECT_EQ(io.Status, kDeviceDataError) << attempt;
    EXPECT_EQ(hvx::ntos::dirtyPageCount(), 2u) << attempt;
  }
  EXPECT_EQ(peek(h, 0, 16), Bytes(16, 0));
  CcFlushCache(f->SectionObjectPointer, nullptr, 0, &io);
  EXPECT_EQ(io.Status, STATUS_SUCCESS);
  EXPECT_EQ(io.Information, 6000u);
  EXPECT_EQ(peek(h, 0, 6000), data);
  // The lazy writer retries as well, until its writes go through.
  CcSetAdditionalCacheAttributes(f, FALSE, FALSE);
  Bytes more = pattern(6000, 6);
  failNext(1, 3, kDeviceDataError);
  ASSERT_EQ(write(h, 0, more).information, more.size());
  EXPECT_TRUE(hvx::test::waitUntil([&] { return peek(h, 0, 6000) == more; }));
  EXPECT_EQ(hvx::ntos::dirtyPageCount(), 0u);
}

TEST_F(CacheTest, SynchronousTransfersOfACachedFileGoTheFastWay) {
  std::uint32_t h = open(u"fast.dat");
  ASSERT_EQ(write(h, 0, pattern(100, 7)).information, 100u);  // an IRP: caching starts
  hvxmemfs::Stats before = stats();
  Bytes data = pattern(20000, 8);
  EXPECT_EQ(write(h, 100, data).information, data.size());  // extends within the allocation
  EXPECT_EQ(write(h, 0, pattern(100, 7)).information, 100u);
  Bytes all = pattern(100, 7);
  all.insert(all.end(), data.begin(), data.end());
  EXPECT_EQ(read(h, 0, 100), Bytes(all.begin(), all.begin() + 100));
  EXPECT_EQ(read(h, -1, 1000), Bytes(all.begin() + 100, all.begin() + 1100));  // at the file position
  hvxmemfs::Stats after = stats();
  EXPECT_EQ(after.cachedWriteIrps, before.cachedWriteIrps);
  EXPECT_EQ(after.cachedReadIrps, before.cachedReadIrps);
  EXPECT_EQ(after.fastIoChecks, before.fastIoChecks + 4);
  EXPECT_EQ(header(fileObject(h))->FileSize.QuadPart, 20100);
  // A write past the allocation is the file system's to decide: it goes as an IRP.
  EXPECT_EQ(write(h, 0x10000, Bytes(10, 1)).information, 10u);
  EXPECT_EQ(stats().cachedWriteIrps, before.cachedWriteIrps + 1);
  EXPECT_EQ(header(fileObject(h))->FileSize.QuadPart, 0x1000A);
}

TEST_F(CacheTest, AnInPageErrorReachesTheCallerAsItsStatus) {
  Bytes data = pattern(10000, 9);
  std::uint32_t h = storedFile(u"inpage.dat", data);
  failNext(0, 1, kDeviceDataError);
  NTSTATUS s = STATUS_SUCCESS;
  EXPECT_TRUE(read(h, 0, 100, &s).empty());  // the first read: an IRP, the driver's guard
  EXPECT_EQ(s, kDeviceDataError);
  EXPECT_EQ(read(h, 0, 100), Bytes(data.begin(), data.begin() + 100));
  PFILE_OBJECT f = fileObject(h);
  // The fast way declines on the error and the IRP way, reading again, reports it.
  ASSERT_TRUE(CcPurgeCacheSection(f->SectionObjectPointer, nullptr, 0, FALSE));
  failNext(0, 2, kDeviceDataError);
  EXPECT_TRUE(read(h, 0, 100, &s).empty());
  EXPECT_EQ(s, kDeviceDataError);
  ASSERT_TRUE(CcPurgeCacheSection(f->SectionObjectPointer, nullptr, 0, FALSE));
  failNext(0, 2, STATUS_ACCESS_VIOLATION);  // a status no file system is expected to give
  EXPECT_TRUE(read(h, 0, 100, &s).empty());
  EXPECT_EQ(s, STATUS_UNEXPECTED_IO_ERROR);
  // Called directly, the cache manager raises the paging read's status as an in-page error.
  ASSERT_TRUE(CcPurgeCacheSection(f->SectionObjectPointer, nullptr, 0, FALSE));
  failNext(0, 1, kDeviceDataError);
  Bytes buffer(100);
  IO_STATUS_BLOCK io{};
  LARGE_INTEGER at{};
  try {
    p_.run([&] { return CcCopyRead(f, &at, 100, TRUE, buffer.data(), &io); });
    ADD_FAILURE() << "no in-page error";
  } catch (const hvx::ntos::NtStatusError& e) {
    EXPECT_EQ(e.status(), kDeviceDataError);
    EXPECT_TRUE(e.inPageError());
  }
}

TEST_F(CacheTest, AMappedViewBlocksTruncationAndPurge) {
  std::uint32_t h = open(u"mapped.dat");
  ASSERT_EQ(write(h, 0, pattern(20000, 10)).information, 20000u);
  PSECTION_OBJECT_POINTERS sections = fileObject(h)->SectionObjectPointer;
  void* view = nullptr;
  ASSERT_EQ(p_.run([&] { return hvx::ntos::sysMapView(h, 0, 12288, false, &view); }), STATUS_SUCCESS);
  EXPECT_EQ(setEndOfFile(h, 100), STATUS_USER_MAPPED_FILE);
  LARGE_INTEGER size;
  size.QuadPart = 12288;
  EXPECT_TRUE(MmCanFileBeTruncated(sections, &size));  // the view ends there
  size.QuadPart = 12287;
  EXPECT_FALSE(MmCanFileBeTruncated(sections, &size));
  EXPECT_FALSE(CcPurgeCacheSection(sections, nullptr, 0, FALSE));
  EXPECT_TRUE(MmFlushImageSection(sections, MmFlushForWrite));
  EXPECT_FALSE(MmFlushImageSection(sections, MmFlushForDelete));
  EXPECT_FALSE(MmForceSectionClosed(sections, FALSE));
  hvx::ntos::sysUnmapView(view);
  EXPECT_EQ(setEndOfFile(h, 100), STATUS_SUCCESS);
  // An image mapped: no write, no delete; unmapped, its section goes.
  ASSERT_EQ(p_.run([&] { return hvx::ntos::sysMapView(h, 0, 100, true, &view); }), STATUS_SUCCESS);
  EXPECT_FALSE(MmFlushImageSection(sections, MmFlushForWrite));
  EXPECT_FALSE(MmCanFileBeTruncated(sections, &size));
  hvx::ntos::sysUnmapView(view);
  EXPECT_NE(sections->ImageSectionObject, nullptr);
  EXPECT_TRUE(MmFlushImageSection(sections, MmFlushForWrite));
  EXPECT_EQ(sections->ImageSectionObject, nullptr);
  EXPECT_NE(sections->DataSectionObject, nullptr);  // the cache map keeps the data section
  std::uint32_t closes = stats().fileCloses;
  p_.run([&] { return hvx::ntos::sysClose(h); });
  // The cache map goes (its pages written) before the file object's CLOSE.
  EXPECT_TRUE(hvx::test::waitUntil([&] { return stats().fileCloses == closes + 1; }));
  EXPECT_EQ(sections->SharedCacheMap, nullptr);
  EXPECT_EQ(sections->DataSectionObject, nullptr);
  EXPECT_TRUE(MmForceSectionClosed(sections, FALSE));
}

TEST_F(CacheTest, OffsetsAndSizesPastFourGigabytesDoNotWrap) {
  std::uint32_t h = open(u"large.dat");
  const std::int64_t at = 0xFFFFF000ll;  // straddles 4 GB
  Bytes data = pattern(3 * 4096, 11);
  ASSERT_EQ(write(h, at, data).information, data.size());
  PFILE_OBJECT f = fileObject(h);
  EXPECT_EQ(header(f)->FileSize.QuadPart, at + 3 * 4096);
  EXPECT_EQ(read(h, at + 4096, 4096), Bytes(data.begin() + 4096, data.begin() + 8192));
  IO_STATUS_BLOCK io{};
  CcFlushCache(f->SectionObjectPointer, nullptr, 0, &io);
  EXPECT_EQ(io.Status, STATUS_SUCCESS);
  EXPECT_EQ(peek(h, static_cast<std::uint64_t>(at), static_cast<std::uint32_t>(data.size())), data);
  EXPECT_EQ(peek(h, 0, 16), Bytes(16, 0));  // nothing landed 4 GB too low
  EXPECT_EQ(stats().lastPagingWriteOffset, static_cast<std::uint64_t>(at));
  ASSERT_EQ(setEndOfFile(h, 0x100000000ll + 100), STATUS_SUCCESS);
  ASSERT_EQ(setEndOfFile(h, 0x100001000ll), STATUS_SUCCESS);
  Bytes tail = read(h, 0x100000000ll, 4096);
  ASSERT_EQ(tail.size(), 4096u);
  EXPECT_EQ(Bytes(tail.begin(), tail.begin() + 100), Bytes(data.begin() + 4096, data.begin() + 4196));
  EXPECT_EQ(Bytes(tail.begin() + 100, tail.end()), Bytes(4096 - 100, 0));
}

TEST_F(CacheTest, TheCacheKeepsItsBoundByEvictingCleanPagesOnly) {
  Bytes data = pattern(64 * 4096, 12);
  std::uint32_t h = storedFile(u"bound.dat", data);
  hvx::ntos::setCacheLimits(8, 0);
  EXPECT_EQ(read(h, 0, 64 * 4096), data);
  EXPECT_LE(hvx::ntos::cachedPageCount(), 8u);
  EXPECT_EQ(read(h, 0, 64 * 4096), data);  // read again from the store
  PFILE_OBJECT f = fileObject(h);
  CcSetAdditionalCacheAttributes(f, FALSE, TRUE);
  Bytes changed = pattern(16 * 4096, 13);
  ASSERT_EQ(write(h, 0, changed).information, changed.size());
  EXPECT_EQ(hvx::ntos::dirtyPageCount(), 16u);
  EXPECT_GE(hvx::ntos::cachedPageCount(), 16u);  // dirty pages stay over the bound
  IO_STATUS_BLOCK io{};
  CcFlushCache(f->SectionObjectPointer, nullptr, 0, &io);
  EXPECT_EQ(read(h, 16 * 4096, 4096), Bytes(data.begin() + 16 * 4096, data.begin() + 17 * 4096));
  EXPECT_LE(hvx::ntos::cachedPageCount(), 8u);
  EXPECT_EQ(peek(h, 0, 16 * 4096), changed);
}

TEST_F(CacheTest, TheLazyWriterFinishesTheWriteBackBeforeTheFileCloses) {
  std::uint32_t h = open(u"close.dat");
  Bytes data = pattern(50000, 14);
  gate(true);
  ASSERT_EQ(write(h, 0, data).information, data.size());
  std::uint32_t closes = stats().fileCloses;
  p_.run([&] { return hvx::ntos::sysClose(h); });
  EXPECT_TRUE(hvx::test::waitUntil([&] { return stats().pagingWritesWaiting > 0; }));
  EXPECT_EQ(stats().fileCloses, closes);  // the cache map keeps the file object until it is written
  gate(false);
  EXPECT_TRUE(hvx::test::waitUntil([&] { return stats().fileCloses == closes + 1; }));
  EXPECT_EQ(stats().closesWithCacheMap, 0u);
  std::uint32_t again = open(u"close.dat");
  EXPECT_EQ(peek(again, 0, 50000), data);
}

// Runs fn on a thread of the process and waits (bounded) for it; a deadlock fails the test.
template <class F>
void runBounded(Process& p, F fn, std::chrono::milliseconds limit = 10s) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread([&p, fn, done] {
    hvx::ntos::ThreadScope scope(p.get(), 2);
    fn();
    *done = true;
  }).detach();
  if (!hvx::test::waitUntil([&] { return done->load(); }, limit)) {
    ADD_FAILURE() << "the requests did not finish: deadlocked";
    std::_Exit(1);
  }
}

TEST_F(CacheTest, TheLazyWriterNeverBlocksARequestHoldingTheFileSystemsLocks) {
  Bytes data = pattern(8 * 4096, 15);
  std::uint32_t h = storedFile(u"deadlock.dat", data);
  EXPECT_EQ(read(h, 0, 4096), Bytes(data.begin(), data.begin() + 4096));  // caching starts
  PFILE_OBJECT f = fileObject(h);
  PFSRTL_COMMON_FCB_HEADER fcb = header(f);
  LARGE_INTEGER upper;
  upper.QuadPart = 4 * 4096;
  ASSERT_TRUE(CcPurgeCacheSection(f->SectionObjectPointer, &upper, 4 * 4096, FALSE));
  // A slow write-back in progress (held at the gate, the lazy writer holding the file's
  // resource shared): requests still copy from the cache and fill misses.
  gate(true);
  ASSERT_EQ(write(h, 0, Bytes(100, 1)).information, 100u);
  ASSERT_TRUE(hvx::test::waitUntil([&] { return stats().pagingWritesWaiting > 0; }));
  EXPECT_EQ(read(h, 100, 1000), Bytes(data.begin() + 100, data.begin() + 1100));
  EXPECT_EQ(read(h, 5 * 4096, 100), Bytes(data.begin() + 5 * 4096, data.begin() + 5 * 4096 + 100));
  EXPECT_GT(stats().pagingWritesWaiting, 0u);
  gate(false);
  ASSERT_TRUE(hvx::test::waitUntil([&] { return hvx::ntos::dirtyPageCount() == 0; }));
  // A request that holds the file's resource exclusively while the lazy writer waits for it
  // in its acquire callback: every cache call of the request goes through.
  runBounded(p_, [&] {
    ExAcquireResourceExclusiveLite(fcb->Resource, TRUE);
    std::uint32_t acquires = stats().lazyWriteAcquires;
    Bytes page(4096, 0x5A), buffer(4096);
    LARGE_INTEGER at{};
    CcCopyWrite(f, &at, 4096, TRUE, page.data());
    bool waiting = hvx::test::waitUntil([&] { return stats().lazyWriteAcquires > acquires; });
    IO_STATUS_BLOCK io{};
    at.QuadPart = 6 * 4096;
    CcCopyRead(f, &at, 4096, TRUE, buffer.data(), &io);  // a miss
    at.QuadPart = 4096;
    CcCopyWrite(f, &at, 4096, TRUE, page.data());
    CcFlushCache(f->SectionObjectPointer, nullptr, 0, &io);
    CcSetFileSizes(f, reinterpret_cast<PCC_FILE_SIZES>(&fcb->AllocationSize));
    at.QuadPart = 7 * 4096;
    CcPurgeCacheSection(f->SectionObjectPointer, &at, 4096, FALSE);
    ExReleaseResourceLite(fcb->Resource);
    EXPECT_TRUE(waiting);
    EXPECT_EQ(io.Status, STATUS_SUCCESS);
    EXPECT_EQ(buffer, Bytes(data.begin() + 6 * 4096, data.begin() + 7 * 4096));
  });
  EXPECT_EQ(peek(h, 0, 2 * 4096), Bytes(2 * 4096, 0x5A));
}

}  // namespace
