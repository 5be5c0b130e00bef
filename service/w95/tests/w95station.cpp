// The Windows 95 handlers' station: the core tests' workstation and host, the VxD's hand-over
// in this process's arena.
#include "w95station.h"

#include "nt/ntdispatch.h"
#include "servicestate.h"
#include "w95/w95dispatch.h"
#include "w95/w95driveops.h"
#include "w95/w95state.h"
#include "w95/w95tables.h"

#include <connectionmanager.h>
#include <coretables.h>
#include <hvxbyteorder.h>
#include <hvxvxd.h>
#include <hvxwin32.h>
#include <ifsreq.h>
#include <windows.h>

#include <cstring>

namespace w95test {
namespace {

using hvx::byteorder::getLe16;
using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;
namespace pk = hvx::vxd::packet;
namespace rq = hvx::vxd::ifsRequest;

std::uint32_t addressOf(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

std::unique_ptr<coretest::CoreStation> W95Station::station_;

// One station for the whole test program: the workstation's configuration is read once per
// process, so a second station in the same process would not be found.
class StationEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { W95Station::endStation(); }
};
[[maybe_unused]] const ::testing::Environment* const kStationEnvironment =
    ::testing::AddGlobalTestEnvironment(new StationEnvironment);

void W95Station::SetUpTestSuite() {
  if (station_ == nullptr) station_ = std::make_unique<coretest::CoreStation>();
}

void W95Station::endStation() { station_.reset(); }

void W95Station::SetUp() {
  ASSERT_TRUE(station_ != nullptr && station_->started()) << (station_ ? station_->error : "");
  std::filesystem::create_directories(served() / "dir");
  packet = at(arena(pk::Length));
  data = at(arena(hvx::vxd::kExchangeDataLength));
  record = at(arena(rq::Length));
  attachOwnArena();  // after the first allocation, which makes the arena: as the service thread
  w95::w95State.packet = packet;
  w95::w95State.dataBuffer = data;
  w95::w95State.attachResult[0] = 0;
  w95::w95State.attachResult[1] = 0;
  runningFlag = 1;
}

void W95Station::TearDown() {
  for (int id = 0; id < 256; ++id) {
    char drive = static_cast<char>(id);
    if (theConnectionManager.sessionOfDrive(&drive) != nullptr) w95::disconnectDrive(&drive);
  }
  for (std::uint32_t id = 1; id <= 0xFFFF && w95::searchCount() != 0; ++id) w95::releaseSearchId(id);
  w95SearchOrder.clear();
  w95::w95State.packet = nullptr;
  w95::w95State.dataBuffer = nullptr;
  for (void* b : blocks_) VirtualFree(b, 0, MEM_RELEASE);
  blocks_.clear();
  runningFlag = 1;
}

std::uint32_t W95Station::arena(std::size_t n) {
  void* b = VirtualAlloc(nullptr, n, MEM_COMMIT, PAGE_READWRITE);
  EXPECT_NE(b, nullptr);
  std::memset(b, 0, n);
  blocks_.push_back(b);
  return addressOf(b);
}

std::uint8_t* W95Station::at(std::uint32_t address) {
  for (void* b : blocks_) {
    if (addressOf(b) == address) return static_cast<std::uint8_t*>(b);
  }
  return nullptr;
}

std::uint8_t* W95Station::newRequest(std::uint8_t driveId) {
  std::memset(record, 0, rq::Length);
  std::memset(packet, 0, pk::Length);
  putLe32(record, rq::Resource, driveId);
  for (unsigned n = 0; n < 8; ++n) putLe16(packet, pk::ParamOffset + 2 * n, static_cast<std::uint16_t>(2 * n));
  return record;
}

void W95Station::setParameter(unsigned n, std::uint16_t value) { putLe16(packet, pk::ParamArea + 2 * n, value); }

std::uint16_t W95Station::parameter(unsigned n) const { return getLe16(packet, pk::ParamArea + 2 * n); }

std::uint32_t W95Station::parsedPath(const std::vector<std::u16string>& elements) {
  std::vector<std::uint8_t> p(4, 0);
  for (const std::u16string& e : elements) {
    std::size_t at = p.size();
    p.resize(at + 2 + 2 * e.size());
    putLe16(p.data(), static_cast<std::uint32_t>(at), static_cast<std::uint16_t>(2 + 2 * e.size()));
    for (std::size_t i = 0; i < e.size(); ++i) putLe16(p.data(), static_cast<std::uint32_t>(at + 2 + 2 * i), e[i]);
  }
  putLe16(p.data(), 0, static_cast<std::uint16_t>(p.size()));
  p.resize(p.size() + 2, 0);
  std::uint32_t address = arena(p.size());
  std::memcpy(at(address), p.data(), p.size());
  return address;
}

std::uint16_t W95Station::dispatch(std::uint16_t code) {
  putLe16(packet, pk::RequestCode, code);
  putLe32(packet, pk::RequestBlock, addressOf(record));
  w95::dispatchW95Request();
  return getLe16(packet, pk::Answer);
}

std::uint16_t W95Station::attach(const char* system) {
  newRequest(0);
  std::memset(data, 0, 512);
  std::strcpy(reinterpret_cast<char*>(data), "\\\\");
  std::strcat(reinterpret_cast<char*>(data), system);
  std::strcat(reinterpret_cast<char*>(data), "\\dir");
  std::uint16_t a = dispatch(40);
  return a;
}

std::uint16_t W95Station::connect(std::uint8_t driveId, std::uint16_t kind, const char16_t* dir) {
  newRequest(driveId);
  setParameter(0, 14);
  std::memset(data, 0, 16);
  putLe32(data, 0, 12);
  putLe32(data, 4, 1);
  std::u16string system(coretest::CoreStation::kSystem, coretest::CoreStation::kSystem + 6);
  putLe32(record, rq::Path, parsedPath({u"", system, dir}));
  putLe16(record, rq::Options, kind);
  return dispatch(0);
}

std::uint16_t W95Station::disconnect(std::uint8_t driveId, bool force) {
  newRequest(driveId);
  setParameter(0, 9);
  std::memset(data, 0, 16);
  putLe32(data, 0, 10);
  putLe32(data, 4, 1);
  putLe16(data, 8, force ? 1 : 0);
  return dispatch(0);
}

std::uint16_t W95Station::open(const char16_t* name, std::uint8_t flags, std::uint16_t options, std::uint32_t* id) {
  newRequest('X');
  putLe32(record, rq::Path, parsedPath({name}));
  record[rq::Flags] = flags;
  putLe16(record, rq::Options, options);
  std::uint16_t answer = dispatch(27);
  *id = hvx::byteorder::getLe32(record, rq::FileHandle);
  return answer;
}

std::uint16_t W95Station::close(std::uint32_t id, std::uint8_t flags) {
  newRequest('X');
  putLe32(record, rq::FileHandle, id);
  record[rq::Flags] = flags;
  return dispatch(3);
}

std::uint16_t W95Station::write(std::uint32_t id, std::uint32_t position, const std::string& bytes) {
  newRequest('X');
  std::uint32_t buffer = bytes.empty() ? 0 : arena(bytes.size());
  if (!bytes.empty()) std::memcpy(at(buffer), bytes.data(), bytes.size());
  putLe32(record, rq::FileHandle, id);
  putLe32(record, rq::Position, position);
  putLe32(record, rq::Count, static_cast<std::uint32_t>(bytes.size()));
  putLe32(record, rq::Data, buffer);
  return dispatch(34);
}

}  // namespace w95test
