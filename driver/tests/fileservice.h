// A service thread in the test process that serves slot 11 from an in-memory file table,
// for the tests of the redirector's file requests.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "rdrtestfixture.h"

namespace rdrtest {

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

inline std::u16string folded(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return s;
}

// Serves slot 11 on a thread of this process: CREATE, CLOSE and the delete of a name. A
// test serves further request families through `More`, called under the service's lock
// with the request in header() and data(); it returns false for a family it does not serve.
class FileService {
 public:
  using More = std::function<bool(FileService&, std::uint8_t major)>;
  explicit FileService(RedirectorTest* test, More more = {}) : more_(std::move(more)) {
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
  void add(const std::u16string& name, std::vector<std::uint8_t> content = {}) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[folded(name)] = std::move(content);
  }
  std::vector<std::uint8_t> content(const std::u16string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(folded(name));
    return it == files_.end() ? std::vector<std::uint8_t>{} : it->second;
  }

  // For `More`, under the service's lock.
  std::uint8_t* header() { return header_; }
  std::uint8_t* data() { return data_; }
  std::map<std::u16string, std::vector<std::uint8_t>>& files() { return files_; }
  // The folded name a CREATE answered with this host handle, empty when there is none.
  std::u16string nameOf(std::uint32_t hostHandle) const {
    auto it = handles_.find(hostHandle);
    return it == handles_.end() ? std::u16string{} : it->second;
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
      handles_[nextHandle_] = folded(name);
      bo::putLe32(header_, hdr::HostHandle, nextHandle_++);
      bo::putLe32(header_, hdr::Information, there ? kOpened : kCreated);
      for (int i = 0; i < 3; ++i) bo::putLe64(header_, 56 + 8 * i, content.size());
      std::memset(data_, 0, 64);
      bo::putLe32(data_, 32, FILE_ATTRIBUTE_ARCHIVE);
      bo::putLe64(data_, 48, content.size());
    } else if (major == rdr::kMajorSetInformation && bo::getLe32(header_, 40) == 13 && data_[0]) {
      files_.erase(folded(name));
    } else if (major == rdr::kMajorClose) {
      handles_.erase(bo::getLe32(header_, hdr::HostHandle));
    } else if (!more_ || !more_(*this, major)) {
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
  std::map<std::uint32_t, std::u16string> handles_;
  More more_;
  std::uint32_t nextHandle_ = 0x100;
};

// A drive X: of the redirector for system SYS1 on a fresh kernel.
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

}  // namespace rdrtest
