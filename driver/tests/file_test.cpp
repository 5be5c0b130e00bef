// Opens and closes of files on a drive of the redirector from this process, answered by a
// service thread that serves slot 11 from an in-memory file table.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "rdrtestfixture.h"

namespace {

using namespace rdrtest;
namespace hdr = rdr::header;

// One request as the service saw it.
struct Seen {
  std::uint8_t major;
  std::uint32_t hostHandle;
  std::u16string name;
  std::uint32_t access;
  std::uint32_t attempt;
};

// Dispositions and create actions as the header carries them.
constexpr std::uint32_t kOpen = 1, kCreate = 2, kOverwrite = 4;
constexpr std::uint32_t kOpened = 1, kCreated = 2;

std::u16string folded(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return s;
}

// Serves slot 11 on a thread of this process: CREATE, CLOSE and the delete of a name.
class FileService {
 public:
  explicit FileService(RedirectorTest* test) {
    EXPECT_EQ(test->registerSlot(rdr::SERVICE_SLOT_MAIN, &data_, &header_), STATUS_SUCCESS);
    device_ = test->device_;  // the exchange takes only the registering handle
    thread_ = std::thread([this] { run(); });
  }
  ~FileService() {
    std::uint8_t in[4], out[20];
    bo::putLe32(in, 0, rdr::slotHandle(rdr::SERVICE_SLOT_MAIN));
    IO_STATUS_BLOCK io{};
    NtDeviceIoControlFile(device_, nullptr, nullptr, nullptr, &io, rdr::IOCTL_RDR_UNREGISTER_SLOT, in, 4, out, 20);
    if (hvx::test::waitUntil([&] { return ended_.load(); }))
      thread_.join();
    else
      thread_.detach();
  }
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  bool exists(const std::u16string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_.count(folded(name)) != 0;
  }
  void add(const std::u16string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[folded(name)] = {};
  }

 private:
  void run() {
    for (;;) {
      bo::putLe32(header_, hdr::SlotHandle, rdr::slotHandle(rdr::SERVICE_SLOT_MAIN));
      IO_STATUS_BLOCK io{};
      if (NtDeviceIoControlFile(device_, nullptr, nullptr, nullptr, &io, rdr::IOCTL_RDR_EXCHANGE, header_, 0x1000,
                                header_, 0x1000) != STATUS_SUCCESS)
        break;
      answer();
    }
    ended_ = true;
  }
  void answer() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint8_t major = header_[hdr::MajorFunction];
    std::uint32_t nameLength = bo::getLe32(header_, hdr::VariableLength);
    std::u16string name;
    if (major == rdr::kMajorCreate || major == rdr::kMajorSetInformation)
      name.assign(reinterpret_cast<const char16_t*>(header_ + hdr::Length),
                  std::min<std::uint32_t>(nameLength, 2000) / 2);
    seen_.push_back(
        {major, bo::getLe32(header_, hdr::HostHandle), name, bo::getLe32(header_, 40), bo::getLe32(header_, 52)});
    bo::putLe32(header_, hdr::Status, 0);
    bo::putLe32(header_, hdr::Information, 0);
    if (major == rdr::kMajorDeviceControl && bo::getLe32(header_, hdr::DcControlCode) == rdr::IOCTL_RDR_QUERY_PATH) {
      bo::putLe32(header_, hdr::Information, 4);  // LengthAccepted: the whole name
      return;
    }
    if (major == rdr::kMajorCreate && name.find(u"refused") != std::u16string::npos && bo::getLe32(header_, 52) != 2) {
      bo::putLe32(header_, hdr::Status, static_cast<std::uint32_t>(STATUS_BAD_NETWORK_NAME));
      return;
    }
    if (major == rdr::kMajorCreate) {
      std::uint32_t disposition = bo::getLe32(header_, 44) >> 24;
      bool there = files_.count(folded(name)) != 0;
      if (!there && (disposition == kOpen || disposition == kOverwrite)) {
        bo::putLe32(header_, hdr::Status, static_cast<std::uint32_t>(STATUS_OBJECT_NAME_NOT_FOUND));
        return;
      }
      if (there && disposition == kCreate) {
        bo::putLe32(header_, hdr::Status, static_cast<std::uint32_t>(STATUS_OBJECT_NAME_COLLISION));
        return;
      }
      auto& content = files_[folded(name)];
      bo::putLe32(header_, hdr::HostHandle, nextHandle_++);
      bo::putLe32(header_, hdr::Information, there ? kOpened : kCreated);
      for (int i = 0; i < 3; ++i) bo::putLe64(header_, 56 + 8 * i, content.size());
      std::memset(data_, 0, 64);
      bo::putLe32(data_, 32, FILE_ATTRIBUTE_ARCHIVE);
      bo::putLe64(data_, 48, content.size());
    } else if (major == rdr::kMajorSetInformation && bo::getLe32(header_, 40) == 13 && data_[0]) {
      files_.erase(folded(name));
    } else if (major != rdr::kMajorClose) {
      bo::putLe32(header_, hdr::Status, static_cast<std::uint32_t>(STATUS_NOT_IMPLEMENTED));
    }
  }

  std::uint8_t* data_ = nullptr;
  std::uint8_t* header_ = nullptr;
  HANDLE device_ = INVALID_HANDLE_VALUE;
  std::thread thread_;
  std::atomic<bool> ended_{false};
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::map<std::u16string, std::vector<std::uint8_t>> files_;
  std::uint32_t nextHandle_ = 0x100;
};

class RedirectorFileTest : public RedirectorTest {
 protected:
  void SetUp() override {
    startKernel();
    ASSERT_TRUE(DefineDosDeviceW(DDD_RAW_TARGET_PATH, u"X:", u"\\Device\\hvxsfrdr\\X:\\SYS1"));
  }
  void TearDown() override {
    DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, u"X:",
                     u"\\Device\\hvxsfrdr\\X:\\SYS1");
    RedirectorTest::TearDown();
  }
  static std::vector<Seen> of(const std::vector<Seen>& all, std::uint8_t major) {
    std::vector<Seen> out;
    for (const auto& s : all)
      if (s.major == major) out.push_back(s);
    return out;
  }
};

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
