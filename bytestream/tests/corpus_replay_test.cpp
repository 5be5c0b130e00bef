// Replays the committed fuzz corpus through the same driver the fuzz target uses; a framing or
// bounds fault aborts the program.
#include "bsfuzzone.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

TEST(CorpusReplay, EverySeedRunsClean) {
  std::filesystem::path dir = HVXSFBS_CORPUS_DIR;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  std::size_t seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(bstest::fuzzOne(data.data(), data.size()), 0);
    ++seeds;
  }
  EXPECT_GE(seeds, 20u);
}

}  // namespace
