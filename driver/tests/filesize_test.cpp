// The cached range a truncation drops: from the new end rounded up to a page to the end of
// the section, so that no page past the new end keeps old data.
#include <gtest/gtest.h>

#include "filesize.h"

namespace {

TEST(TruncationRange, DropsFromTheRoundedNewEndToTheEndOfTheSection) {
  struct Case {
    LONGLONG newEnd, validDataLength, fileSize;
    bool purge;
    LONGLONG offset, length;
  } cases[] = {
      {5000, 20000, 20000, true, 8192, 12288},
      {19000, 20000, 20000, false, 20480, 0},
      {0, 100, 100, true, 0, 4096},
      // Less than a page between the new end and the old one, but on a later page.
      {5000, 9000, 9000, true, 8192, 4096},
      {8192, 8193, 8193, true, 8192, 4096},
      // Pages the file holds past its valid data go too.
      {4096, 5000, 16384, true, 4096, 12288},
      {4096, 4096, 4096, false, 4096, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.newEnd << " of " << c.validDataLength << "/" << c.fileSize);
    RdrTruncation t = rdrTruncationRange(c.newEnd, c.validDataLength, c.fileSize);
    EXPECT_EQ(t.Purge != FALSE, c.purge);
    EXPECT_EQ(t.Offset, c.offset);
    EXPECT_EQ(t.Length, c.length);
  }
}

}  // namespace
