// hvxtrace against missing, damaged and hostile trace and mask files: a message and a non-zero
// exit for each, and nothing written through a link or over a file it cannot read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hvxtest.h"
#include "lumtrace_store.h"

namespace {

using hvx::test::ToolRun;

ToolRun hvxtrace(const std::string& args) { return hvx::test::runTool("hvxtrace", args, 20); }

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One trace record as the facility writes it, with a 4-byte value.
std::string record(std::uint32_t component, std::uint32_t kind, std::uint32_t value) {
  std::vector<std::uint8_t> b(44, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 0x54, b[1] = 0x52, b[2] = 40;
  put32(4, 44);
  put32(28, component);
  put32(32, kind);
  put32(36, 4);
  put32(40, value);
  return std::string(b.begin(), b.end());
}

TEST(Hvxtrace, DumpTellsWhatIsWrongWithTheTraceFile) {
  hvx::test::TempRoot root;
  const std::filesystem::path dir = root.path() / "t";
  std::filesystem::create_directories(dir / "folder");
  std::ofstream(dir / "garbage", std::ios::binary) << "not a trace file at all, not even a header";
  std::ofstream(dir / "cut", std::ios::binary) << record(7, 1, 0x0102) << record(7, 8, 0x0102).substr(0, 30);
  std::ofstream(dir / "good", std::ios::binary) << record(7, 1, 0x0102) << record(7, 8, 0x0102);
  struct Case {
    std::string file;
    int code;
    const char* message;
  } cases[] = {
      {(dir / "missing").string(), 1, "hvxtrace: there is no trace file"},
      {(dir / "folder").string(), 1, "is not a trace file (not a regular file)"},  // aborted before the change
      {(dir / "garbage").string(), 1, "is damaged at byte 0 of 42; 0 record(s) before it read"},
      {(dir / "cut").string(), 1, "is damaged at byte 44 of 74; 1 record(s) before it read"},
      {(dir / "good").string(), 0, "comp 7 unit 1 method 2 exit "},
  };
  for (const Case& c : cases) {
    ToolRun run = hvxtrace("dump '" + c.file + "'");
    EXPECT_EQ(run.code, c.code) << c.file << "\n" << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << c.file << "\n" << run.out;
  }
  EXPECT_NE(hvxtrace("dump '" + (dir / "cut").string() + "'").out.find("comp 7 unit 1 method 2 entry"),
            std::string::npos)
      << "the records before the damage are shown";
}

TEST(Hvxtrace, MasksAreNeverWrittenOverAFileThatIsNoMaskFileNorThroughALink) {
  hvx::test::TempRoot root;
  const std::filesystem::path masks = lumtrace::maskFile();
  std::filesystem::create_directories(masks.parent_path());

  ToolRun run = hvxtrace("mask 3 0x1f");
  ASSERT_EQ(run.code, 0) << run.out;
  run = hvxtrace("masks");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "component 3 mask 0x1f\n");

  std::filesystem::remove(masks);
  std::ofstream(masks, std::ios::binary) << "short";  // grown and shown as garbage before the change
  for (const char* args : {"masks", "mask 3", "mask 3 1"}) {
    run = hvxtrace(args);
    EXPECT_EQ(run.code, 1) << args;
    EXPECT_NE(run.out.find("is damaged: 5 bytes, not 1024"), std::string::npos) << args << "\n" << run.out;
  }
  EXPECT_EQ(readAll(masks), "short");

  std::filesystem::remove(masks);
  const std::filesystem::path target = root.path() / "elsewhere";
  std::ofstream(target, std::ios::binary) << std::string(1024, '\0');
  std::filesystem::create_symlink(target, masks);  // written through before the change
  run = hvxtrace("mask 3 0xff");
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.out.find("is not a regular file; nothing written"), std::string::npos) << run.out;
  EXPECT_EQ(readAll(target), std::string(1024, '\0'));
}

TEST(Hvxtrace, ABadCommandLineShowsTheUsageWithItsExitCodes) {
  hvx::test::TempRoot root;
  for (const char* args : {"", "mask", "mask 256", "mask 1 x", "frob"}) {
    ToolRun run = hvxtrace(args);
    EXPECT_EQ(run.code, 2) << args;
    EXPECT_NE(run.out.find("hvxtrace: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("exit codes: 0 done"), std::string::npos) << run.out;
  }
}

}  // namespace
