// The Windows 95 handlers in-process against the simulated host: one workstation per test
// program with hvxhost serving a folder (the core tests' station), the packet, data buffer and
// request record in this process's arena as the VxD hands them over, and every drive
// disconnected and every search ended after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "corestation.h"

namespace w95test {

class W95Station : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;

 public:
  // The station goes at the end of the test program.
  static void endStation();

 protected:
  void TearDown() override;

  // A fresh request record (all zero) of the drive id; parameters all 0.
  std::uint8_t* newRequest(std::uint8_t driveId);
  // Parameter n of the packet.
  void setParameter(unsigned n, std::uint16_t value);
  std::uint16_t parameter(unsigned n) const;
  // The parsed path of the elements in the arena; its address.
  std::uint32_t parsedPath(const std::vector<std::u16string>& elements);
  // Arena memory of n bytes (zeroed), freed after the test; its address.
  std::uint32_t arena(std::size_t n);
  std::uint8_t* at(std::uint32_t address);
  // The request through the service's table: its answer.
  std::uint16_t dispatch(std::uint16_t code);

  // Request 40 for the system, then request 0 connecting the drive to "\\SYSTEM\dir".
  std::uint16_t attach(const char* system = coretest::CoreStation::kSystem);
  std::uint16_t connect(std::uint8_t driveId, std::uint16_t kind = 2, const char16_t* dir = u"dir");
  std::uint16_t disconnect(std::uint8_t driveId, bool force);
  // Request 27 of the name in drive X's root: flags (access and sharing) and options (action).
  std::uint16_t open(const char16_t* name, std::uint8_t flags, std::uint16_t options, std::uint32_t* id);
  std::uint16_t close(std::uint32_t id, std::uint8_t flags = 2);
  std::uint16_t write(std::uint32_t id, std::uint32_t position, const std::string& bytes);

  const std::filesystem::path& served() { return station_->served(); }
  coretest::CoreStation& station() { return *station_; }

  std::uint8_t* record = nullptr;
  std::uint8_t* packet = nullptr;
  std::uint8_t* data = nullptr;

 private:
  static std::unique_ptr<coretest::CoreStation> station_;
  std::vector<void*> blocks_;
};

}  // namespace w95test
