// The NT create handler: the open-mode table, and creates of files, directories, attribute
// handles and tree connections against the simulated host through the handler table.
#include "ntstation.h"

#include "nt/ntcreate.h"
#include "nt/pathparse.h"

#include <hvxbyteorder.h>

#include <windows.h>
#include <xelvlog_reader.h>

#include <fstream>
#include <string>

namespace {

using hvx::byteorder::getLe32;
using hvx::byteorder::getLe64;
using svctest::Answer;
using svctest::CreateParams;

constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kNoSuchFile = 0xC000000F;
constexpr std::uint32_t kNameCollision = 0xC0000035;
constexpr std::uint32_t kNameInvalid = 0xC0000033;
constexpr std::uint32_t kAlreadyAttached = 0xC0000038;

TEST(NtOpenMode, DispositionByFormAndAttempt) {
  struct Row {
    std::uint32_t disposition, drive, uncFirst, uncSecond;
  } rows[] = {
      {0, 2, 2, 2},    {1, 8, 8, 8},  {2, 4, 4, 4},    {3, 1, 8, 4},
      {4, 16, 16, 16}, {5, 2, 16, 2}, {6, 16, 16, 16}, {255, 16, 16, 16},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ntOpenMode(r.disposition, false, 1), r.drive) << r.disposition;
    EXPECT_EQ(ntOpenMode(r.disposition, false, 2), r.drive) << r.disposition;
    EXPECT_EQ(ntOpenMode(r.disposition, true, 1), r.uncFirst) << r.disposition;
    EXPECT_EQ(ntOpenMode(r.disposition, true, 2), r.uncSecond) << r.disposition;
  }
}

class NtCreate : public svctest::NtStation {
 protected:
  void SetUp() override {
    NtStation::SetUp();
    std::filesystem::create_directories(served() / "dir");
    std::ofstream(served() / "old.txt") << "hello";
  }
  CreateParams file(const char16_t* name, std::uint32_t disposition) {
    CreateParams c;
    c.name = std::u16string(u"\\X:\\MXHOST\\") + name;
    c.access = svctest::kGenericRead | svctest::kGenericWrite | svctest::kSynchronize;
    c.disposition = disposition;
    return c;
  }
  std::uint64_t answeredSize() { return getLe64(packet(), 64); }
};

TEST_F(NtCreate, FilesInEveryDispositionExistingAndMissing) {
  connectDriveX();
  struct Case {
    std::uint32_t disposition;
    bool exists;
    std::uint32_t status;
    std::uint32_t information;
    std::uint64_t size;  // answered and left on the host
  } cases[] = {
      {0, true, kSuccess, 3, 0},     {0, false, kSuccess, 2, 0},      {1, true, kSuccess, 1, 5},
      {1, false, kNoSuchFile, 0, 0}, {2, true, kNameCollision, 0, 5}, {2, false, kSuccess, 2, 0},
      {3, true, kSuccess, 1, 5},     {3, false, kSuccess, 2, 0},      {4, true, kSuccess, 3, 0},
      {4, false, kNoSuchFile, 0, 0}, {5, true, kSuccess, 3, 0},       {5, false, kSuccess, 2, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::u16string name = u"f" + std::u16string(1, static_cast<char16_t>(u'a' + n++)) + u".txt";
    std::filesystem::path onHost = served() / std::string(name.begin(), name.end());
    if (c.exists) std::ofstream(onHost) << "hello";
    Answer a = create(file(name.c_str(), c.disposition));
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << (c.exists ? " existing" : " missing"));
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.information, c.information);
    EXPECT_EQ(std::filesystem::exists(onHost), c.exists || c.status == kSuccess);
    if (c.status == kSuccess) {
      EXPECT_NE(a.hostHandle, 0u);
      EXPECT_EQ(answeredSize(), c.size);
      EXPECT_EQ(std::filesystem::file_size(onHost), c.size);
    } else {
      EXPECT_EQ(a.hostHandle, 0u) << "a failed create leaves nothing open";
      if (c.exists) {
        EXPECT_EQ(std::filesystem::file_size(onHost), c.size);
      }
    }
  }
  // Options bits 16-23 are no part of the disposition.
  CreateParams open = file(u"old.txt", 1);
  open.createOptions = 0x00FF0000;
  Answer a = create(open);
  EXPECT_EQ(a.status, kSuccess);
  EXPECT_EQ(a.information, 1u);
}

TEST_F(NtCreate, UncOpenIfOpensFirstAndCreatesOnTheSecondAttempt) {
  CreateParams c;
  c.name = u"\\MXHOST\\new.txt";
  c.access = svctest::kGenericWrite;
  c.disposition = 3;
  Answer first = create(c);
  EXPECT_EQ(first.status, kNoSuchFile) << "the UNC name was connected on the way";
  EXPECT_FALSE(std::filesystem::exists(served() / "new.txt"));
  c.attempt = 2;
  Answer second = create(c);
  EXPECT_EQ(second.status, kSuccess);
  EXPECT_EQ(second.information, 2u);
  EXPECT_TRUE(std::filesystem::exists(served() / "new.txt"));
  c.attempt = 1;
  EXPECT_EQ(create(c).information, 1u) << "now it exists and is opened";
}

TEST_F(NtCreate, TreeConnectionsOfDrivesAndUncSystems) {
  connectDriveX();
  CreateParams tree;
  tree.name = u"\\X:\\MXHOST";
  tree.createOptions = svctest::kOptionTreeConnection;
  EXPECT_EQ(create(tree).status, kAlreadyAttached);

  tree.name = u"\\MXHOST";
  for (int i = 0; i < 2; ++i) {
    Answer a = create(tree);
    EXPECT_EQ(a.status, kSuccess) << "a connected system is not attached again";
    EXPECT_EQ(a.information, 2u);
    EXPECT_EQ(a.hostHandle, 0u);
  }
  tree.name = u"\\Y:\\NOSUCHSYSTEM";
  Answer unknown = create(tree);
  EXPECT_GE(unknown.status, 0xC0000000u);
  EXPECT_EQ(unknown.hostHandle, 0u);
}

TEST_F(NtCreate, DirectoriesAreCreatedAndOpened) {
  connectDriveX();
  CreateParams d;
  d.name = u"\\X:\\MXHOST\\dir\\made";
  d.createOptions = svctest::kOptionDirectory;
  d.disposition = 2;
  Answer made = create(d);
  EXPECT_EQ(made.status, kSuccess);
  EXPECT_EQ(made.information, 2u);
  EXPECT_EQ(made.hostHandle, 0u) << "a created directory keeps nothing open";
  EXPECT_TRUE(std::filesystem::is_directory(served() / "dir" / "made"));

  d.disposition = 1;
  Answer opened = create(d);
  EXPECT_EQ(opened.status, kSuccess);
  EXPECT_EQ(opened.information, 1u);
  EXPECT_NE(opened.hostHandle, 0u);
  d.name = u"\\X:\\MXHOST\\dir\\missing";
  EXPECT_GE(create(d).status, 0xC0000000u);
}

TEST_F(NtCreate, AttributeOnlyOpensAnswerBothRecordsWithoutAHandle) {
  connectDriveX();
  struct Case {
    const char16_t* name;
    std::uint32_t access;
    std::uint32_t attributes;
    std::uint64_t size;
    std::uint8_t directory;
  } cases[] = {
      {u"\\X:\\MXHOST\\old.txt", svctest::kReadAttributes | svctest::kSynchronize, 0, 5, 0},
      {u"\\X:\\MXHOST\\old.txt", 0, 0, 5, 0},
      {u"\\X:\\MXHOST\\dir", svctest::kReadAttributes, 0x10, 0, 1},
  };
  for (const Case& c : cases) {
    CreateParams q;
    q.name = c.name;
    q.access = c.access;
    Answer a = create(q);
    EXPECT_EQ(a.status, kSuccess);
    EXPECT_EQ(a.information, 1u);
    EXPECT_EQ(a.hostHandle, 0u);
    EXPECT_NE(getLe64(data(), 16), 0u) << "the last write time";
    EXPECT_EQ(getLe32(data(), 32) & 0x10, c.attributes);
    EXPECT_EQ(getLe64(data(), 40 + 8), c.size);
    EXPECT_EQ(data()[40 + 21], c.directory);
  }
  CreateParams wild;
  wild.name = u"\\X:\\MXHOST\\*.txt";
  wild.access = svctest::kReadAttributes;
  EXPECT_EQ(create(wild).status, kNameInvalid);
  wild.access = 0x100;
  EXPECT_EQ(create(wild).status, kNameInvalid);

  CreateParams attributesHandle;
  attributesHandle.name = u"\\X:\\MXHOST\\old.txt";
  attributesHandle.access = 0x100 | svctest::kSynchronize;
  Answer h = create(attributesHandle);
  EXPECT_EQ(h.status, kSuccess);
  EXPECT_NE(h.hostHandle, 0u) << "a write-attributes open keeps a search over its name";
}

TEST_F(NtCreate, RenameTargetsOfADriveTakeItsMappedPath) {
  CreateParams tree;
  tree.name = u"\\X:\\MXHOST\\dir";
  tree.createOptions = svctest::kOptionTreeConnection;
  ASSERT_EQ(create(tree).status, kSuccess);
  PiNlString drive;
  PiBsString system, path, objName;
  ASSERT_EQ(parseRenameTarget(PiBsString(u"\\??\\X:\\a\\b.txt"), &drive, &system, &path, &objName), 0);
  EXPECT_EQ(drive.str(), "X:");
  EXPECT_EQ(system.text, u"");
  EXPECT_EQ(path.text, u"/dir/a/");
  EXPECT_EQ(objName.text, u"b.txt");
  ASSERT_EQ(parseRenameTarget(PiBsString(u"\\??\\X:\\b.txt"), &drive, &system, &path, &objName), 0);
  EXPECT_EQ(path.text, u"/dir/");
}

TEST_F(NtCreate, ABrokenLineIsDroppedAndTheNextCreateReconnects) {
  connectDriveX();
  std::uint32_t connecting = station().host().messagesReceived();
  // The same connection again, and the line drops at the create's open.
  ASSERT_NO_FATAL_FAILURE(restart("drop " + std::to_string(connecting + 1) + "\n"));
  std::ofstream(served() / "old.txt") << "hello";
  connectDriveX();
  ASSERT_EQ(station().host().messagesReceived(), connecting);
  EXPECT_EQ(create(file(u"old.txt", 1)).status, 0xC00000C4u);
  bool logged = false;
  for (const auto& m : xelvlog::readMessageLog()) {
    logged = logged || (m.message == 512 && m.pid == GetCurrentProcessId());
  }
  EXPECT_TRUE(logged) << "the dropped connection is logged";
  Answer again = create(file(u"old.txt", 1));
  EXPECT_EQ(again.status, kSuccess) << "the session reconnected";
  EXPECT_NE(again.hostHandle, 0u);
}

TEST_F(NtCreate, NamesWithoutASystemAreInvalid) {
  for (const char16_t* name : {u"", u"\\", u"\\X:", u"\\X:\\"}) {
    CreateParams c;
    c.name = name;
    EXPECT_EQ(create(c).status, kNameInvalid);
  }
  CreateParams c;
  c.name = u"\\Q:\\MXHOST\\old.txt";
  EXPECT_EQ(create(c).status, 0xC0000001u) << "a drive letter nobody connected";
}

}  // namespace
