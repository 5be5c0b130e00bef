// The NT device controls through the handler table against the simulated host: the UNC query
// path, the drive-in-use check, the stop, host requests and the extension reload.
#include "ntstation.h"

#include "nt/ntdispatch.h"
#include "servicestate.h"

#include <connectionmanager.h>
#include <hvxbyteorder.h>
#include <rdrshare.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

namespace rdr = hvx::rdr;
namespace hdr = hvx::rdr::header;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;
using svctest::Answer;
using svctest::CreateParams;

constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kNoSuchDevice = 0xC000000E;
constexpr std::uint32_t kFilesOpen = 0xC0000107;
constexpr std::uint32_t kNotSupported = 0xC00000BB;
constexpr std::uint32_t kUnexpectedNetworkError = 0xC00000C4;
constexpr std::uint32_t kBufferOverflow = 0x80000005;

class NtDeviceControl : public svctest::NtStation {
 protected:
  // One forwarded device control: the input in the data buffer, which also takes the answer.
  Answer control(std::uint32_t code, const std::vector<std::uint8_t>& input, std::uint32_t outputLength,
                 std::uint32_t hostHandle = 0) {
    begin(rdr::kMajorDeviceControl, hostHandle);
    std::copy(input.begin(), input.end(), mutableData());
    putLe32(packet(), hdr::DcOutputLength, outputLength);
    putLe32(packet(), hdr::DcInputLength, static_cast<std::uint32_t>(input.size()));
    putLe32(packet(), hdr::DcControlCode, code);
    pointAtData();
    return send();
  }
  // QUERY_PATH_REQUEST of name; nameBytes other than the name's own length when given.
  Answer queryPath(const std::u16string& name, std::uint32_t nameBytes = ~0u) {
    std::vector<std::uint8_t> record(8 + 2 * name.size());
    putLe32(record.data(), 0, nameBytes != ~0u ? nameBytes : static_cast<std::uint32_t>(2 * name.size()));
    for (std::size_t i = 0; i < name.size(); ++i) putLe16(record.data(), 8 + 2 * i, name[i]);
    return control(rdr::IOCTL_RDR_QUERY_PATH, record, 4);
  }
  static std::vector<std::uint8_t> hostRequest(std::uint32_t function, const std::string& target,
                                               const std::string& data, bool ended = true) {
    std::vector<std::uint8_t> r(4);
    putLe32(r.data(), 0, function);
    r.insert(r.end(), target.begin(), target.end());
    if (ended) r.push_back(0);
    r.insert(r.end(), data.begin(), data.end());
    return r;
  }
  Answer checkDrive(std::uint32_t hostHandle) { return control(rdr::IOCTL_RDR_CHECK_DRIVE_IN_USE, {}, 0, hostHandle); }
  Answer close(std::uint32_t hostHandle) {
    begin(rdr::kMajorClose, hostHandle);
    return send();
  }
};

TEST_F(NtDeviceControl, QueryPathAcceptsOnlyWholeNamesOfKnownSystems) {
  struct Case {
    const char16_t* name;
    std::uint32_t nameBytes;
    bool accepted;
  } cases[] = {
      {u"\\", ~0u, false},
      {u"\\AB", ~0u, false},  // three characters, no such system
      {u"\\NOSUCH\\dir", ~0u, false},
      {u"\\MXHOST\\dir", 2 * 11 + 2, false},  // past the input
      {u"\\MXHOST\\dir", 2 * 11 - 1, false},  // half a character
      {u"\\MXHOST\\dir\\file.txt", ~0u, true},
      {u"\\MXHOST", ~0u, true},  // connected already
  };
  for (const Case& c : cases) {
    std::fill(mutableData(), mutableData() + 4, 0xAA);
    Answer a = queryPath(c.name, c.nameBytes);
    EXPECT_EQ(a.information, 4u) << "the response record";
    if (c.accepted) {
      EXPECT_EQ(a.status, kSuccess);
      EXPECT_EQ(getLe32(data(), 0), 2u * 7) << "\\MXHOST";
    } else {
      EXPECT_NE(a.status, kSuccess);
      EXPECT_EQ(getLe32(data(), 0), 0u);
    }
  }
  EXPECT_EQ(queryPath(u"\\").status, kUnexpectedNetworkError);
  EXPECT_NE(theConnectionManager.findSession(PiBsString(u"MXHOST")), nullptr);
}

TEST_F(NtDeviceControl, ADriveIsBusyWhileAFileOrAListingIsOpen) {
  std::ofstream(served() / "old.txt") << "hello";
  std::uint32_t tree = connectDriveX();
  EXPECT_EQ(checkDrive(tree).status, kSuccess);

  CreateParams file;
  file.name = u"\\X:\\MXHOST\\old.txt";
  Answer opened = create(file);
  ASSERT_EQ(opened.status, kSuccess);
  EXPECT_EQ(checkDrive(tree).status, kFilesOpen);
  EXPECT_EQ(checkDrive(opened.hostHandle).status, kNoSuchDevice) << "not a tree connection";
  EXPECT_EQ(checkDrive(0x7777).status, kNoSuchDevice);
  EXPECT_EQ(close(opened.hostHandle).status, kSuccess);
  EXPECT_EQ(checkDrive(tree).status, kSuccess);

  CreateParams directory;
  directory.name = u"\\X:\\MXHOST";
  directory.createOptions = svctest::kOptionDirectory;
  Answer dir = create(directory);
  ASSERT_EQ(dir.status, kSuccess);
  ASSERT_EQ(queryDirectory(dir.hostHandle, 200).status, kSuccess);
  EXPECT_EQ(checkDrive(tree).status, kFilesOpen) << "a listing in progress";
  EXPECT_EQ(close(dir.hostHandle).status, kSuccess);
  EXPECT_EQ(checkDrive(tree).status, kSuccess);
}

TEST_F(NtDeviceControl, StopDisconnectsEveryDriveAndEndsTheLoop) {
  connectDriveX();
  CreateParams y;
  y.name = u"\\Y:\\MXHOST";
  y.createOptions = svctest::kOptionTreeConnection;
  ASSERT_EQ(create(y).status, kSuccess);
  ASSERT_EQ(queryPath(u"\\MXHOST\\dir").status, kSuccess);  // and a UNC pseudo drive
  CreateParams file;
  std::ofstream(served() / "old.txt") << "hello";
  file.name = u"\\X:\\MXHOST\\old.txt";
  ASSERT_EQ(create(file).status, kSuccess);

  runningFlag = 1;
  Answer a = control(rdr::IOCTL_RDR_STOP_SERVICE, {}, 0);
  EXPECT_EQ(a.status, kSuccess);
  EXPECT_EQ(runningFlag.load(), 0);
  runningFlag = 1;
  EXPECT_EQ(theConnectionManager.firstSession(), nullptr);
  EXPECT_EQ(theConnectionManager.findSession(PiBsString(u"MXHOST")), nullptr);
}

TEST_F(NtDeviceControl, HostRequestsReachTheSessionOfTheirTarget) {
  restart("ioctl 5 data 0102ab\nioctl 6 code 9\n");
  connectDriveX();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> input;
    std::uint32_t outputLength;
    std::uint32_t status;
    std::uint32_t information;
  } cases[] = {
      {"drive", hostRequest(5, "X:", "zz"), 64, kSuccess, 3},
      {"one letter", hostRequest(5, "x", ""), 64, kSuccess, 3},
      {"system", hostRequest(5, "MXHOST", "q"), 64, kSuccess, 3},
      {"system after two slashes", hostRequest(5, "\\\\MXHOST", ""), 64, kSuccess, 3},
      {"drive not mapped", hostRequest(5, "Q:", ""), 64, kUnexpectedNetworkError, 0},
      {"system not connected", hostRequest(5, "/OTHER", ""), 64, kUnexpectedNetworkError, 0},
      {"host refusal", hostRequest(6, "X:", "zz"), 64, kNotSupported, 0},
      {"answer longer than the output", hostRequest(5, "X:", ""), 2, kBufferOverflow, 0},
      {"target without its end", hostRequest(5, "X:", "", false), 64, kUnexpectedNetworkError, 0},
      {"function code only", std::vector<std::uint8_t>(4), 64, kUnexpectedNetworkError, 0},
  };
  for (const Case& c : cases) {
    Answer a = control(rdr::IOCTL_RDR_HOST_IOCTL, c.input, c.outputLength);
    EXPECT_EQ(a.status, c.status) << c.what;
    EXPECT_EQ(a.information, c.information) << c.what;
    if (c.status == kSuccess) {
      EXPECT_EQ(data()[0], 0x01) << c.what;
      EXPECT_EQ(data()[2], 0xAB) << c.what;
    }
  }
  bool dataSent = false;
  for (const std::string& line : station().logLines())
    dataSent = dataSent || line.find("code=5 length=2") != std::string::npos;
  EXPECT_TRUE(dataSent) << "the data after the target's end goes to the host";
}

TEST_F(NtDeviceControl, AHostAnswerOver64KilobytesIsRefusedWhole) {
  restart("ioctl 5 data 01\nioctl-excess 65536\n");
  connectDriveX();
  for (std::uint32_t output : {0x10000u, 0x40000u}) {
    std::fill(mutableData(), mutableData() + 16, 0);
    Answer a = control(rdr::IOCTL_RDR_HOST_IOCTL, hostRequest(5, "X:", ""), output);
    EXPECT_EQ(a.status, kBufferOverflow) << output;
    EXPECT_EQ(a.information, 0u) << output;
    EXPECT_EQ(data()[8], 0) << "nothing of it copied";
  }
}

TEST_F(NtDeviceControl, ReloadAndUnknownCodes) {
  EXPECT_EQ(control(rdr::IOCTL_RDR_RELOAD_EXTENSIONS, {}, 0).status, kSuccess);
  EXPECT_EQ(control(0x142099, {}, 0).status, kNotSupported);
}

}  // namespace
