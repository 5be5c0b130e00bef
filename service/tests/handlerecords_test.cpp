// Handle records: HostHandle values never 0, skipped while in use, refused once freed.
#include <gtest/gtest.h>

#include "nt/handlerecords.h"

namespace {

struct Marker : HandleObject {
  explicit Marker(bool* gone) : gone(gone) {}
  ~Marker() override { *gone = true; }
  bool* gone;
};

TEST(HandleRecords, CreateFindFree) {
  EXPECT_EQ(createHandleRecord(0, HANDLE_KIND_FILE), 0u);
  std::uint32_t id = 0, kind = 0;
  EXPECT_FALSE(findHandleRecord(0, &id, &kind));

  std::uint32_t h = createHandleRecord(7, HANDLE_KIND_DIRECTORY);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(findHandleRecord(h, &id, &kind));
  EXPECT_EQ(id, 7u);
  EXPECT_EQ(kind, HANDLE_KIND_DIRECTORY);
  EXPECT_FALSE(findHandleRecord(h + 1000, &id, &kind));

  bool gone = false;
  EXPECT_TRUE(setHandleObject(h, std::make_unique<Marker>(&gone)));
  HandleObject* object = nullptr;
  ASSERT_TRUE(getHandleObject(h, &object));
  EXPECT_NE(object, nullptr);
  freeHandleRecord(h);
  EXPECT_TRUE(gone);
  EXPECT_FALSE(findHandleRecord(h, &id, &kind));
  EXPECT_FALSE(getHandleObject(h, &object));
  EXPECT_FALSE(setHandleObject(h, nullptr));
  freeHandleRecord(h);  // the second of cleanup and close finds nothing
}

TEST(HandleRecords, CounterWrapsPastZeroAndSkipsListedValues) {
  setNextHostHandle(1);
  std::uint32_t kept = createHandleRecord(1, HANDLE_KIND_FILE);
  EXPECT_EQ(kept, 1u);
  setNextHostHandle(0xFFFFFFFF);
  std::uint32_t last = createHandleRecord(2, HANDLE_KIND_FILE);
  EXPECT_EQ(last, 0xFFFFFFFFu);
  std::uint32_t next = createHandleRecord(3, HANDLE_KIND_FILE);
  EXPECT_EQ(next, 2u) << "0 is never used and 1 is still listed";
  for (std::uint32_t h : {kept, last, next}) freeHandleRecord(h);
}

}  // namespace
