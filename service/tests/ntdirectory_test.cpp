// Directory listings through the handler table against the simulated host: long listings over
// several host replies in small buffers, resumed by index and by name, the synthesised dot
// entries, patterns, single entries, records that do not fit, and bad handles.
#include "ntstation.h"

#include "nt/handlerecords.h"
#include "nt/ntdirectory.h"
#include "nt/ntservice.h"

#include <connectionmanager.h>
#include <hvxbyteorder.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using svctest::Answer;
using svctest::CreateParams;
using svctest::recordNames;

constexpr std::uint32_t kNoMoreFiles = 0x80000006;
constexpr std::uint32_t kBufferOverflow = 0x80000005;
constexpr std::uint32_t kRecordOf1 = 96;  // a record of a one-character name, padded
constexpr int kMaxQueries = 2000;

class NtDirectory : public svctest::NtStation {
 protected:
  void SetUp() override {
    NtStation::SetUp();
    std::filesystem::create_directories(served() / "big");
    for (int i = 0; i < 300; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%03d.txt", i);
      std::ofstream(served() / "big" / name) << i;
      expected.push_back(std::u16string(name, name + 8));
    }
    std::filesystem::create_directories(served() / "few" / "sub");
    for (const char* f : {"a.txt", "longername.text", "noext"}) std::ofstream(served() / "few" / f) << f;
    connectDriveX();
  }
  std::uint32_t openDirectory(const char16_t* name) {
    CreateParams d;
    d.name = std::u16string(u"\\X:\\MXHOST\\") + name;
    d.access = 0x1 | svctest::kSynchronize;
    d.createOptions = svctest::kOptionDirectory;
    Answer a = create(d);
    EXPECT_EQ(a.status, 0u);
    EXPECT_NE(a.hostHandle, 0u);
    return a.hostHandle;
  }
  // Every name of a listing, query after query until no more files.
  std::vector<std::u16string> listAll(std::uint32_t handle, std::uint32_t length, const std::u16string& pattern,
                                      bool byName = false, std::uint8_t flags = 0) {
    std::vector<std::u16string> all;
    for (int q = 0; q < kMaxQueries; ++q) {
      if (byName) forgetIndexes(handle);
      Answer a = queryDirectory(handle, length, flags, q == 0 ? pattern : u"");
      if (a.status == kNoMoreFiles) return all;
      EXPECT_EQ(a.status, 0u) << "query " << q;
      if (a.status != 0) return all;
      EXPECT_LE(a.information, std::min<std::uint32_t>(length, kDataLength));
      std::vector<std::u16string> names = recordNames(data(), a.information);
      EXPECT_FALSE(names.empty());
      if ((flags & SL_RETURN_SINGLE_ENTRY) != 0) {
        EXPECT_EQ(names.size(), 1u);
      }
      all.insert(all.end(), names.begin(), names.end());
    }
    ADD_FAILURE() << "the listing did not end";
    return all;
  }
  // As if the host gave no file indexes: the listing resumes by the last name given.
  static void forgetIndexes(std::uint32_t handle) {
    HandleObject* object = nullptr;
    ASSERT_TRUE(getHandleObject(handle, &object));
    if (auto* state = dynamic_cast<SearchState*>(object)) {
      state->flags &= ~SEARCH_RESUME_BY_INDEX;
      state->resumeIndex = 0;
    }
  }
  std::vector<std::u16string> withDots(std::vector<std::u16string> names) {
    names.insert(names.begin(), {u".", u".."});
    return names;
  }
  std::vector<std::u16string> expected;
};

TEST_F(NtDirectory, ThreeHundredEntriesInSmallBuffersWithoutGapOrRepeat) {
  for (bool byName : {false, true}) {
    SCOPED_TRACE(byName ? "resumed by name" : "resumed by index");
    std::size_t before = station().requests().size();
    std::uint32_t handle = openDirectory(u"big");
    EXPECT_EQ(listAll(handle, 1000, u"*", byName), withDots(expected));
    std::vector<std::string> sent = station().requestsSince(before);
    EXPECT_GE(std::count_if(sent.begin(), sent.end(), [](const std::string& r) { return r.find("List") == 0; }), 3)
        << "300 entries take several host replies";
  }
}

TEST_F(NtDirectory, AllMatchingPatternsListAlikeWithSynthesisedDots) {
  std::vector<std::u16string> first;
  for (const char16_t* pattern : {u"*", u"*.*", u"????????.???", u""}) {
    SCOPED_TRACE(testing::Message() << "pattern "
                                    << std::string(pattern, pattern + std::char_traits<char16_t>::length(pattern)));
    std::vector<std::u16string> names = listAll(openDirectory(u"few"), 4096, pattern);
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], u".");
    EXPECT_EQ(names[1], u"..");
    if (first.empty()) first = names;
    EXPECT_EQ(names, first);
  }
  EXPECT_EQ(first.size(), 6u) << "the dots, three files and a directory";
  // The dot entries are directories with the fixed time.
  std::uint32_t handle = openDirectory(u"few");
  Answer a = queryDirectory(handle, 4096, SL_RETURN_SINGLE_ENTRY, u"*");
  ASSERT_EQ(a.status, 0u);
  EXPECT_EQ(hvx::byteorder::getLe32(data(), 56), 0x10u);
  EXPECT_NE(hvx::byteorder::getLe64(data(), 24), 0u);

  EXPECT_EQ(listAll(openDirectory(u"few"), 4096, u"*.txt"), std::vector<std::u16string>{u"a.txt"})
      << "a pattern that does not match all gets no dots";
  EXPECT_EQ(listAll(openDirectory(u"few"), 4096, u"<.text"), std::vector<std::u16string>{u"longername.text"});
  // A name without wildcards is one entry: the host answers it without the end-of-listing
  // trailer, and the listing must not resume after it (that gave the same entry forever).
  for (std::uint8_t flags : {std::uint8_t{0}, std::uint8_t{SL_RETURN_SINGLE_ENTRY}}) {
    EXPECT_EQ(listAll(openDirectory(u"few"), 4096, u"noext", false, flags), std::vector<std::u16string>{u"noext"});
  }
}

TEST_F(NtDirectory, SingleEntriesAndRecordsThatDoNotFit) {
  std::vector<std::u16string> one = listAll(openDirectory(u"big"), 4096, u"*", false, SL_RETURN_SINGLE_ENTRY);
  EXPECT_EQ(one, withDots(expected));

  // Room for exactly the two dot records: the third comes first next time.
  std::uint32_t handle = openDirectory(u"big");
  Answer a = queryDirectory(handle, kRecordOf1 + 98, 0, u"*");
  ASSERT_EQ(a.status, 0u);
  EXPECT_EQ(recordNames(data(), a.information), (std::vector<std::u16string>{u".", u".."}));
  // Not even one record fits: overflow, nothing given, the record kept.
  a = queryDirectory(handle, 60);
  EXPECT_EQ(a.status, kBufferOverflow);
  EXPECT_EQ(a.information, 0u);
  a = queryDirectory(handle, 0);
  EXPECT_EQ(a.status, kBufferOverflow);
  a = queryDirectory(handle, 4096);
  ASSERT_EQ(a.status, 0u);
  std::vector<std::u16string> names = recordNames(data(), a.information);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], u"f000.txt");

  // The first query of another handle overflows at "." and keeps it.
  handle = openDirectory(u"few");
  EXPECT_EQ(queryDirectory(handle, 10, 0, u"*").status, kBufferOverflow);
  a = queryDirectory(handle, 4096);
  ASSERT_EQ(a.status, 0u);
  names = recordNames(data(), a.information);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], u".");
}

TEST_F(NtDirectory, ALengthBeyondTheDataBufferFillsTheDataBufferOnly) {
  std::filesystem::create_directories(served() / "long");
  std::vector<std::u16string> names;
  for (int i = 0; i < 150; ++i) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%03d", i);
    std::string name = prefix + std::string(200, 'n');
    std::ofstream(served() / "long" / name) << i;
    names.push_back(std::u16string(name.begin(), name.end()));
  }
  std::vector<std::u16string> listed = listAll(openDirectory(u"long"), 0x40000, u"*");
  EXPECT_EQ(listed, withDots(names));
}

TEST_F(NtDirectory, ListingsThatFindNothingLeaveNoSearchBehind) {
  std::uint32_t handle = openDirectory(u"few");
  std::size_t handles = theConnectionManager.handleCount();
  Answer a = queryDirectory(handle, 4096, 0, u"nothing*");
  EXPECT_EQ(a.status, 0xC000000Fu);
  EXPECT_EQ(a.information, 0u);
  EXPECT_EQ(theConnectionManager.handleCount(), handles);
  EXPECT_EQ(queryDirectory(handle, 4096, 0, u"nothing*").status, a.status)
      << "no state was kept: the next query starts again";

  // The host lists, but a class no record is built for gives nothing: the search goes too.
  a = queryDirectory(handle, 4096, 0, u"*", 5);
  EXPECT_EQ(a.status, 0xC00000BBu);
  EXPECT_EQ(a.information, 0u);
  EXPECT_EQ(theConnectionManager.handleCount(), handles);
  EXPECT_EQ(listAll(handle, 4096, u"*").size(), 6u) << "and the next query starts a listing of its own";
}

TEST_F(NtDirectory, ABrokenLineEndsTheQueryAndTheNextListingReconnects) {
  openDirectory(u"few");
  std::uint32_t opening = station().host().messagesReceived();
  ASSERT_NO_FATAL_FAILURE(restart("drop " + std::to_string(opening + 1) + "\n"));
  std::filesystem::create_directories(served() / "few");
  std::ofstream(served() / "few" / "a.txt") << "a";
  connectDriveX();
  std::uint32_t handle = openDirectory(u"few");
  ASSERT_EQ(station().host().messagesReceived(), opening);
  EXPECT_EQ(queryDirectory(handle, 4096, 0, u"*").status, 0xC00000C4u);
  EXPECT_EQ(listAll(openDirectory(u"few"), 4096, u"*"), (std::vector<std::u16string>{u".", u"..", u"a.txt"}));
}

TEST_F(NtDirectory, QueriesOnHandlesThatAreNoDirectoryAreRefused) {
  CreateParams f;
  f.name = u"\\X:\\MXHOST\\few\\a.txt";
  Answer file = create(f);
  ASSERT_EQ(file.status, 0u);
  std::uint32_t freed = openDirectory(u"few");
  freeHandleRecord(freed);
  for (std::uint32_t handle : {0u, file.hostHandle, freed, 0xFFFFFFF0u}) {
    EXPECT_EQ(queryDirectory(handle, 4096, 0, u"*").status, 0xC0000001u) << handle;
  }
}

}  // namespace
