// The NT service's handlers in-process against the simulated host: a fresh workstation with
// hvxhost serving a folder (the core tests' station), requests built as the driver builds
// them and fed through the service's handler table, and the service's tables emptied after
// each test.
#pragma once

#include <gtest/gtest.h>
#include <rdrshare.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "corestation.h"

namespace svctest {

inline constexpr std::uint32_t kSynchronize = hvx::rdr::kAccessSynchronize;
inline constexpr std::uint32_t kReadAttributes = hvx::rdr::kAccessReadAttributes;
inline constexpr std::uint32_t kGenericRead = 0x80000000;
inline constexpr std::uint32_t kGenericWrite = 0x40000000;
inline constexpr std::uint32_t kOptionDirectory = 0x1;
inline constexpr std::uint32_t kOptionTreeConnection = 0x80;
inline constexpr std::uint32_t kShareReadWrite = 0x3;

// One CREATE as the driver posts it.
struct CreateParams {
  std::u16string name;
  std::uint32_t access = kGenericRead | kSynchronize;
  std::uint32_t createOptions = 0;
  std::uint32_t disposition = 1;
  std::uint16_t attributes = 0x80;
  std::uint16_t share = kShareReadWrite;
  std::uint32_t attempt = 1;
  std::uint64_t allocation = 0;
};

// The answer fields a handler wrote.
struct Answer {
  std::uint32_t status;
  std::uint32_t information;
  std::uint32_t hostHandle;
};

class NtStation : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh station whose host runs this fault script; the service's tables emptied first.
  void restart(const std::string& faults);
  Answer create(const CreateParams& params);
  // The tree connection of drive X to the host system; its HostHandle.
  std::uint32_t connectDriveX();
  // One directory query on a handle: Length bytes, the flags byte, a pattern and the class.
  Answer queryDirectory(std::uint32_t hostHandle, std::uint32_t length, std::uint8_t flags = 0,
                        const std::u16string& pattern = u"", std::uint32_t infoClass = 3);
  // A request of that major function on a HostHandle, the packet cleared; the test puts its
  // parameters into packet() and sends it.
  std::uint8_t* begin(std::uint8_t major, std::uint32_t hostHandle);
  Answer send() { return dispatch(); }
  // The request's variable data (a name).
  void putName(const std::u16string& text) { putVariable(text); }
  // DataAddress := the slot's data buffer, or the caller's buffer a driver mapped.
  void pointAtData();
  void pointAtCaller();
  const std::uint8_t* data() const { return data_; }
  std::uint8_t* mutableData() { return data_; }
  std::uint8_t* caller() { return caller_; }
  std::uint8_t* packet() { return packet_.data(); }
  const std::filesystem::path& served() { return station_->served(); }
  coretest::CoreStation& station() { return *station_; }

 private:
  Answer dispatch();
  void disconnectAll();
  void putVariable(const std::u16string& text);

  std::unique_ptr<coretest::CoreStation> station_;
  std::vector<std::uint8_t> packet_;
  // One view: the data buffer, then the caller's buffer.
  void* mapping_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::uint8_t* caller_ = nullptr;
};

// The u32 address the driver would give for a buffer of this process.
std::uint32_t address32(const void* buffer);

// The names of the FileBothDirectoryInformation records of one answer, checking on the way
// that each starts on an 8-byte boundary, lies within Information, and the last one ends it.
std::vector<std::u16string> recordNames(const std::uint8_t* data, std::uint32_t information);

}  // namespace svctest
