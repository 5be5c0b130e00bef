// The open-file and name handlers against the simulated host: compatibility-mode sharing,
// transfers at the edges of the file and of 4 GB, close, locks and the name requests.
#include "w95station.h"

#include "nt/openfiles.h"
#include "w95/w95tables.h"

#include <connectionmanager.h>
#include <hvxbyteorder.h>
#include <hvxvxd.h>
#include <ifsreq.h>
#include <openfilehandle.h>

#include <filesystem>
#include <fstream>

namespace {

using hvx::byteorder::getLe32;
using hvx::byteorder::putLe32;
namespace rq = hvx::vxd::ifsRequest;

constexpr std::uint8_t kCompatRead = 0x00;
constexpr std::uint8_t kCompatWrite = 0x01;
constexpr std::uint16_t kOpenExisting = 0x01;
constexpr std::uint16_t kCreateNew = 0x10;

class W95Files : public w95test::W95Station {
 protected:
  void SetUp() override {
    W95Station::SetUp();
    ASSERT_EQ(attach(), 0);
    ASSERT_EQ(connect('X'), 0);
  }
  void put(const char* name, const std::string& text) { std::ofstream(served() / "dir" / name) << text; }
  std::uint16_t read(std::uint32_t id, std::uint32_t position, std::uint32_t length, std::string* out) {
    newRequest('X');
    std::uint32_t buffer = arena(length + 1);
    putLe32(record, rq::FileHandle, id);
    putLe32(record, rq::Position, position);
    putLe32(record, rq::Count, length);
    putLe32(record, rq::Data, buffer);
    std::uint16_t answer = dispatch(30);
    if (out != nullptr) out->assign(reinterpret_cast<const char*>(at(buffer)), getLe32(record, rq::Count));
    return answer;
  }
  std::uint16_t byName(std::uint16_t code, std::vector<std::u16string> path, std::uint8_t flags = 0) {
    newRequest('X');
    putLe32(record, rq::Path, parsedPath(path));
    record[rq::Flags] = flags;
    return dispatch(code);
  }
};

TEST_F(W95Files, CompatibilityOpensShareOneHandleWithEvenReadersAndOddWriters) {
  put("C.TXT", "compat");
  std::uint32_t r1 = 0, r2 = 0, w = 0;
  ASSERT_EQ(open(u"C.TXT", kCompatRead, kOpenExisting, &r1), 0);
  ASSERT_EQ(open(u"c.txt", kCompatRead, kOpenExisting, &r2), 0) << "the name compares without case";
  EXPECT_EQ(r1 % 2, 0u);
  EXPECT_EQ(r2 % 2, 0u);
  OpenFileHandle* file = openFileOfId(r1);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(openFileOfId(r2), file) << "one host open for both readers";
  EXPECT_EQ(file->openCount0, 2);
  EXPECT_EQ(hvx::byteorder::getLe16(record, rq::Options), 1) << "a shared open reports 'opened'";

  ASSERT_EQ(open(u"C.TXT", kCompatWrite, kOpenExisting, &w), 0);
  EXPECT_EQ(w % 2, 1u);
  EXPECT_EQ(openFileOfId(w), file) << "the writer joins the readers' handle, reopened read/write";
  EXPECT_EQ(write(w, 0, "COMPAT"), 0);

  EXPECT_EQ(close(w), 0);
  EXPECT_EQ(file->openCount1, 0);
  EXPECT_EQ(openFileOfId(r1), file) << "the readers keep the handle, reopened read-only";
  std::string text;
  EXPECT_EQ(read(r1, 0, 6, &text), 0);
  EXPECT_EQ(text, "COMPAT");
  EXPECT_EQ(close(r1), 0);
  EXPECT_EQ(openFileOfId(r2), file);
  EXPECT_EQ(close(r2), 0);
  EXPECT_EQ(openFileOfId(r2), nullptr) << "the last user closed the file";

  // A sharing-mode open has a handle of its own.
  std::uint32_t a = 0, b = 0;
  ASSERT_EQ(open(u"C.TXT", 0x40, kOpenExisting, &a), 0);
  ASSERT_EQ(open(u"C.TXT", 0x40, kOpenExisting, &b), 0);
  EXPECT_NE(openFileOfId(a), openFileOfId(b));
}

TEST_F(W95Files, AWriterThatCannotJoinLeavesTheReadersTheirHandle) {
  put("D.TXT", "deny");
  std::uint32_t denyWrite = 0, reader = 0, writer = 0;
  ASSERT_EQ(open(u"D.TXT", 0x20, kOpenExisting, &denyWrite), 0) << "read, deny write: a handle of its own";
  ASSERT_EQ(open(u"D.TXT", kCompatRead, kOpenExisting, &reader), 0);
  EXPECT_EQ(open(u"D.TXT", kCompatWrite, kOpenExisting, &writer), 5) << "the reopen read/write is refused";
  OpenFileHandle* file = openFileOfId(reader);
  ASSERT_NE(file, nullptr) << "the readers' handle went back to read-only";
  EXPECT_EQ(file->openCount1, 0);
  std::string text;
  EXPECT_EQ(read(reader, 0, 4, &text), 0);
  EXPECT_EQ(text, "deny");
}

TEST_F(W95Files, TransfersAtTheEdgesOfTheFile) {
  std::uint32_t id = 0;
  ASSERT_EQ(open(u"E.BIN", 0x42, kCreateNew, &id), 0);
  EXPECT_EQ(hvx::byteorder::getLe16(record, rq::Options), 2) << "created";
  std::uint32_t again = 0;
  EXPECT_EQ(open(u"E.BIN", 0x42, kCreateNew, &again), 80) << "a second create of it";
  ASSERT_EQ(write(id, 0, "0123456789"), 0);
  EXPECT_EQ(getLe32(record, rq::Position), 10u);
  ASSERT_EQ(write(id, 100, ""), 0) << "length 0 sets the size to the position";
  std::string text;
  EXPECT_EQ(read(id, 100, 10, &text), 0);
  EXPECT_EQ(getLe32(record, rq::Count), 0u) << "at the end: nothing";
  EXPECT_EQ(getLe32(record, rq::Position), 100u) << "the position stays";
  EXPECT_EQ(read(id, 500, 10, &text), 0);
  EXPECT_EQ(read(id, 0xFFFFFFF0u, 0x20, &text), 112) << "an end past 4 GB";
  EXPECT_EQ(write(id, 0xFFFFFFF0u, std::string(0x20, 'x')), 112);
  EXPECT_EQ(getLe32(record, rq::Count), 0u) << "a failed write wrote nothing";

  newRequest('X');
  putLe32(record, rq::FileHandle, id);
  record[rq::Flags] = 2;
  EXPECT_EQ(dispatch(2), 0) << "seek from the end";
  EXPECT_EQ(getLe32(record, rq::Position), 100u);
  putLe32(record, rq::FileHandle, 0x7777);
  putLe32(record, rq::Position, 5);
  EXPECT_EQ(dispatch(2), 31) << "an unknown id";
  EXPECT_EQ(getLe32(record, rq::Position), 5u) << "and the position untouched";

  EXPECT_EQ(close(id, 0), 0);
  EXPECT_EQ(close(id, 1), 0);
  EXPECT_NE(openFileOfId(id), nullptr) << "close flags 0 and 1 only commit";
  EXPECT_EQ(close(id), 0);
  EXPECT_EQ(openFileOfId(id), nullptr);
  EXPECT_EQ(std::filesystem::file_size(served() / "dir" / "E.BIN"), 100u);
  EXPECT_EQ(close(id), 0) << "an unknown id closes nothing";
  EXPECT_EQ(read(id, 0, 1, nullptr), 31) << "an unknown id (0x800B)";
}

TEST_F(W95Files, ALockThatFailsLeavesNoSize) {
  put("L.TXT", "locked bytes");
  std::uint32_t a = 0, b = 0;
  ASSERT_EQ(open(u"L.TXT", 0x42, kOpenExisting, &a), 0);
  ASSERT_EQ(open(u"L.TXT", 0x42, kOpenExisting, &b), 0);
  auto lock = [&](std::uint32_t id, std::uint8_t flags) {
    newRequest('X');
    putLe32(record, rq::FileHandle, id);
    putLe32(record, rq::Position, 2);
    putLe32(record, rq::Aux2, 4);
    record[rq::Flags] = flags;
    return dispatch(36);
  };
  EXPECT_EQ(lock(a, 0), 0);
  EXPECT_EQ(getLe32(packet, hvx::vxd::packet::LockFileSize), 12u);
  EXPECT_NE(lock(b, 0), 0) << "the range is held";
  EXPECT_EQ(getLe32(packet, hvx::vxd::packet::LockFileSize), 0xFFFFFFFFu);
  EXPECT_EQ(lock(a, 1), 0) << "unlocked";
  EXPECT_EQ(lock(b, 0), 0);
}

TEST_F(W95Files, NameRequests) {
  put("N.TXT", "name");
  std::filesystem::create_directories(served() / "dir" / "sub");
  EXPECT_EQ(byName(8, {u"N.TXT"}, 2), 0);
  EXPECT_EQ(getLe32(record, rq::Position), 4u) << "the size";
  newRequest('X');
  putLe32(record, rq::Path, parsedPath({u"N.TXT"}));
  record[rq::Flags] = 1;
  putLe32(record, rq::Count, 0xE0);
  EXPECT_EQ(dispatch(8), 0) << "set attributes";
  EXPECT_EQ(byName(8, {u"N.TXT"}, 0), 0);
  EXPECT_EQ(getLe32(record, rq::Count), 0x20u) << "only the low six bits are kept";
  EXPECT_EQ(byName(8, {u"N.TXT"}, 9), 50);

  std::size_t before = theConnectionManager.handleCount();
  EXPECT_EQ(byName(1, {u"sub"}), 0);
  EXPECT_EQ(byName(1, {u"sub"}), 0);
  EXPECT_EQ(theConnectionManager.handleCount(), before) << "a directory check leaves nothing behind";
  EXPECT_NE(byName(1, {u"nothere"}), 0);

  newRequest('X');
  putLe32(record, rq::Path, parsedPath({u"N.TXT"}));
  putLe32(record, rq::Aux1, parsedPath({u"sub", u"M.TXT"}));
  EXPECT_EQ(dispatch(23), 0) << "rename into a directory";
  EXPECT_TRUE(std::filesystem::exists(served() / "dir" / "sub" / "M.TXT"));
  EXPECT_EQ(byName(6, {u"sub", u"M.TXT"}), 0) << "delete";
  EXPECT_FALSE(std::filesystem::exists(served() / "dir" / "sub" / "M.TXT"));
  EXPECT_EQ(byName(22, {u"made"}), 0);
  EXPECT_TRUE(std::filesystem::is_directory(served() / "dir" / "made"));
  EXPECT_EQ(byName(22, {u"made"}), 5) << "it exists";
  EXPECT_EQ(byName(31, {u"made"}), 0);
  EXPECT_EQ(byName(31, {u"made"}), 3) << "gone";
}

TEST_F(W95Files, AWorkingDirectoryIsADirectoryWithoutAskingTheHost) {
  std::filesystem::create_directories(served() / "dir" / "wd");
  newRequest('Y');
  setParameter(0, 14);
  putLe32(data, 0, 12);
  putLe32(data, 4, 1);
  putLe32(record, rq::Path, parsedPath({u"", u"MXHOST", u"dir", u"wd"}));
  hvx::byteorder::putLe16(record, rq::Options, 2);
  ASSERT_EQ(dispatch(0), 0) << "Y: maps dir/wd, a working directory of the session";
  std::size_t before = station().requests().size();
  EXPECT_EQ(byName(8, {u"wd"}, 0), 0);
  EXPECT_EQ(getLe32(record, rq::Count), 0x10u);
  EXPECT_EQ(station().requests().size(), before) << "no host request";
}

}  // namespace
