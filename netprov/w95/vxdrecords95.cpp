// Filling the VxD records in the arena and sending them.
#include "vxdrecords95.h"

#include <hvxbyteorder.h>
#include <hvxvxd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "arenablock95.h"
#include "kernelentries.h"
#include "vxdport.h"

namespace hvx::np9 {

namespace {

namespace bo = hvx::byteorder;

bool controlWithAnswer(std::uint32_t code, const std::uint8_t* request, std::uint32_t requestLength,
                       std::uint32_t* answer) {
  std::uint8_t out[4] = {};
  if (!vxdControl(code, request, requestLength, out, sizeof out)) return false;
  *answer = bo::getLe32(out, 0);
  return true;
}

}  // namespace

QueryResult queryConnection(DWORD type, DWORD number, std::u16string& remoteName, std::uint32_t bufferBytes) {
  remoteName.clear();
  std::uint8_t in[4];
  const bool drive = type == kDeviceDrive;
  bo::putLe32(in, 0, drive ? number : number - 1);
  std::vector<std::uint8_t> out(bufferBytes, 0);
  if (!vxdControl(drive ? hvx::vxd::VXD_RDR_GET_DRIVE_CONNECTION : hvx::vxd::VXD_RDR_GET_PRINTER_CONNECTION, in,
                  sizeof in, out.data(), bufferBytes)) {
    return QueryResult::FAILED;
  }
  // The answer ends inside the buffer whatever the VxD left in its last unit.
  const std::size_t units = bufferBytes / 2;
  if (units == 0) return QueryResult::NOT_CONNECTED;
  bo::putLe16(out.data(), 2 * (units - 1), 0);
  for (std::size_t i = 0; i < units; ++i) {
    char16_t c = static_cast<char16_t>(bo::getLe16(out.data(), 2 * i));
    if (c == 0) break;
    remoteName += c;
  }
  return remoteName.empty() ? QueryResult::NOT_CONNECTED : QueryResult::CONNECTED;
}

bool sendAddConnection(const std::string& localName, const std::string& remoteName, std::uint32_t* answer) {
  namespace cr = connectRequest;
  namespace cb = connectBlock;
  if (localName.size() >= cb::LocalNameRoom) return false;
  constexpr std::uint32_t kRemoteAt = cr::Length + cb::Length;
  ArenaBlock arena(kRemoteAt + static_cast<std::uint32_t>(remoteName.size()) + 1);
  if (!arena.ok()) return false;
  std::uint8_t* block = arena.at(cr::Length);
  const bool deviceless = localName.empty();
  std::memcpy(block + cb::LocalName, localName.c_str(), localName.size() + 1);
  bo::putLe32(block, cb::RemoteName, arena.putText(kRemoteAt, remoteName));
  bo::putLe16(block, cb::Word12, 4);
  bo::putLe16(block, cb::Device, deviceless ? 0xFFFF : 0);
  bo::putLe16(block, cb::Word1A, 1);
  bo::putLe16(block, cb::Word1C, 2);
  std::uint8_t* request = arena.at(0);
  bo::putLe32(request, cr::Block, arena.address(cr::Length));
  bo::putLe32(request, cr::Kind, deviceless ? cr::kDeviceless : cr::kDrive);
  bo::putLe32(request, cr::Last, 255);
  return controlWithAnswer(hvx::vxd::VXD_RDR_ADD_CONNECTION, request, cr::Length, answer);
}

bool sendCancelConnection(const std::string& name, bool force, std::uint32_t* answer) {
  namespace cq = cancelRequest;
  ArenaBlock arena(cq::Length + static_cast<std::uint32_t>(name.size()) + 1);
  if (!arena.ok()) return false;
  std::uint8_t* request = arena.at(0);
  bo::putLe32(request, cq::Name, arena.putText(cq::Length, name));
  bo::putLe32(request, cq::Force, force ? 3 : 0);
  bo::putLe32(request, cq::Last, 255);
  return controlWithAnswer(hvx::vxd::VXD_RDR_CANCEL_CONNECTION, request, cq::Length, answer);
}

void sendStart() {
  namespace sr = hvx::vxd::startRecord;
  static std::once_flag kernelEntriesRead;
  std::call_once(kernelEntriesRead, w95::initKernelEntries);
  std::uint8_t record[sr::Length] = {};
  std::uint32_t magic = 0;
  w95::getMagicMutexObject(&magic);
  bo::putLe32(record, sr::Export97, static_cast<std::uint32_t>(w95::kernelEntries.export97));
  bo::putLe32(record, sr::Export98, static_cast<std::uint32_t>(w95::kernelEntries.export98));
  bo::putLe32(record, sr::MagicMutexObject, magic);
  bo::putLe32(record, sr::SuspendThreadAddress, static_cast<std::uint32_t>(w95::kernelEntries.suspendThread));
  vxdControl(hvx::vxd::VXD_RDR_START, record, sr::Length, nullptr, 0);
}

void touchServer(const std::string& remoteName) {
  if (remoteName.size() < 3 || remoteName.size() > 516 || remoteName[0] != '\\' || remoteName[1] != '\\') return;
  const std::size_t cut = remoteName.find('\\', 2);
  std::string server = remoteName.substr(0, cut);
  vxdControl(hvx::vxd::VXD_RDR_TOUCH_SERVER, server.c_str(), static_cast<std::uint32_t>(server.size() + 1), nullptr, 0);
}

}  // namespace hvx::np9
