// The NT file handlers through the handler table against the simulated host: reads and writes
// through a caller's buffer, close, information and volume queries and sets, locks, flush,
// and a line that drops under a read.
#include "ntstation.h"

#include "nt/ntdispatch.h"
#include "nt/ntlock.h"

#include <connectionmanager.h>
#include <hvxbyteorder.h>
#include <rdrshare.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace rdr = hvx::rdr;
using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::getLe64;
using hvx::byteorder::putLe32;
using hvx::byteorder::putLe64;
using svctest::Answer;
using svctest::CreateParams;

constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kUnsuccessful = 0xC0000001;
constexpr std::uint32_t kInvalidHandle = 0xC0000008;
constexpr std::uint32_t kEndOfFile = 0xC0000011;
constexpr std::uint32_t kDiskFull = 0xC000007F;
constexpr std::uint32_t kLockConflict = 0xC0000054;
constexpr std::uint32_t kNotSupported = 0xC00000BB;
constexpr std::uint32_t kBufferOverflow = 0x80000005;
constexpr std::uint32_t kNotSameDevice = 0xC00000D4;
constexpr std::uint64_t kBeyond32Bits = 0x100000000ull;

std::string hostText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class NtFile : public svctest::NtStation {
 protected:
  void SetUp() override {
    NtStation::SetUp();
    std::filesystem::create_directories(served() / "dir");
    std::ofstream(served() / "old.txt") << "hello world";
    tree = connectDriveX();
  }

  std::uint32_t openFile(const std::u16string& name, std::uint32_t disposition = 3) {
    CreateParams c;
    c.name = u"\\X:\\MXHOST\\" + name;
    c.access = svctest::kGenericRead | svctest::kGenericWrite | svctest::kSynchronize;
    c.disposition = disposition;
    Answer a = create(c);
    EXPECT_EQ(a.status, kSuccess);
    return a.hostHandle;
  }
  std::uint32_t openDirectory(const std::u16string& name) {
    CreateParams c;
    c.name = u"\\X:\\MXHOST\\" + name;
    c.createOptions = svctest::kOptionDirectory;
    Answer a = create(c);
    EXPECT_EQ(a.status, kSuccess);
    return a.hostHandle;
  }

  // READ or WRITE of length bytes of the caller's buffer at offset.
  Answer transfer(std::uint8_t major, std::uint32_t handle, std::uint64_t offset, std::uint32_t length,
                  bool withBuffer = true) {
    begin(major, handle);
    putLe32(packet(), rdr::transfer::Length, length);
    putLe64(packet(), rdr::transfer::ByteOffset, offset);
    if (withBuffer) pointAtCaller();
    return send();
  }
  Answer write(std::uint32_t handle, std::uint64_t offset, const std::string& bytes) {
    std::copy(bytes.begin(), bytes.end(), caller());
    return transfer(rdr::kMajorWrite, handle, offset, static_cast<std::uint32_t>(bytes.size()));
  }
  std::string readBack(std::uint32_t handle, std::uint64_t offset, std::uint32_t length, Answer* answer = nullptr) {
    Answer a = transfer(rdr::kMajorRead, handle, offset, length);
    if (answer) *answer = a;
    return a.status == kSuccess ? std::string(caller(), caller() + a.information) : std::string();
  }
  Answer close(std::uint32_t handle) {
    begin(rdr::kMajorClose, handle);
    return send();
  }
  Answer query(std::uint8_t major, std::uint32_t handle, std::uint32_t infoClass, std::uint32_t length = 4096) {
    begin(major, handle);
    putLe32(packet(), 32, length);
    putLe32(packet(), 36, infoClass);
    return send();
  }
  // SET_INFORMATION with the record in the data buffer and the file's full name.
  Answer set(std::uint32_t handle, std::uint32_t infoClass, const std::vector<std::uint8_t>& record,
             const std::u16string& name = u"", std::uint32_t createOptions = 0) {
    begin(rdr::kMajorSetInformation, handle);
    std::copy(record.begin(), record.end(), mutableData());
    putLe32(packet(), 32, createOptions);
    putLe32(packet(), 36, static_cast<std::uint32_t>(record.size()));
    putLe32(packet(), 40, infoClass);
    pointAtData();
    if (!name.empty()) putName(u"\\X:\\MXHOST\\" + name);
    return send();
  }
  static std::vector<std::uint8_t> sizeRecord(std::uint64_t size) {
    std::vector<std::uint8_t> r(8);
    putLe64(r.data(), 0, size);
    return r;
  }
  std::uint64_t standardEndOfFile(std::uint32_t handle) {
    Answer a = query(rdr::kMajorQueryInformation, handle, 5);
    EXPECT_EQ(a.status, kSuccess);
    return getLe64(data(), 8);
  }
  std::u16string nameAt(std::uint32_t at, std::uint32_t bytes) {
    std::u16string s;
    for (std::uint32_t i = 0; i < bytes / 2; ++i) s.push_back(static_cast<char16_t>(getLe16(data(), at + 2 * i)));
    return s;
  }
  Answer lock(std::uint32_t handle, std::uint8_t minor, std::uint64_t offset, std::uint64_t length,
              std::uint8_t flags = SL_EXCLUSIVE_LOCK) {
    begin(rdr::kMajorLockControl, handle);
    packet()[rdr::header::MinorFunction] = minor;
    packet()[rdr::header::Flags] = flags;
    putLe64(packet(), rdr::lock::Length, length);
    putLe64(packet(), rdr::lock::ByteOffset, offset);
    return send();
  }

  std::uint32_t tree = 0;
};

TEST_F(NtFile, WrittenDataReadsBackAndReachesTheHostAtClose) {
  std::uint32_t file = openFile(u"data.bin", 2);
  // Three pieces as the driver sends a large transfer, the middle one up to a mapped buffer's size.
  std::string content;
  for (int i = 0; i < 150000; ++i) content.push_back(static_cast<char>(i * 7 + i / 256));
  std::size_t cuts[] = {0, 4096, 4096 + 0x20000, content.size()};
  for (int i = 0; i < 3; ++i) {
    Answer a = write(file, cuts[i], content.substr(cuts[i], cuts[i + 1] - cuts[i]));
    ASSERT_EQ(a.status, kSuccess) << i;
  }
  EXPECT_EQ(standardEndOfFile(file), content.size()) << "the cached size follows the writes";
  EXPECT_EQ(readBack(file, 0, 0x20000) + readBack(file, 0x20000, 0x20000), content);

  Answer atEnd;
  EXPECT_EQ(readBack(file, content.size(), 100, &atEnd), "");
  EXPECT_EQ(atEnd.status, kEndOfFile);
  EXPECT_EQ(atEnd.information, 0u);
  EXPECT_EQ(readBack(file, kBeyond32Bits + 5, 100, &atEnd), "") << "never read at the low half";
  EXPECT_EQ(atEnd.status, kEndOfFile);

  EXPECT_EQ(close(file).status, kSuccess);
  EXPECT_EQ(hostText(served() / "data.bin"), content);
}

TEST_F(NtFile, TransfersThatCannotBeCarriedOutAreRefusedWithoutTouchingTheFile) {
  std::uint32_t file = openFile(u"old.txt", 1);
  struct Case {
    const char* what;
    std::uint8_t major;
    std::uint32_t handle;
    std::uint64_t offset;
    std::uint32_t length;
    bool withBuffer;
    std::uint32_t status;
  } cases[] = {
      {"read without DataAddress", rdr::kMajorRead, file, 0, 5, false, kUnsuccessful},
      {"write without DataAddress", rdr::kMajorWrite, file, 0, 5, false, kUnsuccessful},
      {"read past the mapped buffer", rdr::kMajorRead, file, 0, kMaxMappedDataLength + 1, true, kUnsuccessful},
      {"write past the mapped buffer", rdr::kMajorWrite, file, 0, kMaxMappedDataLength + 1, true, kUnsuccessful},
      {"write beyond 32 bits", rdr::kMajorWrite, file, kBeyond32Bits, 5, true, kDiskFull},
      {"write across 32 bits", rdr::kMajorWrite, file, 0xFFFFFFFEull, 5, true, kDiskFull},
      {"read of a tree connection", rdr::kMajorRead, tree, 0, 5, true, kUnsuccessful},
      {"write of an unknown handle", rdr::kMajorWrite, 0x7777, 0, 5, true, kUnsuccessful},
  };
  std::fill(caller(), caller() + 16, 'X');
  for (const Case& c : cases) {
    Answer a = transfer(c.major, c.handle, c.offset, c.length, c.withBuffer);
    EXPECT_EQ(a.status, c.status) << c.what;
    EXPECT_EQ(a.information, 0u) << c.what;
  }
  EXPECT_EQ(standardEndOfFile(file), 11u);
  EXPECT_EQ(close(file).status, kSuccess);
  EXPECT_EQ(hostText(served() / "old.txt"), "hello world");
}

TEST_F(NtFile, CloseReleasesEachKindOnceAndASecondCloseChangesNothing) {
  std::ofstream(served() / "dir" / "a.txt") << "a";
  std::uint32_t file = openFile(u"old.txt", 1);
  std::uint32_t directory = openDirectory(u"dir");
  std::size_t handles = theConnectionManager.handleCount();
  // A listing leaves a search behind until its handle closes.
  ASSERT_EQ(queryDirectory(directory, 4096).status, kSuccess);
  EXPECT_GT(theConnectionManager.handleCount(), handles);

  for (std::uint32_t h : {file, directory}) {
    EXPECT_EQ(close(h).status, kSuccess);
    EXPECT_EQ(close(h).status, kUnsuccessful) << "cleanup then close: the second finds nothing";
  }
  EXPECT_EQ(theConnectionManager.handleCount(), handles - 1) << "directory and search both gone";
  EXPECT_EQ(transfer(rdr::kMajorRead, file, 0, 5).status, kUnsuccessful);

  char x = 'X';
  EXPECT_EQ(close(tree).status, kSuccess);
  EXPECT_EQ(theConnectionManager.sessionOfDrive(&x), nullptr) << "the tree connection's drive is disconnected";
  EXPECT_EQ(close(tree).status, kUnsuccessful);
}

TEST_F(NtFile, BasicInformationSetsTimeAndAttributesFromOneRecord) {
  constexpr std::uint64_t kTime = 132000000000000000ull;  // 2019-04-16 in 100 ns since 1601
  constexpr std::uint64_t kNoChange = ~0ull;
  struct Case {
    const char* what;
    std::uint64_t lastWrite;
    std::uint32_t attributes;
    bool timeSet;
    bool readOnly;  // afterwards
  } cases[] = {
      {"attributes only", 0, FILE_ATTRIBUTE_READONLY, false, true},
      {"all zero changes nothing", 0, 0, false, true},
      {"time only", kTime, 0, true, true},
      {"time and normal attributes", kTime + 10000000ull * 3600, FILE_ATTRIBUTE_NORMAL, true, false},
      {"-1 keeps the time", kNoChange, 0, false, false},
  };
  std::uint32_t file = openFile(u"old.txt", 1);
  std::uint64_t lastTime = 0;
  {
    ASSERT_EQ(query(rdr::kMajorQueryInformation, file, 4).status, kSuccess);
    lastTime = getLe64(data(), 16);
  }
  for (const Case& c : cases) {
    std::vector<std::uint8_t> record(40);
    putLe64(record.data(), 16, c.lastWrite);
    putLe32(record.data(), 32, c.attributes);
    ASSERT_EQ(set(file, 4, record).status, kSuccess) << c.what;
    // What the host now says, through a handle of its own.
    CreateParams attributes;
    attributes.name = u"\\X:\\MXHOST\\old.txt";
    attributes.access = svctest::kReadAttributes;
    ASSERT_EQ(create(attributes).status, kSuccess) << c.what;
    std::uint64_t time = getLe64(data(), 16);
    std::uint32_t fileAttributes = getLe32(data(), 32);
    if (c.timeSet) {
      EXPECT_LE(time > c.lastWrite ? time - c.lastWrite : c.lastWrite - time, 10000000ull) << c.what;
    } else {
      EXPECT_EQ(time, lastTime) << c.what;
    }
    EXPECT_EQ((fileAttributes & FILE_ATTRIBUTE_READONLY) != 0, c.readOnly) << c.what;
    lastTime = time;
  }
  EXPECT_EQ(close(file).status, kSuccess);
}

TEST_F(NtFile, SizeChangesAreRefusedBeyond32BitsAndAllocationOnlyTruncates) {
  std::uint32_t file = openFile(u"old.txt", 1);
  struct Case {
    std::uint32_t infoClass;
    std::uint64_t size;
    std::uint32_t status;
    std::uint64_t endOfFile;  // then
  } cases[] = {
      {20, 20, kSuccess, 20}, {19, 100, kSuccess, 20}, {19, 4, kSuccess, 4}, {20, kBeyond32Bits + 3, kDiskFull, 4},
      {20, 7, kSuccess, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set(file, c.infoClass, sizeRecord(c.size)).status, c.status) << c.infoClass << " " << c.size;
    EXPECT_EQ(standardEndOfFile(file), c.endOfFile) << c.infoClass << " " << c.size;
  }
  EXPECT_EQ(set(tree, 20, sizeRecord(3)).status, kUnsuccessful) << "no file behind a tree connection";
  EXPECT_EQ(set(file, 20, std::vector<std::uint8_t>(4)).status, kUnsuccessful) << "a record too short";
  EXPECT_EQ(close(file).status, kSuccess);
  EXPECT_EQ(hostText(served() / "old.txt"), std::string("hell\0\0\0", 7));
}

TEST_F(NtFile, NameAndAllInformationFitLengthOrSayHowLongTheyAre) {
  std::filesystem::create_directories(served() / "dir" / "sub");
  std::ofstream(served() / "dir" / "sub" / "leaf.txt") << "abc";
  std::uint32_t directory = openDirectory(u"dir\\sub");
  std::uint32_t file = openFile(u"dir\\sub\\leaf.txt", 1);
  const std::u16string dirName = u"\\MXHOST\\DIR\\SUB";
  struct Case {
    std::uint32_t handle;
    std::uint32_t length;
    std::uint32_t status;
    std::uint32_t information;
  } cases[] = {
      {directory, 4096, kSuccess, 4 + 2 * 15},
      {directory, 4 + 2 * 15, kSuccess, 4 + 2 * 15},
      {directory, 4 + 2 * 15 - 1, kBufferOverflow, 4},
      {directory, 2, kBufferOverflow, 0},
      {tree, 4096, kInvalidHandle, 0},
      {0x7777, 4096, kInvalidHandle, 0},
  };
  for (const Case& c : cases) {
    std::fill(mutableData(), mutableData() + 64, 0xAA);
    Answer a = query(rdr::kMajorQueryInformation, c.handle, 9, c.length);
    EXPECT_EQ(a.status, c.status) << c.length;
    EXPECT_EQ(a.information, c.information) << c.length;
    if (c.status == kSuccess) {
      EXPECT_EQ(nameAt(4, getLe32(data(), 0)), dirName);
    }
    if (c.information == 4) {
      EXPECT_EQ(data()[4], 0xAA) << "no part of a name that does not fit";
    }
  }
  Answer a = query(rdr::kMajorQueryInformation, file, 9);
  ASSERT_EQ(a.status, kSuccess);
  EXPECT_EQ(nameAt(4, getLe32(data(), 0)), u"\\MXHOST\\DIR\\SUB\\leaf.txt");

  a = query(rdr::kMajorQueryInformation, file, 18);
  ASSERT_EQ(a.status, kSuccess);
  EXPECT_EQ(a.information, 102u + 16);
  EXPECT_EQ(getLe64(data(), 48), 3u) << "standard record at 40";
  EXPECT_EQ(getLe32(data(), 76), 3u) << "read and write access";
  EXPECT_EQ(getLe32(data(), 92), 1u);
  EXPECT_EQ(nameAt(100, getLe32(data(), 96)), u"leaf.txt");
  a = query(rdr::kMajorQueryInformation, file, 18, 50);
  EXPECT_EQ(a.status, kBufferOverflow);
  EXPECT_EQ(a.information, 50u);
  EXPECT_EQ(query(rdr::kMajorQueryInformation, directory, 18).status, kUnsuccessful);
  EXPECT_EQ(query(rdr::kMajorQueryInformation, file, 22).status, kNotSupported);
  EXPECT_EQ(close(file).status, kSuccess);
}

TEST_F(NtFile, BasicAndStandardInformationOfADirectoryHandleComeFromTheHost) {
  std::uint32_t directory = openDirectory(u"dir");
  Answer a = query(rdr::kMajorQueryInformation, directory, 4);
  ASSERT_EQ(a.status, kSuccess);
  EXPECT_EQ(a.information, 40u);
  EXPECT_NE(getLe32(data(), 32) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_NE(getLe64(data(), 16), 0u) << "a modification time";
  a = query(rdr::kMajorQueryInformation, directory, 5);
  ASSERT_EQ(a.status, kSuccess);
  EXPECT_EQ(a.information, 24u);
  EXPECT_EQ(data()[21], 1) << "Directory";
}

TEST_F(NtFile, RenameAndDeleteByName) {
  std::ofstream(served() / "dir" / "gone.txt") << "x";
  std::uint32_t directory = openDirectory(u"dir");
  auto renameRecord = [](const std::u16string& target, bool replace) {
    std::vector<std::uint8_t> r(12 + 2 * target.size());
    r[0] = replace ? 1 : 0;
    putLe32(r.data(), 8, static_cast<std::uint32_t>(2 * target.size()));
    for (std::size_t i = 0; i < target.size(); ++i) hvx::byteorder::putLe16(r.data(), 12 + 2 * i, target[i]);
    return r;
  };
  EXPECT_EQ(set(directory, 10, renameRecord(u"\\??\\X:\\dir\\new.txt", false), u"old.txt").status, kSuccess);
  EXPECT_TRUE(std::filesystem::exists(served() / "dir" / "new.txt"));
  EXPECT_FALSE(std::filesystem::exists(served() / "old.txt"));
  EXPECT_EQ(set(directory, 10, renameRecord(u"\\??\\UNC\\OTHERSYS\\a.txt", false), u"dir\\new.txt").status,
            kNotSameDevice);
  std::vector<std::uint8_t> tooShort = renameRecord(u"\\??\\X:\\b.txt", false);
  tooShort.resize(tooShort.size() - 2);
  EXPECT_EQ(set(directory, 10, tooShort, u"dir\\new.txt").status, kUnsuccessful) << "the name past the record";
  EXPECT_TRUE(std::filesystem::exists(served() / "dir" / "new.txt"));

  EXPECT_EQ(set(directory, 13, {0}, u"dir\\gone.txt").status, kSuccess);
  EXPECT_TRUE(std::filesystem::exists(served() / "dir" / "gone.txt")) << "DeleteFile 0 deletes nothing";
  EXPECT_EQ(set(directory, 13, {1}, u"dir\\gone.txt").status, kSuccess);
  EXPECT_FALSE(std::filesystem::exists(served() / "dir" / "gone.txt"));
  std::filesystem::create_directories(served() / "empty");
  EXPECT_EQ(set(directory, 13, {1}, u"empty", svctest::kOptionDirectory).status, kSuccess);
  EXPECT_FALSE(std::filesystem::exists(served() / "empty"));
  EXPECT_EQ(set(directory, 11, {1}, u"dir\\new.txt").status, kNotSupported);
}

TEST_F(NtFile, LocksConflictBetweenHandlesUntilUnlocked) {
  std::uint32_t first = openFile(u"old.txt", 1);
  std::uint32_t second = openFile(u"old.txt", 1);
  Answer a = lock(first, IRP_MN_LOCK, 2, 4);
  EXPECT_EQ(a.status, kSuccess);
  EXPECT_EQ(a.information, 4u);
  a = lock(second, IRP_MN_LOCK, 4, 10);
  EXPECT_EQ(a.status, kLockConflict);
  EXPECT_EQ(a.information, 0u);
  EXPECT_EQ(lock(second, IRP_MN_LOCK, 6, 10).status, kSuccess) << "a range next to it";
  EXPECT_EQ(lock(first, IRP_MN_UNLOCK_SINGLE, 2, 4).status, kSuccess);
  EXPECT_EQ(lock(second, IRP_MN_LOCK, 0, 6).status, kSuccess);

  EXPECT_EQ(lock(first, 3, 0, 0).status, kNotSupported) << "unlock all";
  EXPECT_EQ(lock(first, IRP_MN_LOCK, kBeyond32Bits, 1).status, kDiskFull);
  EXPECT_EQ(lock(tree, IRP_MN_LOCK, 0, 1).status, kUnsuccessful);
  EXPECT_EQ(close(first).status, kSuccess);
  EXPECT_EQ(close(second).status, kSuccess);
}

TEST_F(NtFile, FlushCommitsCachedWrites) {
  std::uint32_t file = openFile(u"old.txt", 1);
  ASSERT_EQ(write(file, 0, "HELLO").status, kSuccess);
  begin(rdr::kMajorFlush, file);
  Answer a = send();
  EXPECT_EQ(a.status, kSuccess);
  EXPECT_EQ(a.information, 0u);
  EXPECT_EQ(hostText(served() / "old.txt"), "HELLO world") << "on the host before the close";
  begin(rdr::kMajorFlush, tree);
  EXPECT_EQ(send().status, kUnsuccessful);
  EXPECT_EQ(close(file).status, kSuccess);
}

TEST_F(NtFile, VolumeQueries) {
  std::uint32_t file = openFile(u"old.txt", 1);
  Answer a = query(rdr::kMajorQueryVolume, file, 1);
  ASSERT_EQ(a.status, kSuccess);
  EXPECT_EQ(getLe32(data(), 8), 0x00CA0400u);
  EXPECT_EQ(nameAt(18, getLe32(data(), 12)), u"MXHOST");
  EXPECT_EQ(a.information, 22u + 12);
  a = query(rdr::kMajorQueryVolume, tree, 1);
  EXPECT_EQ(nameAt(18, getLe32(data(), 12)), u"MX/770") << "a handle without a session of its own";
  a = query(rdr::kMajorQueryVolume, file, 1, 20);
  EXPECT_EQ(a.status, kBufferOverflow);
  EXPECT_EQ(a.information, 20u);

  a = query(rdr::kMajorQueryVolume, file, 3);
  ASSERT_EQ(a.status, kSuccess);
  EXPECT_EQ(a.information, 24u);
  EXPECT_NE(getLe64(data(), 0), 0u);
  EXPECT_LE(getLe64(data(), 8), getLe64(data(), 0));
  EXPECT_EQ(getLe32(data(), 16), 1u);
  EXPECT_NE(getLe32(data(), 20), 0u);
  a = query(rdr::kMajorQueryVolume, tree, 3);
  EXPECT_NE(a.status, kSuccess);
  EXPECT_EQ(getLe64(data(), 0), 0u);

  a = query(rdr::kMajorQueryVolume, file, 4);
  EXPECT_EQ(a.status, kSuccess);
  EXPECT_EQ(a.information, 8u);
  EXPECT_EQ(getLe32(data(), 0), 7u);
  EXPECT_EQ(getLe32(data(), 4), 0x10u);
  EXPECT_EQ(query(rdr::kMajorQueryVolume, file, 2).status, kNotSupported);
  EXPECT_EQ(close(file).status, kSuccess);
}

TEST_F(NtFile, AReadOnABrokenLineDropsTheDriveFilesAndTheNextOpenReconnects) {
  std::uint32_t opening = station().host().messagesReceived();
  openFile(u"old.txt", 1);
  std::uint32_t opened = station().host().messagesReceived();
  ASSERT_GT(opened, opening);
  // The same connection and open again, and the line drops at the read.
  ASSERT_NO_FATAL_FAILURE(restart("drop " + std::to_string(opened + 1) + "\n"));
  std::ofstream(served() / "old.txt") << "hello";
  tree = connectDriveX();
  std::uint32_t file = openFile(u"old.txt", 1);
  ASSERT_EQ(station().host().messagesReceived(), opened);

  Answer a;
  EXPECT_EQ(readBack(file, 0, 5, &a), "");
  EXPECT_EQ(a.status, 0xC00000C4u);
  EXPECT_EQ(transfer(rdr::kMajorRead, file, 0, 5).status, kUnsuccessful) << "the drop closed the drive's files";
  EXPECT_EQ(close(file).status, kSuccess) << "its handle record still goes";
  EXPECT_EQ(close(file).status, kUnsuccessful);

  std::uint32_t again = openFile(u"old.txt", 1);
  EXPECT_EQ(readBack(again, 0, 5), "hello") << "the session reconnected";
  EXPECT_EQ(close(again).status, kSuccess);
}

}  // namespace
