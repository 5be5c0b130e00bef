// Opens and closes of files on a drive of the redirector from this process, answered by a
// service thread that serves slot 11 from an in-memory file table.
#include "fileservice.h"

namespace {

using namespace rdrtest;

TEST_F(RedirectorFileTest, CreateAndCloseCarryTheServicesHandle) {
  FileService service(this);
  HANDLE h = CreateFileW(u"X:\\dir\\file", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(service.exists(u"\\X:\\SYS1\\dir\\file"));
  CloseHandle(h);
  ASSERT_TRUE(hvx::test::waitUntil([&] { return !of(service.seen(), rdr::kMajorClose).empty(); }));
  auto creates = of(service.seen(), rdr::kMajorCreate);
  auto closes = of(service.seen(), rdr::kMajorClose);
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0].name, u"\\X:\\SYS1\\dir\\file");
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].hostHandle, 0x100u);
  // A missing name is the service's refusal.
  EXPECT_EQ(CreateFileW(u"X:\\nothing", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

TEST_F(RedirectorFileTest, LocalAndAttributeOnlyOpensSendNoClose) {
  FileService service(this);
  service.add(u"\\X:\\SYS1\\f");
  // Delete access alone is answered here: nothing reaches the service.
  HANDLE h = CreateFileW(u"X:\\f", DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // Delete with read data is the service's.
  h = CreateFileW(u"X:\\f", DELETE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // Attributes only: a CREATE, but no handle and so no CLOSE.
  h = CreateFileW(u"X:\\f", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                  nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  ASSERT_TRUE(hvx::test::waitUntil([&] { return of(service.seen(), rdr::kMajorCreate).size() >= 2; }));
  auto creates = of(service.seen(), rdr::kMajorCreate);
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_NE(creates[0].access & DELETE, 0u);
  EXPECT_EQ(creates[1].access & ~static_cast<std::uint32_t>(SYNCHRONIZE), FILE_READ_ATTRIBUTES);
  auto closes = of(service.seen(), rdr::kMajorClose);
  ASSERT_EQ(closes.size(), 1u);
  for (const auto& c : closes) EXPECT_NE(c.hostHandle, 0u);
}

TEST_F(RedirectorFileTest, DeleteOnCloseOfAnEarlierHandleWaitsForTheLastCloseAcrossCase) {
  FileService service(this);
  service.add(u"\\X:\\SYS1\\doomed");
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE first = CreateFileW(u"X:\\doomed", GENERIC_READ | DELETE, share, nullptr, OPEN_EXISTING,
                             FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  HANDLE second = CreateFileW(u"X:\\DOOMED", GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  CloseHandle(first);
  ASSERT_TRUE(hvx::test::waitUntil([&] { return !of(service.seen(), rdr::kMajorClose).empty(); }));
  EXPECT_TRUE(service.exists(u"\\X:\\SYS1\\doomed"));
  CloseHandle(second);
  ASSERT_TRUE(hvx::test::waitUntil([&] { return !service.exists(u"\\X:\\SYS1\\doomed"); }));
  auto deletes = of(service.seen(), rdr::kMajorSetInformation);
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].name, u"\\X:\\SYS1\\doomed");
  EXPECT_EQ(deletes[0].hostHandle, 0u);
}

TEST_F(RedirectorFileTest, AUncOpenThatSlot11RefusesClimbsTheLadderByDisposition) {
  FileService service(this);
  struct Case {
    DWORD disposition;
    bool opened;
    std::vector<std::uint32_t> attempts;  // slot 9 has no service
  } cases[] = {
      {CREATE_NEW, false, {1}},      {OPEN_ALWAYS, true, {1, 2}},     {OPEN_EXISTING, false, {1}},
      {CREATE_ALWAYS, true, {1, 2}}, {TRUNCATE_EXISTING, false, {1}},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::u16string name = u"\\\\SYS9\\share\\refused" + std::u16string(1, static_cast<char16_t>(u'a' + n++));
    SCOPED_TRACE(c.disposition);
    std::size_t before = of(service.seen(), rdr::kMajorCreate).size();
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition, 0, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opened);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    auto creates = of(service.seen(), rdr::kMajorCreate);
    std::vector<std::uint32_t> attempts;
    for (std::size_t i = before; i < creates.size(); ++i) attempts.push_back(creates[i].attempt);
    EXPECT_EQ(attempts, c.attempts);
  }
}

TEST_F(RedirectorFileTest, NamesOutsideTheFormsAreRefusedUnposted) {
  FileService service(this);
  for (const char16_t* name : {u"\\\\.\\hvxsfrdr\\COM1:\\x", u"\\\\.\\hvxsfrdr\\LPT0:\\x", u"\\\\.\\hvxsfrdr\\1:\\x"}) {
    EXPECT_EQ(CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  }
  EXPECT_TRUE(of(service.seen(), rdr::kMajorCreate).empty());
}

}  // namespace
