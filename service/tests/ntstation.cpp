// The in-process NT station: the core tests' workstation, the driver's request layouts and
// the clean-up of the service's tables.
#include "ntstation.h"

#include "nt/driveops.h"
#include "nt/ntdispatch.h"
#include "nt/ntservice.h"

#include <connectionmanager.h>
#include <hvxbyteorder.h>
#include <rdrshare.h>

#include <windows.h>

namespace svctest {

namespace hdr = hvx::rdr::header;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;
using hvx::byteorder::putLe64;

void NtStation::SetUp() {
  station_ = std::make_unique<coretest::CoreStation>();
  ASSERT_TRUE(station_->started()) << station_->error;
  packet_.assign(kPacketLength, 0);
  // Views resolve as u32 addresses of this process, as the slot's buffers do in the service.
  mapping_ =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kDataLength + kMaxMappedDataLength, nullptr);
  ASSERT_NE(mapping_, nullptr);
  data_ = static_cast<std::uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(data_, nullptr);
  caller_ = data_ + kDataLength;
}

void NtStation::TearDown() {
  disconnectAll();
  station_.reset();
  if (data_ != nullptr) UnmapViewOfFile(data_);
  if (mapping_ != nullptr) CloseHandle(mapping_);
}

std::uint32_t address32(const void* buffer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(buffer));
}

std::uint8_t* NtStation::begin(std::uint8_t major, std::uint32_t hostHandle) {
  packet_.assign(kPacketLength, 0);
  packet_[hdr::MajorFunction] = major;
  putLe32(packet_.data(), hdr::HostHandle, hostHandle);
  return packet_.data();
}

void NtStation::pointAtData() { putLe32(packet_.data(), hdr::DataAddress, address32(data_)); }

void NtStation::pointAtCaller() { putLe32(packet_.data(), hdr::DataAddress, address32(caller_)); }

void NtStation::restart(const std::string& faults) {
  disconnectAll();
  station_.reset();
  station_ = std::make_unique<coretest::CoreStation>(faults);
  ASSERT_TRUE(station_->started()) << station_->error;
}

// Every drive and pseudo drive a test attached goes with its session.
void NtStation::disconnectAll() {
  for (int id = 0; id < 256; ++id) {
    char drive = static_cast<char>(id);
    if (theConnectionManager.sessionOfDrive(&drive) != nullptr) {
      disconnectDrive(&drive);
    }
  }
}

void NtStation::putVariable(const std::u16string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    putLe16(packet_.data(), hdr::Length + 2 * i, text[i]);
  }
  putLe32(packet_.data(), hdr::VariableLength, static_cast<std::uint32_t>(2 * text.size()));
}

Answer NtStation::dispatch() {
  putLe32(packet_.data(), hdr::Status, 0xDEADBEEF);
  dispatchNtRequest(packet_.data(), data_);
  return {getLe32(packet_.data(), hdr::Status), getLe32(packet_.data(), hdr::Information),
          getLe32(packet_.data(), hdr::HostHandle)};
}

Answer NtStation::create(const CreateParams& c) {
  packet_.assign(kPacketLength, 0);
  packet_[hdr::MajorFunction] = hvx::rdr::kMajorCreate;
  putVariable(c.name);
  putLe32(packet_.data(), 40, c.access);
  putLe32(packet_.data(), 44, c.createOptions | c.disposition << 24);
  putLe16(packet_.data(), 48, c.attributes);
  putLe16(packet_.data(), 50, c.share);
  putLe32(packet_.data(), 52, c.attempt);
  putLe64(packet_.data(), 56, c.allocation);
  return dispatch();
}

std::uint32_t NtStation::connectDriveX() {
  CreateParams tree;
  tree.name = u"\\X:\\MXHOST";
  tree.createOptions = kOptionTreeConnection;
  Answer a = create(tree);
  EXPECT_EQ(a.status, 0u);
  EXPECT_NE(a.hostHandle, 0u);
  return a.hostHandle;
}

Answer NtStation::queryDirectory(std::uint32_t hostHandle, std::uint32_t length, std::uint8_t flags,
                                 const std::u16string& pattern, std::uint32_t infoClass) {
  packet_.assign(kPacketLength, 0);
  packet_[hdr::MajorFunction] = 12;
  packet_[hdr::MinorFunction] = 1;
  packet_[hdr::Flags] = flags;
  putLe32(packet_.data(), hdr::HostHandle, hostHandle);
  putLe32(packet_.data(), 32, length);
  putLe32(packet_.data(), 36, infoClass);
  putVariable(pattern);
  return dispatch();
}

std::vector<std::u16string> recordNames(const std::uint8_t* data, std::uint32_t information) {
  std::vector<std::u16string> names;
  if (information == 0) return names;
  std::uint32_t at = 0;
  for (;;) {
    EXPECT_EQ(at % 8, 0u);
    std::uint32_t next = getLe32(data, at);
    std::uint32_t nameBytes = getLe32(data, at + 60);
    std::u16string name;
    for (std::uint32_t i = 0; i < nameBytes / 2; ++i)
      name.push_back(static_cast<char16_t>(hvx::byteorder::getLe16(data, at + 94 + 2 * i)));
    names.push_back(name);
    if (next == 0) {
      EXPECT_EQ(at + 94 + nameBytes, information) << "Information is the end of the last record";
      break;
    }
    EXPECT_EQ(next, (94 + nameBytes + 7) & ~7u);
    at += next;
    if (at >= information) {
      ADD_FAILURE() << "a record points past Information";
      break;
    }
  }
  return names;
}

}  // namespace svctest
