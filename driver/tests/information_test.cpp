// Information, volume, directory and flush requests on a drive of the redirector from this
// process, answered by the in-memory file service: which requests reach the service with
// which fields, what the driver answers itself, and how answers reach the caller.
#include <cstring>
#include <optional>

#include "fileservice.h"

namespace {

using namespace rdrtest;

// Information classes as the tests send them.
constexpr ULONG kBasic = 4, kStandard = 5, kRename = 10, kPosition = 14, kMode = 16, kAllocation = 19, kEndOfFile = 20;
constexpr ULONG kFsVolume = 1, kFsSize = 3, kFsAttribute = 5;

// One request of the families served here, as the service saw it.
struct Request {
  std::uint8_t major, minor, flags;
  std::uint32_t hostHandle, p32, p36, p40, p44, p52;
  std::u16string variable;
  std::vector<std::uint8_t> data;  // the SET_INFORMATION record
};

// The information families of the in-memory service, with knobs a test turns to make the
// service answer badly.
class InfoService {
 public:
  explicit InfoService(RedirectorTest* test)
      : files_(test, [this](FileService& s, std::uint8_t major) { return serve(s, major); }) {}
  FileService& files() { return files_; }
  std::vector<Request> requests(std::uint8_t major) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Request> out;
    for (const auto& r : log_)
      if (r.major == major) out.push_back(r);
    return out;
  }
  // Answers with this byte count whatever was asked (0: the honest count).
  std::atomic<std::uint32_t> claimed{0};
  // Answers every request of these families with this status.
  std::atomic<NTSTATUS> failWith{STATUS_SUCCESS};
  // The end of file and allocation the standard record claims instead of the content's.
  std::atomic<std::int64_t> standardSize{-1};

 private:
  bool serve(FileService& s, std::uint8_t major) {
    std::uint8_t* h = s.header();
    std::uint8_t* d = s.data();
    Request r{major,
              h[hdr::MinorFunction],
              h[hdr::Flags],
              bo::getLe32(h, hdr::HostHandle),
              bo::getLe32(h, 32),
              bo::getLe32(h, 36),
              bo::getLe32(h, 40),
              bo::getLe32(h, 44),
              bo::getLe32(h, 52),
              {},
              {}};
    std::uint32_t variable = std::min<std::uint32_t>(bo::getLe32(h, hdr::VariableLength), 2000);
    r.variable.assign(reinterpret_cast<const char16_t*>(h + hdr::Length), variable / 2);
    if (major == rdr::kMajorSetInformation) r.data.assign(d, d + std::min<std::uint32_t>(r.p36, 512));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      log_.push_back(r);
    }
    std::u16string name = s.nameOf(r.hostHandle);
    auto file = s.files().find(name);
    std::uint32_t answered = 0;
    NTSTATUS status = STATUS_SUCCESS;
    switch (major) {
      case rdr::kMajorQueryInformation:
        answered = queryFile(file == s.files().end() ? nullptr : &file->second, r, d);
        break;
      case rdr::kMajorSetInformation: status = setFile(s, name, r); break;
      case rdr::kMajorQueryVolume: answered = queryVolume(r, d); break;
      case rdr::kMajorDirectoryControl: answered = list(s, name, r, d, &status); break;
      case rdr::kMajorFlush: break;
      default: return false;
    }
    if (failWith != STATUS_SUCCESS) status = failWith;
    if (claimed) answered = claimed;
    bo::putLe32(h, hdr::Status, static_cast<std::uint32_t>(status));
    bo::putLe32(h, hdr::Information, answered);
    return true;
  }
  std::uint32_t queryFile(const std::vector<std::uint8_t>* content, const Request& r, std::uint8_t* d) {
    std::uint64_t size = content ? content->size() : 0;
    std::memset(d, 0, 64);
    if (r.p36 == kBasic) {
      bo::putLe64(d, 0, 0x01D0000000000000ull);
      bo::putLe32(d, 32, FILE_ATTRIBUTE_ARCHIVE);
      return std::min<std::uint32_t>(40, r.p32);
    }
    if (r.p36 == kStandard) {
      std::uint64_t claimedSize = standardSize >= 0 ? static_cast<std::uint64_t>(standardSize.load()) : size;
      bo::putLe64(d, 0, claimedSize);
      bo::putLe64(d, 8, claimedSize);
      bo::putLe32(d, 16, 1);
      return std::min<std::uint32_t>(24, r.p32);
    }
    return 0;
  }
  NTSTATUS setFile(FileService& s, const std::u16string& name, const Request& r) {
    // A rename names its file: the handle of a local open is 0.
    auto file = s.files().find(r.p40 == kRename ? folded(r.variable) : name);
    if (file == s.files().end()) return STATUS_INVALID_HANDLE;
    if (r.p40 == kEndOfFile || r.p40 == kAllocation) {
      std::uint64_t size = bo::getLe64(r.data.data(), 0);
      if (r.p40 == kEndOfFile || size < file->second.size()) file->second.resize(size);
    } else if (r.p40 == kRename) {
      std::uint32_t length = bo::getLe32(r.data.data(), 8);
      std::u16string target(reinterpret_cast<const char16_t*>(r.data.data() + 12), length / 2);
      // "\??\X:\g" names "\X:\SYS1\g" on the service's side.
      std::u16string renamed = u"\\X:\\SYS1" + target.substr(6);
      s.files()[folded(renamed)] = file->second;
      s.files().erase(file);
    }
    return STATUS_SUCCESS;
  }
  std::uint32_t queryVolume(const Request& r, std::uint8_t* d) {
    std::memset(d, 0, 64);
    if (r.p36 == kFsSize) {
      bo::putLe64(d, 0, 1000);
      bo::putLe64(d, 8, 500);
      bo::putLe32(d, 16, 8);
      bo::putLe32(d, 20, 512);
      return 24;
    }
    if (r.p36 == kFsVolume) {
      bo::putLe32(d, 8, 0x1234);
      bo::putLe32(d, 12, 4);
      bo::putLe16(d, 18, u'H');
      bo::putLe16(d, 20, u'V');
      return 22;
    }
    return 0;
  }
  // FILE_BOTH_DIR_INFORMATION entries of the names right under the directory, all in one
  // answer; the next query without a restart has no more.
  std::uint32_t list(FileService& s, const std::u16string& directory, const Request& r, std::uint8_t* d,
                     NTSTATUS* status) {
    if (!(r.flags & 1) && listed_[r.hostHandle]) {
      *status = STATUS_NO_MORE_FILES;
      return 0;
    }
    listed_[r.hostHandle] = true;
    std::uint32_t at = 0, previous = 0;
    bool any = false;
    for (const auto& [name, content] : s.files()) {
      if (name.size() <= directory.size() || name.compare(0, directory.size(), directory) != 0) continue;
      std::u16string leaf = name.substr(directory.size());
      if (leaf.find(u'\\') != std::u16string::npos) continue;
      if (any) bo::putLe32(d, previous, at - previous);
      std::memset(d + at, 0, 94);
      bo::putLe64(d + at, 40, content.size());
      bo::putLe32(d + at, 56, FILE_ATTRIBUTE_ARCHIVE);
      bo::putLe32(d + at, 60, static_cast<std::uint32_t>(leaf.size() * 2));
      for (std::size_t i = 0; i < leaf.size(); ++i) bo::putLe16(d + at, 94 + 2 * i, leaf[i]);
      previous = at;
      at = (at + 94 + static_cast<std::uint32_t>(leaf.size() * 2) + 7) & ~7u;
      any = true;
    }
    if (!any) *status = STATUS_NO_SUCH_FILE;
    return any ? at : 0;
  }

  std::mutex mutex_;
  std::vector<Request> log_;
  std::map<std::uint32_t, bool> listed_;
  FileService files_;  // last: its thread stops before the members above go
};

// A handle of the native calls, closed at the end of the test.
struct NtHandle {
  HANDLE h = nullptr;
  ~NtHandle() {
    if (h) NtClose(h);
  }
};

// Opens a name of drive X: for the native calls; without FILE_SYNCHRONOUS_IO_NONALERT the
// file object keeps no position of the I/O manager's, so the driver answers it.
NTSTATUS ntOpen(const char16_t* path, ACCESS_MASK access, ULONG options, NtHandle* out) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, path);
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof attributes;
  attributes.ObjectName = &name;
  IO_STATUS_BLOCK io{};
  return NtOpenFile(&out->h, access, &attributes, &io, FILE_SHARE_READ | FILE_SHARE_WRITE, options);
}

Result query(HANDLE h, ULONG infoClass, void* buffer, ULONG length, bool volume = false) {
  IO_STATUS_BLOCK io{};
  NTSTATUS s = volume ? NtQueryVolumeInformationFile(h, &io, buffer, length, infoClass)
                      : NtQueryInformationFile(h, &io, buffer, length, infoClass);
  return {s, static_cast<ULONG>(io.Information)};
}

Result set(HANDLE h, ULONG infoClass, std::uint64_t value) {
  std::uint8_t record[8];
  bo::putLe64(record, 0, value);
  IO_STATUS_BLOCK io{};
  NTSTATUS s = NtSetInformationFile(h, &io, record, 8, infoClass);
  return {s, static_cast<ULONG>(io.Information)};
}

bool endFileAt(HANDLE h, std::int64_t end) {
  LARGE_INTEGER at;
  at.QuadPart = end;
  return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
}

std::uint64_t sizeOf(HANDLE h) {
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(h, &size));
  return static_cast<std::uint64_t>(size.QuadPart);
}

class RedirectorInformationTest : public RedirectorFileTest {};

TEST_F(RedirectorInformationTest, LocalClassesAreAnsweredWithoutTheService) {
  std::optional<InfoService> service(std::in_place, this);
  service->files().add(u"\\X:\\SYS1\\f", std::vector<std::uint8_t>(10));
  NtHandle f;
  ASSERT_EQ(ntOpen(u"\\??\\X:\\f", GENERIC_READ | GENERIC_WRITE, FILE_NON_DIRECTORY_FILE, &f), STATUS_SUCCESS);
  std::uint8_t buffer[64];
  // The classes that take no slot: asked with the service there and after it has gone.
  auto withoutSlot = [&](std::uint64_t position) {
    for (ULONG c : {7u, 15u, 21u, 22u, 34u}) {
      SCOPED_TRACE(c);
      Result r = query(f.h, c, buffer, sizeof buffer);
      EXPECT_EQ(r.status, STATUS_NOT_SUPPORTED);
      EXPECT_EQ(r.information, 0u);
    }
    // The position of a file object the I/O manager does not keep one for.
    Result r = query(f.h, kPosition, buffer, sizeof buffer);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.information, 8u);
    EXPECT_EQ(bo::getLe64(buffer, 0), position);
    EXPECT_EQ(set(f.h, kPosition, position + 4660).status, STATUS_SUCCESS);
    ASSERT_EQ(query(f.h, kPosition, buffer, sizeof buffer).status, STATUS_SUCCESS);
    EXPECT_EQ(bo::getLe64(buffer, 0), position + 4660);
    // A set class the redirector does not serve.
    EXPECT_EQ(set(f.h, kMode, 0).status, STATUS_NOT_SUPPORTED);
  };
  withoutSlot(0);
  // The volume's attribute record is the driver's own.
  Result r = query(f.h, kFsAttribute, buffer, sizeof buffer, true);
  EXPECT_EQ(r.status, STATUS_SUCCESS);
  ASSERT_EQ(r.information, 22u);
  EXPECT_EQ(bo::getLe32(buffer, 0), 6u);
  EXPECT_EQ(bo::getLe32(buffer, 4), 260u);
  EXPECT_EQ(bo::getLe32(buffer, 8), 10u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer + 12), 5), u"MX770");
  EXPECT_TRUE(service->requests(rdr::kMajorQueryInformation).empty());
  EXPECT_TRUE(service->requests(rdr::kMajorSetInformation).empty());
  EXPECT_TRUE(service->requests(rdr::kMajorQueryVolume).empty());
  service.reset();
  withoutSlot(4660);
}

// An attribute-only open keeps no host handle: its basic and standard queries are answered
// from the records the create brought, through the fast-I/O entries, and nothing is posted.
TEST_F(RedirectorInformationTest, AttributeQueriesOfANameAreAnsweredFromTheCreatesRecords) {
  InfoService service(this);
  service.files().add(u"\\X:\\SYS1\\f", std::vector<std::uint8_t>(1234));
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(u"X:\\f", GetFileExInfoStandard, &data));
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(data.nFileSizeLow, 1234u);
  EXPECT_EQ(GetFileAttributesW(u"X:\\f"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(GetFileAttributesW(u"X:\\missing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(service.requests(rdr::kMajorQueryInformation).empty());
}

TEST_F(RedirectorInformationTest, VolumeAttributesIntoASmallBufferGiveTheBytesThatFitAndOverflow) {
  InfoService service(this);
  service.files().add(u"\\X:\\SYS1\\f");
  NtHandle f;
  ASSERT_EQ(ntOpen(u"\\??\\X:\\f", GENERIC_READ, FILE_SYNCHRONOUS_IO_NONALERT, &f), STATUS_SUCCESS);
  const std::uint8_t whole[22] = {6, 0, 0, 0, 4, 1, 0, 0, 10, 0, 0, 0, 'M', 0, 'X', 0, '7', 0, '7', 0, '0', 0};
  struct Case {
    ULONG length;
    NTSTATUS status;
    ULONG information;
  } cases[] = {
      {4, STATUS_BUFFER_OVERFLOW, 4},   {12, STATUS_BUFFER_OVERFLOW, 12}, {16, STATUS_BUFFER_OVERFLOW, 16},
      {21, STATUS_BUFFER_OVERFLOW, 21}, {22, STATUS_SUCCESS, 22},         {100, STATUS_SUCCESS, 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<std::uint8_t> buffer(c.length + 8, 0xEE);
    Result r = query(f.h, kFsAttribute, buffer.data(), c.length, true);
    EXPECT_EQ(r.status, c.status);
    ASSERT_EQ(r.information, c.information);
    EXPECT_EQ(std::memcmp(buffer.data(), whole, c.information), 0);
    EXPECT_EQ(buffer[c.length], 0xEE);  // nothing past the caller's length
  }
}

TEST_F(RedirectorInformationTest, VolumeQueriesThroughWin32) {
  InfoService service(this);
  service.files().add(u"\\X:\\SYS1\\");
  DWORD serial = 0, component = 0, flags = 0;
  WCHAR label[16], fs[16];
  ASSERT_TRUE(GetVolumeInformationW(u"X:\\", label, 16, &serial, &component, &flags, fs, 16));
  EXPECT_EQ(std::u16string(fs), u"MX770");
  EXPECT_EQ(flags, 6u);
  EXPECT_EQ(component, 260u);
  EXPECT_EQ(serial, 0x1234u);  // the volume class is the service's
  EXPECT_EQ(std::u16string(label), u"HV");
  DWORD sectors = 0, bytes = 0, free = 0, total = 0;
  ASSERT_TRUE(GetDiskFreeSpaceW(u"X:\\", &sectors, &bytes, &free, &total));
  EXPECT_EQ(total, 1000u);
  EXPECT_EQ(free, 500u);
  EXPECT_EQ(sectors, 8u);
  EXPECT_EQ(bytes, 512u);
  auto volumes = service.requests(rdr::kMajorQueryVolume);
  ASSERT_EQ(volumes.size(), 2u);  // classes 1 and 3; never 5
  EXPECT_EQ(volumes[0].p36, kFsVolume);
  EXPECT_EQ(volumes[1].p36, kFsSize);
  EXPECT_EQ(volumes[1].p32, 24u);
}

TEST_F(RedirectorInformationTest, AGrowingAllocationPostsNothingAndAShrinkingOneCutsTheFile) {
  InfoService service(this);
  service.files().add(u"\\X:\\SYS1\\f", std::vector<std::uint8_t>(100, 7));
  HANDLE h = CreateFileW(u"X:\\f", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  for (std::uint64_t grow : {100ull, 5000ull}) {
    Result r = set(h, kAllocation, grow);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.information, 8u);
  }
  EXPECT_TRUE(service.requests(rdr::kMajorSetInformation).empty());
  EXPECT_EQ(sizeOf(h), 100u);
  Result r = set(h, kAllocation, 40);
  EXPECT_EQ(r.status, STATUS_SUCCESS);
  auto sets = service.requests(rdr::kMajorSetInformation);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].p40, kAllocation);
  EXPECT_EQ(sets[0].p36, 8u);
  EXPECT_EQ(bo::getLe64(sets[0].data.data(), 0), 40u);
  EXPECT_NE(sets[0].hostHandle, 0u);
  EXPECT_EQ(service.files().content(u"\\X:\\SYS1\\f").size(), 40u);
  EXPECT_EQ(sizeOf(h), 40u);
  CloseHandle(h);
}

TEST_F(RedirectorInformationTest, SetEndOfFileThenQueryStandard) {
  InfoService service(this);
  service.files().add(u"\\X:\\SYS1\\f", std::vector<std::uint8_t>(100, 7));
  HANDLE h = CreateFileW(u"X:\\f", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  for (std::uint64_t end : {5000ull, 10ull, 0ull}) {
    SCOPED_TRACE(end);
    ASSERT_TRUE(endFileAt(h, static_cast<std::int64_t>(end)));
    EXPECT_EQ(service.files().content(u"\\X:\\SYS1\\f").size(), end);
    EXPECT_EQ(sizeOf(h), end);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    EXPECT_EQ(info.nFileSizeLow, end);
    EXPECT_EQ(info.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  }
  auto sets = service.requests(rdr::kMajorSetInformation);
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[0].p40, kEndOfFile);
  EXPECT_EQ(sets[0].p36, 8u);
  EXPECT_EQ(sets[0].p32 & 0xFFFFFFu,
            static_cast<std::uint32_t>(FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE));
  EXPECT_EQ(bo::getLe64(sets[0].data.data(), 0), 5000u);
  // A refused change is the service's answer.
  service.failWith = STATUS_DISK_FULL;
  EXPECT_FALSE(endFileAt(h, 70));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  CloseHandle(h);
}

TEST_F(RedirectorInformationTest, AWriteCachedFileAnswersItsSizesFromTheFileRecord) {
  InfoService service(this);
  service.files().add(u"\\X:\\SYS1\\f", std::vector<std::uint8_t>(100, 7));
  service.standardSize = 999;  // what the host would say before cached data is written back
  struct Case {
    DWORD share;
    std::uint64_t size;
  } cases[] = {{FILE_SHARE_READ | FILE_SHARE_WRITE, 999}, {0, 100}};  // share 0: cached for writing
  for (const auto& c : cases) {
    SCOPED_TRACE(c.share);
    HANDLE h = CreateFileW(u"X:\\f", GENERIC_READ | GENERIC_WRITE, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(sizeOf(h), c.size);
    CloseHandle(h);
  }
  // The record follows an end-of-file change.
  HANDLE h = CreateFileW(u"X:\\f", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(endFileAt(h, 300));
  EXPECT_EQ(sizeOf(h), 300u);
  CloseHandle(h);
}

TEST_F(RedirectorInformationTest, AListingComesFromTheService) {
  InfoService service(this);
  service.files().add(u"\\X:\\SYS1\\dir\\");
  service.files().add(u"\\X:\\SYS1\\dir\\a.txt", std::vector<std::uint8_t>(3));
  service.files().add(u"\\X:\\SYS1\\dir\\b.txt", std::vector<std::uint8_t>(5));
  service.files().add(u"\\X:\\SYS1\\dir\\sub\\c.txt");
  service.files().add(u"\\X:\\SYS1\\empty\\");
  service.files().add(u"\\X:\\SYS1\\other");
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(u"X:\\dir\\*", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::vector<std::pair<std::u16string, DWORD>> names{{std::u16string(found.cFileName), found.nFileSizeLow}};
  while (FindNextFileW(search, &found)) names.emplace_back(std::u16string(found.cFileName), found.nFileSizeLow);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  FindClose(search);
  // The service folds names; the listing carries them as it keeps them.
  std::vector<std::pair<std::u16string, DWORD>> expected{{u"A.TXT", 3}, {u"B.TXT", 5}};
  EXPECT_EQ(names, expected);
  auto queries = service.requests(rdr::kMajorDirectoryControl);
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_EQ(queries[0].minor, 1u);
  EXPECT_EQ(queries[0].flags, 1u);  // restart scan
  EXPECT_EQ(queries[1].flags, 0u);
  EXPECT_EQ(queries[0].p32, 16384u);
  EXPECT_EQ(queries[0].p36, 3u);  // both-directory records
  EXPECT_EQ(queries[0].variable, u"*");
  EXPECT_NE(queries[0].hostHandle, 0u);
  // A listing the service finds empty.
  EXPECT_EQ(FindFirstFileW(u"X:\\empty\\*", &found), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RedirectorInformationTest, AnAnswerPastTheCallersBufferIsRefusedAndAnErrorCopiesNothing) {
  InfoService service(this);
  service.files().add(u"\\X:\\SYS1\\dir\\");
  service.files().add(u"\\X:\\SYS1\\dir\\a.txt", std::vector<std::uint8_t>(3));
  NtHandle f;
  ASSERT_EQ(ntOpen(u"\\??\\X:\\dir\\a.txt", GENERIC_READ, FILE_SYNCHRONOUS_IO_NONALERT, &f), STATUS_SUCCESS);
  struct Case {
    std::uint32_t claimed;
    NTSTATUS answer, expected;
  } cases[] = {
      {41, STATUS_SUCCESS, STATUS_UNSUCCESSFUL},       // past the caller's 40 bytes
      {0x10001, STATUS_SUCCESS, STATUS_UNSUCCESSFUL},  // past the data buffer
      {40, STATUS_ACCESS_DENIED, STATUS_ACCESS_DENIED},
      {40, STATUS_BUFFER_OVERFLOW, STATUS_BUFFER_OVERFLOW},  // a warning keeps its bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.claimed);
    service.claimed = c.claimed;
    service.failWith = c.answer;
    std::uint8_t buffer[40];
    Result r = query(f.h, kBasic, buffer, sizeof buffer);
    EXPECT_EQ(r.status, c.expected);
    EXPECT_EQ(r.information, NT_ERROR(c.expected) ? 0u : 40u);
    r = query(f.h, kFsSize, buffer, sizeof buffer, true);
    EXPECT_EQ(r.status, c.expected);
  }
  // A caller's buffer larger than the data buffer: the service is told the room it has.
  service.claimed = 0;
  service.failWith = STATUS_SUCCESS;
  std::vector<std::uint8_t> large(0x20000);
  EXPECT_EQ(query(f.h, kBasic, large.data(), 0x20000).status, STATUS_SUCCESS);
  EXPECT_EQ(query(f.h, kFsSize, large.data(), 0x20000, true).status, STATUS_SUCCESS);
  EXPECT_EQ(service.requests(rdr::kMajorQueryInformation).back().p32, 0x10000u);
  EXPECT_EQ(service.requests(rdr::kMajorQueryVolume).back().p32, 0x10000u);
  // A listing whose answer claims more than the caller's buffer holds.
  service.failWith = STATUS_SUCCESS;
  service.claimed = 16385;
  WIN32_FIND_DATAW found{};
  EXPECT_EQ(FindFirstFileW(u"X:\\dir\\*", &found), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
}

TEST_F(RedirectorInformationTest, SetClassesForwardTheirRecordsAndRenameAndDeleteCarryTheName) {
  InfoService service(this);
  service.files().add(u"\\X:\\SYS1\\f", std::vector<std::uint8_t>(3));
  ASSERT_TRUE(SetFileAttributesW(u"X:\\f", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(MoveFileW(u"X:\\f", u"X:\\g"));
  EXPECT_TRUE(service.files().exists(u"\\X:\\SYS1\\g"));
  auto sets = service.requests(rdr::kMajorSetInformation);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].p40, kBasic);
  EXPECT_EQ(sets[0].p36, 40u);
  EXPECT_EQ(bo::getLe32(sets[0].data.data(), 32), static_cast<std::uint32_t>(FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(sets[0].variable.empty());
  EXPECT_EQ(sets[1].p40, kRename);
  EXPECT_EQ(sets[1].variable, u"\\X:\\SYS1\\f");
  EXPECT_EQ(sets[1].p44, sets[1].hostHandle);  // the file's handle again (0: a local open)
  EXPECT_GT(sets[1].p52, 0u);                  // the caller's SID behind the name
  // A delete names the file the same way.
  ASSERT_TRUE(DeleteFileW(u"X:\\g"));
  EXPECT_FALSE(service.files().exists(u"\\X:\\SYS1\\g"));
  auto deletes = of(service.files().seen(), rdr::kMajorSetInformation);
  ASSERT_EQ(deletes.size(), 3u);
  EXPECT_EQ(deletes[2].access, 13u);  // the class at offset 40
  EXPECT_EQ(deletes[2].name, u"\\X:\\SYS1\\g");
}

TEST_F(RedirectorInformationTest, FlushReachesTheServiceWithTheFilesHandle) {
  InfoService service(this);
  service.files().add(u"\\X:\\SYS1\\f");
  HANDLE h = CreateFileW(u"X:\\f", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FlushFileBuffers(h));
  service.failWith = STATUS_DISK_FULL;
  EXPECT_FALSE(FlushFileBuffers(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  auto flushes = service.requests(rdr::kMajorFlush);
  auto creates = of(service.files().seen(), rdr::kMajorCreate);
  ASSERT_EQ(flushes.size(), 2u);
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_NE(flushes[0].hostHandle, 0u);
  CloseHandle(h);
}

}  // namespace
