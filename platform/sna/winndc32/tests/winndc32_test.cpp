// WinNDC's partner-LU query: first and following entries, the continuation key, and refused
// requests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hvxtest.h"
#include "snanode.h"
#include "windows.h"
#include "winndc.h"

namespace {

// The query block and an entry buffer of two entries in one view below 4 GB.
class WinNdcQuery : public ::testing::Test {
 public:
  void SetUp() override {
    mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
    ASSERT_NE(mapping_, nullptr);
    view_ = static_cast<unsigned char*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 4096));
    ASSERT_NE(view_, nullptr);
    hvx::sna::NodeConfig node;
    node.partners = {{"HOSTA", "NETA.HOSTA", 7001, "1 first"},
                     {"B", "NETWORK1.LUNAMEBB", 7002, "2 second"},
                     {"HOSTC", "NETA.HOSTC", 7003, ""}};
    ASSERT_EQ(hvx::sna::writeNodeConfig(node), hvx::sna::NodeResult::OK);
  }
  void TearDown() override {
    if (view_ != nullptr) UnmapViewOfFile(view_);
    if (mapping_ != nullptr) CloseHandle(mapping_);
  }

  unsigned char* block() { return view_; }
  unsigned char* entries() { return view_ + 256; }

  void put16(std::size_t at, std::uint16_t v) { std::memcpy(block() + at, &v, 2); }
  void put32(std::size_t at, std::uint32_t v) { std::memcpy(block() + at, &v, 4); }
  std::uint16_t get16(std::size_t at) {
    std::uint16_t v;
    std::memcpy(&v, block() + at, 2);
    return v;
  }
  std::uint32_t get32(std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, block() + at, 4);
    return v;
  }

  void setUp(std::uint32_t bufferSize, std::uint16_t wanted, std::uint8_t option) {
    std::memset(block(), 0, NDC_QUERY_SIZE);
    put16(NDC_OFFSET_REQUEST, NDC_QUERY_PARTNER_LU);
    put32(NDC_OFFSET_BUFFER, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(entries())));
    put32(NDC_OFFSET_BUFFER_SIZE, bufferSize);
    put16(NDC_OFFSET_WANTED, wanted);
    block()[NDC_OFFSET_LIST_OPTION] = option;
    std::memset(entries(), 0xEE, 2 * NDC_ENTRY_SIZE);
  }

  std::string text(const unsigned char* at, std::size_t n) { return std::string(reinterpret_cast<const char*>(at), n); }

  hvx::test::TempRoot root_;
  HANDLE mapping_ = nullptr;
  unsigned char* view_ = nullptr;
};

// EBCDIC of "NETA.HOSTA" padded with EBCDIC blanks to 17 bytes.
const unsigned char kHostAName[NDC_NAME_LENGTH] = {0xD5, 0xC5, 0xE3, 0xC1, 0x4B, 0xC8, 0xD6, 0xE2, 0xE3,
                                                   0xC1, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40};

TEST_F(WinNdcQuery, FirstEntryThenContinuationAfterEachName) {
  setUp(NDC_ENTRY_SIZE, 1, NDC_LIST_FROM_FIRST);
  WinNDC(block(), NDC_QUERY_SIZE);
  ASSERT_EQ(get16(NDC_OFFSET_PRIMARY), NDC_OK);
  EXPECT_EQ(get16(NDC_OFFSET_TOTAL), 3);
  const unsigned char* e = entries();
  EXPECT_EQ(text(e + NDC_ENTRY_ALIAS, 8), "HOSTA   ");
  EXPECT_EQ(std::memcmp(e + NDC_ENTRY_NAME, kHostAName, NDC_NAME_LENGTH), 0);
  EXPECT_EQ(text(e + NDC_ENTRY_DESCRIPTION, 17), "1 first          ");
  EXPECT_EQ(e[NDC_ENTRY_SIZE], 0xEE);  // nothing beyond the buffer's size

  std::vector<std::string> aliases;
  for (int i = 0; i < 3; ++i) {
    std::memcpy(block() + NDC_OFFSET_CONTINUE_NAME, entries() + NDC_ENTRY_NAME, NDC_NAME_LENGTH);
    block()[NDC_OFFSET_LIST_OPTION] = NDC_LIST_AFTER_NAME;
    WinNDC(block(), NDC_QUERY_SIZE);
    ASSERT_EQ(get16(NDC_OFFSET_PRIMARY), NDC_OK);
    aliases.push_back(text(entries() + NDC_ENTRY_ALIAS, 8));
  }
  // After the last partner the entry comes back cleared.
  EXPECT_EQ(aliases, (std::vector<std::string>{"B       ", "HOSTC   ", std::string(8, '\0')}));
}

TEST_F(WinNdcQuery, SeveralEntriesFitTheBuffer) {
  setUp(2 * NDC_ENTRY_SIZE, 5, NDC_LIST_FROM_FIRST);
  WinNDC(block(), NDC_QUERY_SIZE);
  ASSERT_EQ(get16(NDC_OFFSET_PRIMARY), NDC_OK);
  EXPECT_EQ(text(entries() + NDC_ENTRY_ALIAS, 5), "HOSTA");
  EXPECT_EQ(text(entries() + NDC_ENTRY_SIZE + NDC_ENTRY_ALIAS, 8), "B       ");
}

TEST_F(WinNdcQuery, RefusesBadRequests) {
  struct Case {
    const char* name;
    void (*spoil)(WinNdcQuery&);
    std::uint16_t primary;
    std::uint32_t secondary;
  } cases[] = {
      {"unknown request", [](WinNdcQuery& q) { q.put16(NDC_OFFSET_REQUEST, 0x2113); }, NDC_INVALID_VERB, 0},
      {"buffer outside any view", [](WinNdcQuery& q) { q.put32(NDC_OFFSET_BUFFER, 0x10); }, NDC_PARAMETER_CHECK,
       NDC_BAD_BUFFER},
      {"buffer too small", [](WinNdcQuery& q) { q.put32(NDC_OFFSET_BUFFER_SIZE, 43); }, NDC_PARAMETER_CHECK,
       NDC_BAD_BUFFER},
      {"buffer running past its view", [](WinNdcQuery& q) { q.put32(NDC_OFFSET_BUFFER_SIZE, 4096); },
       NDC_PARAMETER_CHECK, NDC_BAD_BUFFER},
      {"no entries wanted", [](WinNdcQuery& q) { q.put16(NDC_OFFSET_WANTED, 0); }, NDC_PARAMETER_CHECK, NDC_BAD_WANTED},
      {"unknown list option", [](WinNdcQuery& q) { q.block()[NDC_OFFSET_LIST_OPTION] = 0x11; }, NDC_PARAMETER_CHECK,
       NDC_BAD_LIST_OPTION},
      {"continuation after an unknown name",
       [](WinNdcQuery& q) {
         q.block()[NDC_OFFSET_LIST_OPTION] = NDC_LIST_AFTER_NAME;
         std::memcpy(q.block() + NDC_OFFSET_CONTINUE_NAME, kHostAName, NDC_NAME_LENGTH);
         q.block()[NDC_OFFSET_CONTINUE_NAME + 4] = 0xC1;  // separator replaced
       },
       NDC_PARAMETER_CHECK, NDC_NAME_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setUp(NDC_ENTRY_SIZE, 1, NDC_LIST_FROM_FIRST);
    c.spoil(*this);
    WinNDC(block(), NDC_QUERY_SIZE);
    EXPECT_EQ(get16(NDC_OFFSET_PRIMARY), c.primary);
    EXPECT_EQ(get32(NDC_OFFSET_SECONDARY), c.secondary);
    EXPECT_EQ(entries()[0], 0xEE);  // the entry buffer is untouched
  }

  setUp(NDC_ENTRY_SIZE, 1, NDC_LIST_FROM_FIRST);
  WinNDC(block(), NDC_QUERY_SIZE - 1);
  EXPECT_EQ(get16(NDC_OFFSET_PRIMARY), NDC_PARAMETER_CHECK);
  EXPECT_EQ(get32(NDC_OFFSET_SECONDARY), NDC_BAD_LENGTH);
  WinNDC(nullptr, NDC_QUERY_SIZE);  // refused without a crash
}

TEST_F(WinNdcQuery, ADamagedNodeConfigurationIsReported) {
  std::FILE* f = std::fopen(hvx::sna::nodeConfigPath().c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("partner=BAD\n", f);
  std::fclose(f);
  setUp(NDC_ENTRY_SIZE, 1, NDC_LIST_FROM_FIRST);
  WinNDC(block(), NDC_QUERY_SIZE);
  EXPECT_EQ(get16(NDC_OFFSET_PRIMARY), NDC_NODE_CONFIG_ERROR);
}

}  // namespace
