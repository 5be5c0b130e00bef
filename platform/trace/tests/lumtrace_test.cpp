// The trace facility: records written and read back from threads and processes, refused
// registration, and masks changed from another process through the tool.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hvxtest.h"
#include "lumtrace.h"
#include "lumtrace_store.h"

namespace {

std::string runTool(const std::string& args) {
  std::string cmd = hvx::test::programPath("hvxtrace").string() + " " + args;
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

}  // namespace

TEST(Lumtrace, RecordsFromThreadsAndProcessesStayWhole) {
  hvx::test::TempRoot root;
  std::uint32_t h = TraceDLLRegister(7, 9, "nobody", "in_particular");
  ASSERT_NE(h, 0u);
  constexpr int PER_WRITER = 500;
  pid_t child = ::fork();
  if (child == 0) {
    std::uint32_t ch = TraceDLLRegister(7, 9, "nobody", "in_particular");
    for (int i = 0; i < PER_WRITER; ++i) TraceWrite(ch, 4 | 1 << 8, 4, &i, 0);
    ::_exit(0);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([h] {
      std::vector<std::uint8_t> big(300, 0xAB);
      for (int i = 0; i < PER_WRITER; ++i) TraceWrite(h, 4 | 2 << 8, std::uint32_t(big.size()), big.data(), 0);
    });
  }
  for (auto& t : threads) t.join();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  TraceUnRegister(h);

  auto records = lumtrace::readTraceFile(lumtrace::traceFile());
  ASSERT_EQ(records.size(), std::size_t(4 * PER_WRITER));
  int fromChild = 0;
  for (const auto& r : records) {
    EXPECT_EQ(r.component, 9u);
    EXPECT_EQ(r.kind(), 4u);
    if (r.pid == std::uint32_t(child)) {
      ++fromChild;
      EXPECT_EQ(r.point(), 1u);
      EXPECT_EQ(r.data.size(), 4u);
    } else {
      EXPECT_EQ(r.point(), 2u);
      EXPECT_EQ(r.data, std::vector<std::uint8_t>(300, 0xAB));
    }
  }
  EXPECT_EQ(fromChild, PER_WRITER);
}

TEST(Lumtrace, RegistrationRefusedWithoutTraceFolder) {
  hvx::test::TempRoot root;
  std::ofstream(root.path() / "trace") << "not a folder";
  EXPECT_EQ(TraceDLLRegister(7, 2, "nobody", "in_particular"), 0u);
  std::uint32_t* mask = reinterpret_cast<std::uint32_t*>(1);
  EXPECT_EQ(KTraceDevRegister(7, 6, &mask), 0u);
  TraceOpMaskBlock block{nullptr, 0};
  EXPECT_NE(TraceOp(15, &block, 0), 0u);
  int v = 1;
  TraceWrite(0, 4, 4, &v, 0);  // harmless
  TraceUnRegister(0);
}

TEST(Lumtrace, MaskSetByToolInAnotherProcessIsSeenAtOnce) {
  hvx::test::TempRoot root;
  std::uint32_t h = TraceDLLRegister(7, 4, "nobody", "in_particular");
  ASSERT_NE(h, 0u);
  TraceOpMaskBlock block{nullptr, h};
  ASSERT_EQ(TraceOp(15, &block, 0), 0u);
  ASSERT_NE(block.mask, nullptr);
  EXPECT_EQ(*block.mask, 0u);
  runTool("mask 4 0x9b");
  EXPECT_EQ(__atomic_load_n(block.mask, __ATOMIC_RELAXED), 0x9bu);
  EXPECT_NE(runTool("masks").find("component 4 mask 0x9b"), std::string::npos);

  std::uint32_t* kmask = nullptr;
  std::uint32_t kh = KTraceDevRegister(7, 6, &kmask);
  ASSERT_NE(kh, 0u);
  runTool("mask 6 0x21");
  EXPECT_EQ(__atomic_load_n(kmask, __ATOMIC_RELAXED), 0x21u);
  KTraceDevUnRegister(kh);
  TraceUnRegister(h);
}

TEST(Lumtrace, DumpShowsUnitMethodKindPointAndData) {
  hvx::test::TempRoot root;
  std::uint32_t h = TraceDLLRegister(7, 3, "nobody", "in_particular");
  ASSERT_NE(h, 0u);
  std::uint32_t id = 3u << 24 | 5u << 8 | 2u;
  TraceWrite(h, 1, 4, &id, 0);
  const char data[] = {0x01, 0x7f};
  TraceWrite(h, 4 | 3 << 8, 2, data, 0);
  TraceWrite(h, 8, 4, &id, 0);
  TraceUnRegister(h);
  std::string out = runTool("dump");
  EXPECT_NE(out.find("comp 3 unit 5 method 2 entry point 0 data 02 05 00 03"), std::string::npos) << out;
  EXPECT_NE(out.find("comp 3 unit 5 method 2 data  point 3 data 01 7f"), std::string::npos) << out;
  EXPECT_NE(out.find("comp 3 unit 5 method 2 exit  point 0"), std::string::npos) << out;
}

TEST(Lumtrace, DamagedTailStopsTheReaderCleanly) {
  hvx::test::TempRoot root;
  std::uint32_t h = TraceDLLRegister(7, 1, "nobody", "in_particular");
  int v = 5;
  TraceWrite(h, 4, 4, &v, 0);
  TraceUnRegister(h);
  { std::ofstream(lumtrace::traceFile(), std::ios::app | std::ios::binary) << "\x54\x52\x28\x00\xff\xff\xff\x7f junk"; }
  EXPECT_EQ(lumtrace::readTraceFile(lumtrace::traceFile()).size(), 1u);
}
