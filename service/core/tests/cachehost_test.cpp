// Open files through the block cache against the simulated host: sequential reads in
// read-ahead pieces, dirty victims, flush failures, reuse by version stamp, holes past the
// host's end of file, deferred size changes, share modes, failed closes and dropped sessions.
// The cache's invariants are checked after every step; the host's request log shows what
// went over the line.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "blockcache.h"
#include "cacheinvariants.h"
#include "corestation.h"
#include "coretables.h"
#include "filecacheentry.h"
#include "openfilehandle.h"

using namespace coretest;

namespace {

// What a request line of the host's log says.
struct Logged {
  std::string function;
  std::uint64_t offset = 0, length = 0, readAhead = 0, size = 0;
};

std::uint64_t field(const std::string& line, const char* key) {
  std::size_t at = line.find(std::string(" ") + key + "=");
  return at == std::string::npos ? 0 : std::stoull(line.substr(at + std::strlen(key) + 2));
}

std::vector<unsigned char> pattern(std::size_t n, unsigned seed = 1) {
  std::vector<unsigned char> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>((i * 131 + seed * 17 + i / 251) & 0xFF);
  return v;
}

class CachedFiles : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    resetCache(poolBytes);
  }
  // A fresh pool of this size.
  void resetCache(std::uint32_t bytes) {
    pool = std::make_unique<BlockCache>();
    ASSERT_EQ(pool->setUpCache(bytes), CLIENT_OK);
  }
  BlockCache& cache() { return *pool; }
  void prepare(const std::filesystem::path& served) override { std::filesystem::create_directories(served / "D"); }

  void put(const char* name, const std::vector<unsigned char>& bytes) {
    std::ofstream(station->served() / "D" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<unsigned char> onHost(const char* name) {
    flush();
    std::ifstream in(station->served() / "D" / name, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::unique_ptr<OpenFileHandle> handle(const char* name, BlockCache* other = nullptr) {
    std::u16string n(name, name + std::strlen(name));
    PiBsString p(u"/D/"), nm(n);
    PiBsWDH* w = session->findWorkingDirectory(p);
    return std::make_unique<OpenFileHandle>('E', session.get(), p, nm, w, other ? other : &cache());
  }
  // An existing file opened with these modes.
  std::unique_ptr<OpenFileHandle> open(const char* name, std::uint32_t access, std::uint32_t share, int cacheMode = 2,
                                       BlockCache* other = nullptr) {
    auto h = handle(name, other);
    EXPECT_EQ(h->open(access, share, BSOpenExisting, 0, cacheMode, 0, 0), CLIENT_OK) << name;
    return h;
  }
  // A new file, read-write.
  std::unique_ptr<OpenFileHandle> created(const char* name, std::uint32_t share = BSShareDenyReadWrite,
                                          int cacheMode = 2) {
    auto h = handle(name);
    std::uint32_t action = 0;
    EXPECT_EQ(h->create(BSAccessReadWrite, share, BSReplaceOrCreate, 0, 0, 0, cacheMode, 0, nullptr, &action),
              CLIENT_OK)
        << name;
    return h;
  }
  // Everything the handle reads from position on, in requests of step bytes.
  std::vector<unsigned char> readAll(OpenFileHandle& h, std::uint32_t step, std::uint32_t size) {
    std::vector<unsigned char> out(size);
    for (std::uint32_t at = 0; at < size; at += step) {
      std::uint32_t got = 0;
      EXPECT_EQ(h.read(out.data() + at, 0, at, std::min(step, size - at), 2, 0, &got), CLIENT_OK) << at;
      EXPECT_EQ(got, std::min(step, size - at)) << at;
      EXPECT_CACHE_SOUND(cache());
    }
    return out;
  }
  std::vector<Logged> logged(const char* function, std::size_t since = 0) {
    std::vector<Logged> out;
    std::vector<std::string> lines = station->logLines();
    for (std::size_t i = since; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      if (l.find(std::string(" ") + function + " ") == std::string::npos) continue;
      out.push_back({function, field(l, "offset"), field(l, "length"), field(l, "readahead"), field(l, "size")});
    }
    return out;
  }
  std::size_t mark() { return station->logLines().size(); }

  std::uint32_t poolBytes = 0x40000;
  std::unique_ptr<BlockCache> pool;
};

TEST_F(CachedFiles, SequentialReadsFetchTheFileInReadAheadPieces) {
  auto data = pattern(0x20000);
  put("seq", data);
  auto h = open("seq", BSAccessRead, BSShareDenyReadWrite);
  ASSERT_NE(h->entry, nullptr);
  std::size_t from = mark();
  EXPECT_EQ(readAll(*h, 0x4000, 0x20000), data);
  // 16 KB asked and 16 KB read ahead; then, sequential, 32 KB ahead with a 32 KB hint, until
  // the host's end of file. Everything else came from the cache().
  std::vector<Logged> reads = logged("ReadFile", from);
  ASSERT_EQ(reads.size(), 3u);
  struct Expected {
    std::uint64_t offset, length, readAhead;
  } expected[] = {{0, 0x8000, 0}, {0x8000, 0xC000, 0x8000}, {0x14000, 0xC000, 0x8000}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(reads[i].offset, expected[i].offset) << i;
    EXPECT_EQ(reads[i].length, expected[i].length) << i;
    EXPECT_EQ(reads[i].readAhead, expected[i].readAhead) << i;
  }
  EXPECT_EQ(h->close(0), CLIENT_OK);
  EXPECT_CACHE_SOUND(cache());
  EXPECT_EQ(h->file.getAttr()->accessPattern, BSPatternWholeFile);
}

TEST_F(CachedFiles, ReopenWithTheSameStampReadsNothingAChangedStampDropsTheBlocks) {
  auto data = pattern(5000);
  put("again", data);
  auto h = open("again", BSAccessRead, BSShareDenyReadWrite);
  EXPECT_EQ(readAll(*h, 1000, 5000), data);
  ASSERT_EQ(h->close(0), CLIENT_OK);
  EXPECT_EQ(cache().entryList().size(), 1u) << "kept for a later open";
  EXPECT_CACHE_SOUND(cache());

  std::size_t from = mark();
  auto again = open("again", BSAccessRead, BSShareDenyReadWrite);
  EXPECT_EQ(readAll(*again, 5000, 5000), data);
  EXPECT_TRUE(logged("ReadFile", from).empty()) << "served from the kept blocks";
  ASSERT_EQ(again->close(0), CLIENT_OK);

  // Changed through an uncached handle: the host gives the file a new stamp.
  auto writer = open("again", BSAccessReadWrite, BSShareDenyReadWrite, 1);
  EXPECT_EQ(writer->entry, nullptr);
  const unsigned char changed[] = "CHANGED";
  ASSERT_EQ(writer->write(changed, 0, 10, 7, 1, 1), CLIENT_OK);
  ASSERT_EQ(writer->close(0), CLIENT_OK);
  std::copy_n(changed, 7, data.begin() + 10);

  from = mark();
  auto third = open("again", BSAccessRead, BSShareDenyReadWrite);
  EXPECT_EQ(readAll(*third, 5000, 5000), data);
  EXPECT_FALSE(logged("ReadFile", from).empty()) << "the old blocks were dropped";
  EXPECT_EQ(third->close(0), CLIENT_OK);
  EXPECT_CACHE_SOUND(cache());
}

TEST_F(CachedFiles, AHoleReadsAsZerosBetweenHostDataAndCachedData) {
  auto host = pattern(600);
  put("hole", host);
  auto h = open("hole", BSAccessReadWrite, BSShareDenyReadWrite);
  auto written = pattern(476, 9);
  ASSERT_EQ(h->write(written.data(), 0, 1024, 476, 2, 0), CLIENT_OK);
  EXPECT_CACHE_SOUND(cache());
  std::vector<unsigned char> out(1500, 0xEE);
  std::uint32_t got = 0;
  ASSERT_EQ(h->read(out.data(), 0, 0, 1500, 2, 0, &got), CLIENT_OK);
  EXPECT_EQ(got, 1500u);
  std::vector<unsigned char> expected = host;
  expected.resize(1024, 0);
  expected.insert(expected.end(), written.begin(), written.end());
  EXPECT_EQ(out, expected);
  EXPECT_CACHE_SOUND(cache());
  ASSERT_EQ(h->close(1), CLIENT_OK);
  EXPECT_EQ(onHost("hole"), expected);
}

TEST_F(CachedFiles, ADirtyVictimIsWrittenBeforeItsBlockIsTaken) {
  resetCache(0x2000);  // eight blocks
  put("other", pattern(2048, 3));
  auto w = created("victim");
  auto data = pattern(0x2000, 5);
  ASSERT_EQ(w->write(data.data(), 0, 0, 0x2000, 2, 0), CLIENT_OK);
  std::size_t from = mark();
  EXPECT_TRUE(logged("WriteFile", from).empty()) << "all in the cache";
  EXPECT_EQ(cache().getFreeBytes(), 0u);
  EXPECT_CACHE_SOUND(cache());

  auto r = open("other", BSAccessRead, BSShareDenyReadWrite);
  std::vector<unsigned char> out(100);
  std::uint32_t got = 0;
  ASSERT_EQ(r->read(out.data(), 0, 0, 100, 2, 0, &got), CLIENT_OK);
  EXPECT_CACHE_SOUND(cache());
  std::vector<std::string> since = station->requestsSince(0);
  auto writes = logged("WriteFile", from);
  ASSERT_EQ(writes.size(), 1u) << "all eight full blocks in one request";
  EXPECT_EQ(writes[0].length, 0x2000u);
  EXPECT_EQ(onHost("victim"), data) << "written before the block was reused";
  EXPECT_EQ(r->close(0), CLIENT_OK);
  EXPECT_EQ(w->close(0), CLIENT_OK);
  EXPECT_CACHE_SOUND(cache());
}

TEST_F(CachedFiles, DirtyBlocksGoOutInRunsOfFullBlocks) {
  auto w = created("runs");
  // Blocks 3 to 5 full and block 7, written in a scattered order; then block 4 made short.
  auto data = pattern(7 * 1024, 2);
  for (std::uint32_t block : {7u, 5u, 3u, 4u, 1u, 2u, 6u})
    ASSERT_EQ(w->write(data.data() + (block - 1) * 1024, 0, (block - 1) * 1024, 1024, 2, 0), CLIENT_OK);
  ASSERT_EQ(w->commit(), CLIENT_OK);
  std::size_t from = mark();
  // Rewrite 3, 4, 5 and 7 only.
  for (std::uint32_t block : {7u, 4u, 3u, 5u}) {
    data[(block - 1) * 1024] ^= 0xFF;
    ASSERT_EQ(w->write(data.data() + (block - 1) * 1024, 0, (block - 1) * 1024, 1024, 2, 0), CLIENT_OK);
  }
  ASSERT_EQ(w->commit(), CLIENT_OK);
  auto writes = logged("WriteFile", from);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].offset, 2048u);
  EXPECT_EQ(writes[0].length, 3072u);
  EXPECT_EQ(writes[1].offset, 6144u);
  EXPECT_EQ(writes[1].length, 1024u);
  EXPECT_EQ(onHost("runs"), data);

  ASSERT_EQ(w->close(1), CLIENT_OK);
  EXPECT_CACHE_SOUND(cache());

  // A short block ends its run: blocks 3 and 4 (short), then 5 and 7 on their own.
  auto s = created("short");
  std::vector<unsigned char> expected(7 * 1024, 0);
  struct Piece {
    std::uint32_t at, length;
  } pieces[] = {{2048, 1024}, {3072, 500}, {4096, 1024}, {6144, 1024}};
  for (const Piece& p : pieces) {
    ASSERT_EQ(s->write(data.data() + p.at, 0, p.at, p.length, 2, 0), CLIENT_OK);
    std::copy_n(data.begin() + p.at, p.length, expected.begin() + p.at);
  }
  from = mark();
  ASSERT_EQ(s->close(1), CLIENT_OK);
  writes = logged("WriteFile", from);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].offset, 2048u);
  EXPECT_EQ(writes[0].length, 1524u);
  EXPECT_EQ(writes[1].offset, 4096u);
  EXPECT_EQ(writes[2].offset, 6144u);
  EXPECT_EQ(onHost("short"), expected);
  EXPECT_CACHE_SOUND(cache());
}

TEST_F(CachedFiles, AFailedWriteThroughLeavesNoCopyInTheCache) {
  start("fail-write 1 code 28\n");
  resetCache(poolBytes);
  auto data = pattern(1500, 15);
  put("through", data);
  auto h = open("through", BSAccessReadWrite, BSShareDenyWrite);
  readAll(*h, 1500, 1500);
  ASSERT_NE(h->entry->findBlock(1), nullptr);
  const unsigned char change[] = "changed";
  EXPECT_EQ(h->write(change, 0, 100, 7, 2, 0), 28);
  EXPECT_EQ(h->entry->findBlock(1), nullptr) << "the block held bytes the host refused";
  EXPECT_CACHE_SOUND(cache());
  EXPECT_EQ(readAll(*h, 1500, 1500), data);
  EXPECT_EQ(h->close(0), CLIENT_OK);
}

TEST_F(CachedFiles, AFlushFailingMidRunKeepsTheRestDirtyAndTellsItAtClose) {
  start("fail-write 2 code 28\n");
  resetCache(poolBytes);
  auto w = created("midrun");
  auto data = pattern(5120, 4);
  ASSERT_EQ(w->write(data.data(), 0, 0, 3072, 2, 0), CLIENT_OK);
  ASSERT_EQ(w->write(data.data() + 4096, 0, 4096, 1024, 2, 0), CLIENT_OK);
  // The close asks for replies: run 1-3 is taken, the run of block 5 fails.
  EXPECT_EQ(w->close(1), 28);
  EXPECT_TRUE(cache().entryList().empty()) << "a failed close leaves no blocks of the file";
  EXPECT_EQ(cache().getFreeBytes(), poolBytes);
  EXPECT_CACHE_SOUND(cache());
  std::vector<unsigned char> host = onHost("midrun");
  ASSERT_GE(host.size(), 3072u);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 3072, host.begin()));
}

TEST_F(CachedFiles, WriteCommitAndCloseKeepEveryByteUnderWriteFailures) {
  start("fail-write 1 code 28\nfail-write 2 code 5\n");
  resetCache(poolBytes);
  // Deny-write with cacheMode 0: cached writes whose flushes the host answers.
  auto w = created("trip", BSShareDenyWrite, 0);
  auto data = pattern(6000, 6);
  for (std::uint32_t at = 0; at < 6000; at += 1500) ASSERT_EQ(w->write(data.data() + at, 0, at, 1500, 0, 0), CLIENT_OK);
  EXPECT_EQ(w->commit(), 28) << "the first WriteFile fails";
  EXPECT_EQ(w->written, 1u);
  ASSERT_NE(w->entry, nullptr);
  std::uint32_t dirty = 0;
  for (auto& [n, b] : w->entry->blocks) dirty += b->dirty;
  EXPECT_EQ(dirty, 6u) << "nothing taken, nothing lost";
  EXPECT_CACHE_SOUND(cache());
  // A read over a block whose write failed tells the failure instead of reading old data.
  std::vector<unsigned char> out(6000);
  std::uint32_t got = 0;
  ASSERT_EQ(w->setSize(7000, 2, 0), CLIENT_OK);
  EXPECT_EQ(w->read(out.data(), 0, 5000, 1500, 0, 0, &got), 5) << "its flush, the second WriteFile, fails";
  EXPECT_CACHE_SOUND(cache());
  EXPECT_EQ(w->commit(), CLIENT_OK) << "retried: now taken";
  EXPECT_EQ(w->commit(), CLIENT_OK) << "nothing left to write";
  ASSERT_EQ(w->close(1), CLIENT_OK);
  data.resize(7000, 0);
  EXPECT_EQ(onHost("trip"), data);
  EXPECT_CACHE_SOUND(cache());
}

TEST_F(CachedFiles, DeferredSizeChangesGoOutAtCommitCloseOrAReadOfTheLastHostBlock) {
  auto data = pattern(10240, 7);
  for (const char* f : {"t1", "t2", "t3"}) put(f, data);
  std::size_t from = mark();
  {
    auto h = open("t1", BSAccessReadWrite, BSShareDenyReadWrite);
    ASSERT_EQ(h->setSize(3000, 2, 0), CLIENT_OK);
    EXPECT_TRUE(logged("ChangeFileSize", from).empty()) << "kept back while exclusive";
    ASSERT_EQ(h->commit(), CLIENT_OK);
    auto sizes = logged("ChangeFileSize", from);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].size, 3000u);
    ASSERT_EQ(h->close(0), CLIENT_OK);
    EXPECT_EQ(onHost("t1").size(), 3000u);
  }
  from = mark();
  {
    auto h = open("t2", BSAccessReadWrite, BSShareDenyReadWrite);
    ASSERT_EQ(h->setSize(2000, 2, 0), CLIENT_OK);
    std::uint32_t got = 0;
    std::vector<unsigned char> out(2000);
    ASSERT_EQ(h->read(out.data(), 0, 0, 2000, 2, 0, &got), CLIENT_OK);
    EXPECT_TRUE(logged("ChangeFileSize", from).empty()) << "the read does not reach the host's last block";
    ASSERT_EQ(h->close(0), CLIENT_OK);
    std::vector<std::string> names = station->requestsSince(0);
    auto change = std::find(names.rbegin(), names.rend(), "ChangeFileSize");
    auto close = std::find(names.rbegin(), names.rend(), "CloseFile");
    EXPECT_TRUE(change != names.rend() && close < change) << "the size goes before the close";
    EXPECT_EQ(onHost("t2").size(), 2000u);
  }
  from = mark();
  {
    auto h = open("t3", BSAccessReadWrite, BSShareDenyReadWrite);
    ASSERT_EQ(h->setSize(10000, 2, 0), CLIENT_OK);
    std::uint32_t got = 0;
    std::vector<unsigned char> out(500);
    ASSERT_EQ(h->read(out.data(), 0, 9500, 500, 2, 0, &got), CLIENT_OK);
    auto sizes = logged("ChangeFileSize", from);
    ASSERT_EQ(sizes.size(), 1u) << "the read covers block 10, which holds the host's last byte";
    EXPECT_EQ(onHost("t3").size(), 10000u);
    ASSERT_EQ(h->close(0), CLIENT_OK);
  }
  EXPECT_CACHE_SOUND(cache());
}

TEST_F(CachedFiles, TruncatedDataNeverReappear) {
  auto data = pattern(10240, 8);
  put("shrink", data);
  auto h = open("shrink", BSAccessReadWrite, BSShareDenyReadWrite);
  std::vector<unsigned char> all = readAll(*h, 4096, 10240);
  ASSERT_EQ(all, data);
  ASSERT_EQ(h->setSize(3000, 2, 0), CLIENT_OK);
  EXPECT_CACHE_SOUND(cache());
  // Grown again, by a size change and by a write past the end.
  ASSERT_EQ(h->setSize(6000, 2, 0), CLIENT_OK);
  const unsigned char tail[] = "tail";
  ASSERT_EQ(h->write(tail, 0, 8000, 4, 2, 0), CLIENT_OK);
  std::vector<unsigned char> expected(data.begin(), data.begin() + 3000);
  expected.resize(8000, 0);
  expected.insert(expected.end(), tail, tail + 4);
  std::vector<unsigned char> out(8004, 0xEE);
  std::uint32_t got = 0;
  ASSERT_EQ(h->read(out.data(), 0, 0, 8004, 2, 0, &got), CLIENT_OK);
  EXPECT_EQ(got, 8004u);
  EXPECT_EQ(out, expected);
  EXPECT_CACHE_SOUND(cache());
  ASSERT_EQ(h->close(0), CLIENT_OK);
  EXPECT_EQ(onHost("shrink"), expected);
}

TEST_F(CachedFiles, ExclusiveWritesStayCachedDenyWriteGoesThrough) {
  auto data = pattern(1500, 10);
  for (const char* f : {"x3", "x2", "xn"}) put(f, data);
  const unsigned char ten[] = "0123456789";
  struct Case {
    const char* file;
    std::uint32_t share;
    bool readFirst;
    std::size_t writesAtOnce;
    bool blockDirty;
  } cases[] = {{"x3", BSShareDenyReadWrite, true, 0, true},
               {"x2", BSShareDenyWrite, true, 1, false},
               {"xn", BSShareDenyReadWrite, false, 1, false}};
  for (const Case& c : cases) {
    auto h = open(c.file, BSAccessReadWrite, c.share);
    ASSERT_NE(h->entry, nullptr) << c.file;
    if (c.readFirst) readAll(*h, 1500, 1500);
    std::size_t from = mark();
    ASSERT_EQ(h->write(ten, 0, 1500, 10, 2, 0), CLIENT_OK) << c.file;
    flush();
    EXPECT_EQ(logged("WriteFile", from).size(), c.writesAtOnce) << c.file;
    CacheBlock* last = h->entry->findBlock(2);
    EXPECT_EQ(last != nullptr && last->dirty == 1, c.blockDirty) << c.file;
    EXPECT_CACHE_SOUND(cache());
    ASSERT_EQ(h->close(0), CLIENT_OK);
    std::vector<unsigned char> expected = data;
    expected.insert(expected.end(), ten, ten + 10);
    EXPECT_EQ(onHost(c.file), expected) << c.file;
  }
}

TEST_F(CachedFiles, AFailedCloseWithReadersAttachedDropsTheBlocks) {
  start("fail-write 1 code 28\n");
  resetCache(poolBytes);
  auto data = pattern(3000, 11);
  put("shared", data);
  auto writer = open("shared", BSAccessReadWrite, BSShareDenyNone, 0);
  auto reader = open("shared", BSAccessRead, BSShareDenyNone, 0);
  ASSERT_TRUE(writer->entry && writer->entry == reader->entry);
  const unsigned char change[] = "lost";
  ASSERT_EQ(writer->write(change, 0, 0, 4, 0, 0), CLIENT_OK);
  EXPECT_EQ(writer->close(1), 28);
  ASSERT_NE(reader->entry, nullptr) << "the reader keeps the entry";
  EXPECT_TRUE(reader->entry->blocks.empty()) << "blocks the host may not have are gone";
  EXPECT_CACHE_SOUND(cache());
  std::vector<unsigned char> out(3000);
  std::uint32_t got = 0;
  ASSERT_EQ(reader->read(out.data(), 0, 0, 3000, 2, 0, &got), CLIENT_OK);
  EXPECT_EQ(out, data) << "the reader sees what the host has";
  EXPECT_EQ(reader->close(0), CLIENT_OK);
  EXPECT_CACHE_SOUND(cache());
}

TEST_F(CachedFiles, FourGigabytesAndAppendPositions) {
  put("big", pattern(1024, 12));
  auto h = open("big", BSAccessReadWrite, BSShareDenyReadWrite);
  std::vector<unsigned char> buffer(0x2000);
  std::uint32_t got = 0;
  EXPECT_EQ(h->read(buffer.data(), 0xFFFFF000, 0, 0x2000, 2, 0, &got), 11);
  EXPECT_EQ(h->write(buffer.data(), 0xFFFFF000, 0, 0x2000, 2, 0), 11);
  EXPECT_EQ(h->write(buffer.data(), 0xFFFFFFFF, 0xFFFFFF00, 0x200, 2, 0), 11) << "append past 4 GB";
  EXPECT_EQ(h->read(buffer.data(), 0xFFFFFFFF, 0, 10, 2, 0, &got), CLIENT_END_OF_FILE);
  // Cached data past the host's end, then an append that bypasses the cache: the cached data
  // go first, and the append to the cache's end of file by its absolute position.
  auto more = pattern(100, 13);
  ASSERT_EQ(h->write(more.data(), 0, 1024, 100, 2, 0), CLIENT_OK);
  std::size_t from = mark();
  const unsigned char end[] = "END";
  ASSERT_EQ(h->write(end, 0xFFFFFFFF, 0, 3, 1, 0), CLIENT_OK);
  flush();
  auto writes = logged("WriteFile", from);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].offset, 1024u);
  EXPECT_EQ(writes[1].offset, 1124u);
  ASSERT_EQ(h->close(0), CLIENT_OK);
  std::vector<unsigned char> expected = pattern(1024, 12);
  expected.insert(expected.end(), more.begin(), more.end());
  expected.insert(expected.end(), end, end + 3);
  EXPECT_EQ(onHost("big"), expected);
  EXPECT_CACHE_SOUND(cache());
}

TEST_F(CachedFiles, ADeletedSessionTakesItsOpenFilesAndEntriesAlong) {
  ASSERT_EQ(theBlockCache.setUpCache(0x40000), CLIENT_OK);
  TestManager manager;
  HostSession* s = CoreStation::newSession().release();
  ASSERT_EQ(s->connect(), CLIENT_OK);
  PiBsString p(u"/D/"), n(u"dropped");
  PiBsWDH* w = s->findWorkingDirectory(p);
  auto* h = new OpenFileHandle('E', s, p, n, w, &theBlockCache);
  std::uint32_t action = 0;
  ASSERT_EQ(h->create(BSAccessReadWrite, BSShareDenyReadWrite, BSReplaceOrCreate, 0, 0, 0, 2, 0, nullptr, &action),
            CLIENT_OK);
  ASSERT_NE(h->entry, nullptr);
  auto data = pattern(3000, 14);
  ASSERT_EQ(h->write(data.data(), 0, 0, 3000, 2, 0), CLIENT_OK);
  openFileTable.insert(77, h);
  ASSERT_EQ(manager.deleteSession(s), CLIENT_OK);
  EXPECT_FALSE(openFileTable.contains(77));
  for (const auto& e : theBlockCache.entryList()) EXPECT_NE(e->session, s);
  EXPECT_CACHE_SOUND(theBlockCache);
  EXPECT_EQ(onHost("dropped"), data) << "written out before the session went";
}

}  // namespace

namespace {

TEST_F(CachedFiles, ModifyTimeKeptBackUntilCloseAndCommitOfNothingSendsNothing) {
  put("timed", pattern(100, 16));
  auto h = open("timed", BSAccessReadWrite, BSShareDenyReadWrite);
  std::size_t from = mark();
  EXPECT_EQ(h->commit(), CLIENT_OK);
  EXPECT_EQ(station->logLines().size(), from) << "nothing written, nothing sent";

  PiBsAttr when;
  when.modifyTime[0] = 1000000000;
  ASSERT_EQ(h->setAttributes(&when, BSChangeModifyTime, nullptr), CLIENT_OK);
  EXPECT_TRUE(logged("ChangeFileAttributes", from).empty()) << "kept back while cached";
  const unsigned char more[] = "more";
  ASSERT_EQ(h->write(more, 0, 100, 4, 2, 0), CLIENT_OK);
  PiBsAttr seen;
  ASSERT_EQ(h->getAttributes(&seen), CLIENT_OK);
  EXPECT_EQ(seen.size, 104u) << "the cached size";
  EXPECT_NE(seen.modifyTime[0], 1000000000u) << "the write dropped the kept time";
  ASSERT_EQ(h->setAttributes(&when, BSChangeModifyTime, nullptr), CLIENT_OK);
  ASSERT_EQ(h->getAttributes(&seen), CLIENT_OK);
  EXPECT_EQ(seen.modifyTime[0], 1000000000u);
  ASSERT_EQ(h->close(0), CLIENT_OK);
  auto again = open("timed", BSAccessRead, BSShareDenyReadWrite);
  EXPECT_EQ(again->file.getAttr()->modifyTime[0], 1000000000u) << "sent with the CloseFile";
  EXPECT_EQ(again->file.getAttr()->size, 104u);
  EXPECT_EQ(again->close(0), CLIENT_OK);
  EXPECT_CACHE_SOUND(cache());
}

}  // namespace

namespace {

TEST_F(CachedFiles, ARequestPastTheCacheNeitherReadsNorLeavesStaleCopies) {
  auto data = pattern(2048, 17);
  put("bypass", data);
  auto h = open("bypass", BSAccessReadWrite, BSShareDenyReadWrite);
  readAll(*h, 2048, 2048);
  // Cached and dirty, then written past the cache over the same bytes.
  const unsigned char cached[] = "AAAA", direct[] = "BB";
  ASSERT_EQ(h->write(cached, 0, 0, 4, 2, 0), CLIENT_OK);
  std::vector<unsigned char> out(4);
  std::uint32_t got = 0;
  ASSERT_EQ(h->read(out.data(), 0, 0, 4, 1, 0, &got), CLIENT_OK);
  EXPECT_EQ(std::string(out.begin(), out.end()), "AAAA") << "the host got the dirty bytes first";
  ASSERT_EQ(h->write(direct, 0, 0, 2, 1, 0), CLIENT_OK);
  EXPECT_CACHE_SOUND(cache());
  ASSERT_EQ(h->read(out.data(), 0, 0, 4, 2, 0, &got), CLIENT_OK);
  EXPECT_EQ(std::string(out.begin(), out.end()), "BBAA") << "no stale copy in the cache";
  ASSERT_EQ(h->close(0), CLIENT_OK);
  std::copy_n("BBAA", 4, data.begin());
  EXPECT_EQ(onHost("bypass"), data) << "the older dirty bytes did not land after the newer";
  EXPECT_CACHE_SOUND(cache());
}

}  // namespace
