// Reads, writes and byte-range locks on a drive of the redirector from this process, cached
// and non-cached, synchronous and asynchronous, answered by the in-memory file service with
// the faults a test scripts.
#include <condition_variable>
#include <memory>
#include <vector>

#include <hvxarena.h>

#include "fileservice.h"

namespace {

using namespace rdrtest;
namespace tr = rdr::transfer;
namespace lk = rdr::lock;

constexpr NTSTATUS kUnexpectedNetworkError = static_cast<NTSTATUS>(0xC00000C4);
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;
// LOCK_CONTROL's minor functions and stack flags as the header carries them.
constexpr std::uint8_t kLock = 1, kUnlockSingle = 2;
constexpr std::uint8_t kFailImmediately = 1, kExclusive = 2;

// One READ or WRITE piece as the service saw it.
struct Piece {
  std::uint8_t major;
  std::uint64_t offset;
  std::uint32_t length;
  bool dataBuffer;  // through the registered data buffer, else the caller's mapped pages
};

// One lock request as the service saw it.
struct LockSeen {
  std::uint8_t minor, flags;
  std::uint32_t hostHandle, key;
  std::uint64_t offset, length;
};

struct HeldLock {
  std::uint32_t hostHandle, key;
  std::uint64_t offset, length;
  bool exclusive;
};

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return v;
}

// READ, WRITE and LOCK_CONTROL on the service's files, with scripted faults.
class TransferScript {
 public:
  // Read answers claim this many bytes more than the piece asked (0: honest answers).
  std::atomic<std::uint32_t> oversize{0};
  // The n-th WRITE piece (1-based, 0: none) takes only half of its bytes and fails.
  std::atomic<int> failWrite{0};
  // READs wait here until released (bounded), so that a test sees them outstanding.
  std::atomic<bool> holdReads{false};

  FileService::More hook() {
    return [this](FileService& s, std::uint8_t major) { return serve(s, major); };
  }
  std::vector<Piece> pieces() {
    std::lock_guard<std::mutex> g(lock_);
    return pieces_;
  }
  std::vector<LockSeen> locks() {
    std::lock_guard<std::mutex> g(lock_);
    return lockSeen_;
  }
  // The file's content at each FLUSH the service was sent.
  std::vector<std::vector<std::uint8_t>> flushed() {
    std::lock_guard<std::mutex> g(lock_);
    return flushed_;
  }
  void clear() {
    std::lock_guard<std::mutex> g(lock_);
    pieces_.clear();
    lockSeen_.clear();
  }
  bool readWaiting() { return waiting_.load(); }
  void releaseReads() {
    std::lock_guard<std::mutex> g(lock_);
    holdReads = false;
    released_.notify_all();
  }

 private:
  bool serve(FileService& s, std::uint8_t major) {
    std::uint8_t* h = s.header();
    if (major == rdr::kMajorLockControl) return lockControl(h);
    if (major == rdr::kMajorFlush) {
      std::lock_guard<std::mutex> g(lock_);
      flushed_.push_back(s.files()[s.nameOf(bo::getLe32(h, hdr::HostHandle))]);
      return true;
    }
    if (major != rdr::kMajorRead && major != rdr::kMajorWrite) return false;
    std::uint32_t length = bo::getLe32(h, tr::Length);
    std::uint64_t offset = bo::getLe64(h, tr::ByteOffset);
    std::uint32_t address = bo::getLe32(h, hdr::DataAddress);
    // The data lies in this process's own arena: its data buffer or a caller's mapped pages.
    static const hvx::win32::ArenaMap own{hvx::win32::arenaBase(), hvx::win32::arenaSize(),
                                          reinterpret_cast<std::uint8_t*>(std::uintptr_t{hvx::win32::arenaBase()})};
    hvx::win32::attachArena(&own);
    auto* at = static_cast<std::uint8_t*>(hvx::win32::resolveAddress32(address, length));
    {
      std::unique_lock<std::mutex> g(lock_);
      pieces_.push_back({major, offset, length, at == s.data()});
      if (major == rdr::kMajorRead && holdReads) {
        waiting_ = true;
        released_.wait_for(g, 10s, [&] { return !holdReads.load(); });
        waiting_ = false;
      }
    }
    auto file = s.files().find(s.nameOf(bo::getLe32(h, hdr::HostHandle)));
    if (!at || file == s.files().end()) {
      bo::putLe32(h, hdr::Status, static_cast<std::uint32_t>(STATUS_INVALID_PARAMETER));
      return true;
    }
    std::vector<std::uint8_t>& content = file->second;
    if (major == rdr::kMajorRead) {
      if (offset >= content.size()) {
        bo::putLe32(h, hdr::Status, static_cast<std::uint32_t>(STATUS_END_OF_FILE));
        return true;
      }
      auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, content.size() - offset));
      std::memcpy(at, content.data() + offset, count);
      bo::putLe32(h, hdr::Information, count + oversize.load());
      return true;
    }
    bool fail = failWrite.load() != 0 && countOf(rdr::kMajorWrite) == failWrite.load();
    std::uint32_t taken = fail ? length / 2 : length;
    if (content.size() < offset + taken) content.resize(offset + taken);
    std::memcpy(content.data() + offset, at, taken);
    bo::putLe32(h, hdr::Information, taken);
    if (fail) bo::putLe32(h, hdr::Status, static_cast<std::uint32_t>(STATUS_DISK_FULL));
    return true;
  }
  int countOf(std::uint8_t major) {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<int>(
        std::count_if(pieces_.begin(), pieces_.end(), [&](const Piece& p) { return p.major == major; }));
  }
  bool lockControl(std::uint8_t* h) {
    LockSeen l{h[hdr::MinorFunction],           h[hdr::Flags],
               bo::getLe32(h, hdr::HostHandle), bo::getLe32(h, lk::Key),
               bo::getLe64(h, lk::ByteOffset),  bo::getLe64(h, lk::Length)};
    std::lock_guard<std::mutex> g(lock_);
    lockSeen_.push_back(l);
    NTSTATUS status = STATUS_SUCCESS;
    auto mine = [&](const HeldLock& x) { return x.hostHandle == l.hostHandle; };
    switch (l.minor) {
      case kLock: {
        bool exclusive = l.flags & kExclusive;
        for (const auto& x : held_)
          if (!mine(x) && (exclusive || x.exclusive) && l.offset < x.offset + x.length &&
              x.offset < l.offset + l.length)
            status = (l.flags & kFailImmediately) ? STATUS_LOCK_NOT_GRANTED : STATUS_FILE_LOCK_CONFLICT;
        if (NT_SUCCESS(status)) held_.push_back({l.hostHandle, l.key, l.offset, l.length, exclusive});
        break;
      }
      case kUnlockSingle: {
        auto it = std::find_if(held_.begin(), held_.end(), [&](const HeldLock& x) {
          return mine(x) && x.offset == l.offset && x.length == l.length;
        });
        if (it == held_.end())
          status = STATUS_RANGE_NOT_LOCKED;
        else
          held_.erase(it);
        break;
      }
      default: std::erase_if(held_, mine);
    }
    bo::putLe32(h, hdr::Status, static_cast<std::uint32_t>(status));
    return true;
  }

  std::mutex lock_;
  std::condition_variable released_;
  std::atomic<bool> waiting_{false};
  std::vector<Piece> pieces_;
  std::vector<LockSeen> lockSeen_;
  std::vector<std::vector<std::uint8_t>> flushed_;
  std::vector<HeldLock> held_;
};

class ReadWriteTest : public RedirectorFileTest {
 protected:
  void SetUp() override {
    RedirectorFileTest::SetUp();
    if (HasFatalFailure()) return;
    service_ = std::make_unique<FileService>(this, script_.hook());
  }
  void TearDown() override {
    script_.releaseReads();
    service_.reset();
    RedirectorFileTest::TearDown();
  }
  // Share access 0 makes the file cached; any sharing keeps it non-cached.
  static HANDLE open(const char16_t* name, DWORD share, DWORD disposition = OPEN_EXISTING) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, share, nullptr, disposition, 0, nullptr);
  }
  // A file object without synchronous I/O: its reads, writes and locks are asynchronous.
  static HANDLE openAsync(const char16_t* name, DWORD share = kShareAll) {
    std::u16string path = std::u16string(u"\\??\\") + name;
    UNICODE_STRING u;
    RtlInitUnicodeString(&u, path.c_str());
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.ObjectName = &u;
    HANDLE h = nullptr;
    IO_STATUS_BLOCK io{};
    NTSTATUS s = NtOpenFile(&h, FILE_READ_DATA | FILE_WRITE_DATA, &attributes, &io, share, FILE_NON_DIRECTORY_FILE);
    return NT_SUCCESS(s) ? h : INVALID_HANDLE_VALUE;
  }
  static Result ntRead(HANDLE h, void* buffer, ULONG length, std::int64_t offset) {
    IO_STATUS_BLOCK io{};
    LARGE_INTEGER at;
    at.QuadPart = offset;
    NTSTATUS s = NtReadFile(h, nullptr, nullptr, nullptr, &io, buffer, length, &at, nullptr);
    return {s, static_cast<ULONG>(io.Information)};
  }
  static Result ntWrite(HANDLE h, const std::vector<std::uint8_t>& data, std::int64_t offset) {
    IO_STATUS_BLOCK io{};
    LARGE_INTEGER at;
    at.QuadPart = offset;
    NTSTATUS s = NtWriteFile(h, nullptr, nullptr, nullptr, &io, const_cast<std::uint8_t*>(data.data()),
                             static_cast<ULONG>(data.size()), &at, nullptr);
    return {s, static_cast<ULONG>(io.Information)};
  }
  // Reads at offset 0 while the service holds the read: `meanwhile` runs once the service
  // has it, then the service answers and the read's end is awaited (bounded).
  Result readWhileHeld(HANDLE h, std::vector<std::uint8_t>* buffer, const std::function<void()>& meanwhile) {
    struct State {
      std::vector<std::uint8_t> data;
      Result result{};
      std::atomic<bool> finished{false};
    };
    auto state = std::make_shared<State>();
    state->data.resize(buffer->size());
    script_.holdReads = true;
    std::thread reader([h, state] {
      state->result = ntRead(h, state->data.data(), static_cast<ULONG>(state->data.size()), 0);
      state->finished = true;
    });
    EXPECT_TRUE(hvx::test::waitUntil([&] { return script_.readWaiting(); }));
    EXPECT_FALSE(state->finished.load());
    meanwhile();
    script_.releaseReads();
    bool done = hvx::test::waitUntil([&] { return state->finished.load(); });
    if (done)
      reader.join();
    else
      reader.detach();
    EXPECT_TRUE(done);
    if (!done) return {STATUS_TIMEOUT, 0};
    *buffer = state->data;
    return state->result;
  }
  std::vector<Piece> piecesOf(std::uint8_t major) {
    std::vector<Piece> out;
    for (const auto& p : script_.pieces())
      if (p.major == major) out.push_back(p);
    return out;
  }

  TransferScript script_;
  std::unique_ptr<FileService> service_;
};

TEST_F(ReadWriteTest, ANonCachedReadGoesInDataBufferPiecesAndEndsAsTheServiceAnswers) {
  struct Case {
    const char* what;
    std::size_t fileSize;
    std::int64_t offset;
    std::uint32_t oversize;
    NTSTATUS status;
    ULONG bytes;
    std::vector<std::uint32_t> pieces;
  } cases[] = {
      {"the whole length", 100000, 0, 0, STATUS_SUCCESS, 100000, {65536, 34464}},
      {"a short second piece", 70000, 0, 0, STATUS_SUCCESS, 70000, {65536, 34464}},
      {"end of file on the second piece", 65536, 0, 0, STATUS_SUCCESS, 65536, {65536, 34464}},
      {"end of file on the first piece", 65536, 65536, 0, STATUS_END_OF_FILE, 0, {65536}},
      {"an answer larger than its piece", 100000, 0, 16, kUnexpectedNetworkError, 0, {65536}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> content = pattern(c.fileSize, 3);
    service_->add(u"\\X:\\SYS1\\data", content);
    HANDLE h = open(u"X:\\data", kShareAll);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    script_.clear();
    script_.oversize = c.oversize;
    std::vector<std::uint8_t> buffer(100000 + 64, 0xEE);
    Result r = ntRead(h, buffer.data(), 100000, c.offset);
    script_.oversize = 0;
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.information, c.bytes);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + r.information, content.begin() + c.offset));
    EXPECT_TRUE(std::all_of(buffer.begin() + 100000, buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));
    std::vector<std::uint32_t> lengths;
    for (const auto& p : piecesOf(rdr::kMajorRead)) {
      lengths.push_back(p.length);
      EXPECT_TRUE(p.dataBuffer);
    }
    EXPECT_EQ(lengths, c.pieces);
    CloseHandle(h);
  }
}

TEST_F(ReadWriteTest, AReadAtTheEndOfACachedFileFailsWithoutTheServiceAndEarlierReadsComeThroughTheCache) {
  struct Case {
    const char* what;
    DWORD access, share;
  } cases[] = {
      {"an exclusive open", GENERIC_READ | GENERIC_WRITE, 0},
      {"an image open", FILE_READ_DATA | FILE_EXECUTE, FILE_SHARE_READ},  // cached for its image flag
  };
  std::vector<std::uint8_t> content = pattern(20000, 9);
  service_->add(u"\\X:\\SYS1\\cached", content);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script_.clear();
    HANDLE h = CreateFileW(u"X:\\cached", c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<std::uint8_t> buffer(30000);
    Result r = ntRead(h, buffer.data(), 100, 20000);
    EXPECT_EQ(r.status, STATUS_END_OF_FILE);
    EXPECT_EQ(r.information, 0u);
    EXPECT_TRUE(piecesOf(rdr::kMajorRead).empty());
    // A read across the end is cut there; the cache's misses are paging reads from offset 0.
    r = ntRead(h, buffer.data(), 30000, 0);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    ASSERT_EQ(r.information, 20000u);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), buffer.begin()));
    auto reads = piecesOf(rdr::kMajorRead);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads[0].offset, 0u);
    // Read again: the cache answers.
    std::size_t before = reads.size();
    EXPECT_EQ(ntRead(h, buffer.data(), 5000, 1000).information, 5000u);
    EXPECT_EQ(piecesOf(rdr::kMajorRead).size(), before);
    CloseHandle(h);
  }
}

TEST_F(ReadWriteTest, CachedWritesReachTheServiceThroughTheLazyWriterWhileTheFileStaysOpen) {
  service_->add(u"\\X:\\SYS1\\lazy");
  HANDLE h = open(u"X:\\lazy", 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<std::uint8_t> data = pattern(50000, 21);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &done, nullptr));
  EXPECT_EQ(done, data.size());
  // The lazy writer's callback holds the slot; its paging writes must not wait for it.
  ASSERT_TRUE(hvx::test::waitUntil([&] { return service_->content(u"\\X:\\SYS1\\lazy") == data; }));
  // The slot is free again: the same handle reads its data back.
  std::vector<std::uint8_t> back(data.size());
  OVERLAPPED at{};
  ASSERT_TRUE(ReadFile(h, back.data(), static_cast<DWORD>(back.size()), &done, &at));
  EXPECT_EQ(back, data);
  CloseHandle(h);
  EXPECT_EQ(service_->content(u"\\X:\\SYS1\\lazy"), data);
}

TEST_F(ReadWriteTest, AFlushAfterACachedWriteReachesTheServiceWithEveryByteThere) {
  service_->add(u"\\X:\\SYS1\\flushed");
  HANDLE h = open(u"X:\\flushed", 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<std::uint8_t> data = pattern(70000, 5);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &done, nullptr));
  ASSERT_TRUE(FlushFileBuffers(h));
  auto flushes = script_.flushed();
  ASSERT_EQ(flushes.size(), 1u);
  EXPECT_EQ(flushes[0], data);
  CloseHandle(h);
}

TEST_F(ReadWriteTest, EveryByteWrittenReachesTheServiceCachedAndNonCached) {
  struct Case {
    const char* what;
    DWORD share;
  } cases[] = {{"cached", 0}, {"non-cached", kShareAll}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script_.clear();
    HANDLE h = open(u"X:\\written", c.share, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // A large piece, then a small one behind it.
    std::vector<std::uint8_t> big = pattern(300000, 5), small = pattern(100, 77);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, big.data(), static_cast<DWORD>(big.size()), &done, nullptr));
    EXPECT_EQ(done, big.size());
    ASSERT_TRUE(WriteFile(h, small.data(), static_cast<DWORD>(small.size()), &done, nullptr));
    std::vector<std::uint8_t> all(big.size() + small.size());
    std::copy(small.begin(), small.end(), std::copy(big.begin(), big.end(), all.begin()));
    std::vector<std::uint8_t> back(all.size() + 10);
    OVERLAPPED at{};
    ASSERT_TRUE(ReadFile(h, back.data(), static_cast<DWORD>(back.size()), &done, &at));
    EXPECT_EQ(done, all.size());
    back.resize(done);
    EXPECT_EQ(back, all);
    CloseHandle(h);
    // Also the last bytes, still dirty in the cache when the handle (with generic rights only) closes.
    ASSERT_TRUE(hvx::test::waitUntil([&] { return service_->content(u"\\X:\\SYS1\\written") == all; }));
    if (c.share == 0) continue;
    // Non-cached: the large write in mapped pieces of at most 0x40000, the small one copied.
    std::vector<std::pair<std::uint32_t, bool>> writes;
    for (const auto& p : piecesOf(rdr::kMajorWrite)) writes.emplace_back(p.length, p.dataBuffer);
    std::vector<std::pair<std::uint32_t, bool>> expected = {{0x40000, false}, {300000 - 0x40000, false}, {100, true}};
    EXPECT_EQ(writes, expected);
  }
}

TEST_F(ReadWriteTest, AppendOffsetsAreResolvedAndOtherNegativeOrWrappingOffsetsRefused) {
  service_->add(u"\\X:\\SYS1\\log", pattern(1000, 1));
  HANDLE h = open(u"X:\\log", kShareAll);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<std::uint8_t> tail = pattern(500, 50);
  Result r = ntWrite(h, tail, -1);  // to the end of the file
  EXPECT_EQ(r.status, STATUS_SUCCESS);
  EXPECT_EQ(r.information, 500u);
  r = ntWrite(h, tail, -1);  // the end has moved with the first append
  EXPECT_EQ(r.status, STATUS_SUCCESS);
  auto writes = piecesOf(rdr::kMajorWrite);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].offset, 1000u);
  EXPECT_EQ(writes[1].offset, 1500u);
  EXPECT_EQ(service_->content(u"\\X:\\SYS1\\log").size(), 2000u);
  for (std::int64_t offset : {std::int64_t{-5}, std::int64_t{-3}, INT64_MAX - 100}) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(ntWrite(h, tail, offset).status, STATUS_INVALID_PARAMETER);
    std::vector<std::uint8_t> buffer(500);
    EXPECT_EQ(ntRead(h, buffer.data(), 500, offset).status, STATUS_INVALID_PARAMETER);
  }
  EXPECT_EQ(piecesOf(rdr::kMajorWrite).size(), 2u);
  EXPECT_TRUE(piecesOf(rdr::kMajorRead).empty());
  CloseHandle(h);
}

TEST_F(ReadWriteTest, APartlyFailedExtendingWriteRaisesTheSizesOnlyToTheBytesWritten) {
  service_->add(u"\\X:\\SYS1\\full", pattern(1000, 1));
  HANDLE h = open(u"X:\\full", kShareAll);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  script_.failWrite = 1;  // the first piece takes half and fails
  Result r = ntWrite(h, pattern(20000, 2), 1000);
  script_.failWrite = 0;
  EXPECT_EQ(r.status, STATUS_DISK_FULL);
  EXPECT_EQ(r.information, 10000u);
  // The file's end is where the service's data ends: an append lands there.
  EXPECT_EQ(ntWrite(h, pattern(10, 3), -1).status, STATUS_SUCCESS);
  auto writes = piecesOf(rdr::kMajorWrite);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1].offset, 11000u);
  EXPECT_EQ(service_->content(u"\\X:\\SYS1\\full").size(), 11010u);
  CloseHandle(h);
}

TEST_F(ReadWriteTest, DirtyCachedPagesAreWrittenBackBeforeTheServiceIsReadOrWrittenAroundThem) {
  struct Case {
    const char* what;
    const char16_t* name;
    const char16_t* path;
    DWORD share, flags;
  } cases[] = {
      // A shared open turns caching off for the file: its read must see the cached bytes.
      {"caching turned off", u"X:\\off", u"\\X:\\SYS1\\off", kShareAll, 0},
      // A non-cached write on a file that stays cached must not be overwritten by them later.
      {"a non-cached write", u"X:\\direct", u"\\X:\\SYS1\\direct", 0, FILE_FLAG_NO_BUFFERING},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    service_->add(c.path, std::vector<std::uint8_t>(8192, 0));
    HANDLE cached = open(c.name, 0);
    ASSERT_NE(cached, INVALID_HANDLE_VALUE);
    auto openDirect = [&] {
      return CreateFileW(c.name, GENERIC_READ | GENERIC_WRITE, c.share, nullptr, OPEN_EXISTING, c.flags, nullptr);
    };
    // A handle that keeps the file cached sees the bytes made dirty after its open.
    HANDLE direct = c.flags ? openDirect() : INVALID_HANDLE_VALUE;
    std::vector<std::uint8_t> dirty(8192, 0xAA);
    DWORD done = 0;
    // Once the lazy writer has taken a first byte, its next pass is a while away.
    ASSERT_TRUE(WriteFile(cached, dirty.data(), 1, &done, nullptr));
    ASSERT_TRUE(hvx::test::waitUntil([&] { return service_->content(c.path)[0] == 0xAA; }));
    ASSERT_TRUE(WriteFile(cached, dirty.data() + 1, 8191, &done, nullptr));
    if (!c.flags) direct = openDirect();
    ASSERT_NE(direct, INVALID_HANDLE_VALUE);
    std::vector<std::uint8_t> expected = dirty;
    if (c.flags) {
      EXPECT_EQ(ntWrite(direct, std::vector<std::uint8_t>(100, 0x55), 4096).status, STATUS_SUCCESS);
      std::fill(expected.begin() + 4096, expected.begin() + 4196, 0x55);
    } else {
      std::vector<std::uint8_t> buffer(8192);
      EXPECT_EQ(ntRead(direct, buffer.data(), 8192, 0).information, 8192u);
      EXPECT_EQ(buffer, dirty);
    }
    std::size_t closes = of(service_->seen(), rdr::kMajorClose).size();
    CloseHandle(cached);
    CloseHandle(direct);
    ASSERT_TRUE(hvx::test::waitUntil([&] { return of(service_->seen(), rdr::kMajorClose).size() >= closes + 2; }));
    EXPECT_EQ(service_->content(c.path), expected);
  }
}

TEST_F(ReadWriteTest, ASecondOpenOfACachedFileKeepsItsUnwrittenData) {
  service_->add(u"\\X:\\SYS1\\twice");
  HANDLE first = open(u"X:\\twice", 0);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  std::vector<std::uint8_t> data = pattern(20000, 31);
  DWORD done = 0;
  // Once the lazy writer has taken a first byte, its next pass is a while away.
  ASSERT_TRUE(WriteFile(first, data.data(), 1, &done, nullptr));
  ASSERT_TRUE(hvx::test::waitUntil([&] { return service_->content(u"\\X:\\SYS1\\twice").size() == 1; }));
  ASSERT_TRUE(WriteFile(first, data.data() + 1, static_cast<DWORD>(data.size() - 1), &done, nullptr));
  // The second open's answer gives the service's size, 1; the cached bytes beyond it must not
  // be cut when they are written back.
  HANDLE second = open(u"X:\\twice", 0);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  // Nor does the file look shorter to it than what was written.
  std::vector<std::uint8_t> tail(100);
  Result r = ntRead(second, tail.data(), 100, 19900);
  EXPECT_EQ(r.status, STATUS_SUCCESS);
  EXPECT_EQ(r.information, 100u);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), data.begin() + 19900));
  CloseHandle(first);
  CloseHandle(second);
  ASSERT_TRUE(hvx::test::waitUntil([&] { return of(service_->seen(), rdr::kMajorClose).size() >= 2; }));
  EXPECT_EQ(service_->content(u"\\X:\\SYS1\\twice"), data);
}

TEST_F(ReadWriteTest, AsynchronousReadsWritesAndLocksCompleteFromTheWorker) {
  std::vector<std::uint8_t> content = pattern(40000, 11);
  service_->add(u"\\X:\\SYS1\\async", content);
  HANDLE h = openAsync(u"X:\\async");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A read the service holds stays outstanding until it answers, then completes as a
  // synchronous one would.
  std::vector<std::uint8_t> buffer(40000);
  Result r = readWhileHeld(h, &buffer, [] {});
  EXPECT_EQ(r.status, STATUS_SUCCESS);
  EXPECT_EQ(r.information, 40000u);
  EXPECT_EQ(buffer, content);
  // A large asynchronous write: its buffer is locked for the worker and mapped to the service.
  std::vector<std::uint8_t> data = pattern(70000, 13);
  EXPECT_EQ(ntWrite(h, data, 0).information, 70000u);
  EXPECT_EQ(service_->content(u"\\X:\\SYS1\\async"), data);
  // A lock and its unlock.
  OVERLAPPED at{};
  at.Offset = 100;
  EXPECT_TRUE(LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 50, 0, &at));
  EXPECT_TRUE(UnlockFileEx(h, 0, 50, 0, &at));
  ASSERT_EQ(script_.locks().size(), 2u);
  EXPECT_EQ(script_.locks()[0].minor, kLock);
  EXPECT_EQ(script_.locks()[1].minor, kUnlockSingle);
  CloseHandle(h);
}

TEST_F(ReadWriteTest, ACachedAsynchronousWriteThatMustReadFirstGoesToTheWorker) {
  std::vector<std::uint8_t> content = pattern(20000, 17);
  service_->add(u"\\X:\\SYS1\\partial", content);
  HANDLE h = openAsync(u"X:\\partial", 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Part of a page not yet cached: the copy cannot be done without reading the page.
  std::vector<std::uint8_t> data(100, 0xC3);
  Result r = ntWrite(h, data, 5000);
  EXPECT_EQ(r.status, STATUS_SUCCESS);
  EXPECT_EQ(r.information, 100u);
  std::copy(data.begin(), data.end(), content.begin() + 5000);
  CloseHandle(h);
  ASSERT_TRUE(hvx::test::waitUntil([&] { return service_->content(u"\\X:\\SYS1\\partial") == content; }));
  auto reads = piecesOf(rdr::kMajorRead);
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads[0].offset, 4096u);
}

TEST_F(ReadWriteTest, AReadWhoseServiceGoesAwayFailsAndSoDoLaterOnes) {
  service_->add(u"\\X:\\SYS1\\gone", pattern(1000, 5));
  HANDLE h = open(u"X:\\gone", kShareAll);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The service's slot goes while it holds the read.
  std::vector<std::uint8_t> buffer(1000);
  Result r = readWhileHeld(h, &buffer, [&] {
    std::uint8_t in[4], out[20];
    bo::putLe32(in, 0, rdr::slotHandle(rdr::SERVICE_SLOT_MAIN));
    EXPECT_EQ(control(false, rdr::IOCTL_RDR_UNREGISTER_SLOT, in, 4, out, 20).status, STATUS_SUCCESS);
  });
  EXPECT_EQ(r.status, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(r.information, 0u);
  EXPECT_EQ(ntRead(h, buffer.data(), 1000, 0).status, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(ntWrite(h, buffer, 0).status, STATUS_UNSUCCESSFUL);
  CloseHandle(h);
}

TEST_F(ReadWriteTest, LockRequestsCarryTheirRangeAndConflictsAreTheServices) {
  service_->add(u"\\X:\\SYS1\\locked", pattern(1000, 1));
  HANDLE a = open(u"X:\\locked", kShareAll), b = open(u"X:\\locked", kShareAll);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  at.Offset = 0x10;
  at.OffsetHigh = 1;
  ASSERT_TRUE(LockFileEx(a, LOCKFILE_EXCLUSIVE_LOCK, 0, 0x100, 0, &at));
  auto seen = script_.locks();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].minor, kLock);
  EXPECT_EQ(seen[0].flags, kExclusive);
  EXPECT_EQ(seen[0].offset, 0x100000010u);
  EXPECT_EQ(seen[0].length, 0x100u);
  struct Case {
    HANDLE handle;
    DWORD flags;
    DWORD offset;
    bool granted;
  } cases[] = {
      {b, LOCKFILE_FAIL_IMMEDIATELY, 0x80, false},                            // shared inside a's range
      {b, LOCKFILE_EXCLUSIVE_LOCK, 0x10F, false},                             // touching its last byte
      {b, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0x110, true},  // just behind it
      {a, LOCKFILE_EXCLUSIVE_LOCK, 0x20, true},                               // the holder itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    OVERLAPPED o{};
    o.Offset = c.offset;
    o.OffsetHigh = 1;
    EXPECT_EQ(LockFileEx(c.handle, c.flags, 0, 1, 0, &o) != FALSE, c.granted);
    if (!c.granted) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
    }
  }
  // An unlock of a range never locked is refused; the right one lets b in.
  OVERLAPPED o{};
  o.Offset = 0x11;
  o.OffsetHigh = 1;
  EXPECT_FALSE(UnlockFileEx(a, 0, 0x100, 0, &o));
  EXPECT_TRUE(UnlockFileEx(a, 0, 0x100, 0, &at));
  o.Offset = 0x80;
  EXPECT_TRUE(LockFileEx(b, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o));
  for (const auto& l : script_.locks()) EXPECT_NE(l.hostHandle, 0u);
  CloseHandle(a);
  CloseHandle(b);
}

}  // namespace
