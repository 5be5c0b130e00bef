// Device controls of the VxD stand-in: the service's trap calls, the provider's connection
// controls (each a request 0 for the service) and the notifications.
#include "vxdcontrols.h"

#include <hvxbyteorder.h>
#include <hvxntos.h>
#include <hvxvxdtrap.h>

#include <cstring>
#include <map>
#include <string>

#include "hvxvxd.h"
#include "ifsreq.h"
#include "vxdfiles.h"
#include "vxdirp.h"
#include "vxdqueue.h"

namespace hvx::vxd {
namespace {

using hvx::byteorder::getLe32;
using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;
using hvx::ntos::resolveCallerAddress;

constexpr std::uint16_t kConnect = 14;
constexpr std::uint16_t kDisconnect = 9;
constexpr std::uint16_t kAttachSystem = 40;
constexpr std::uint32_t kNotConnected = 2250;
// ERROR_INVALID_DRIVE (15) as a status of the Win32 facility.
constexpr NTSTATUS kStatusInvalidDrive = static_cast<NTSTATUS>(0xC007000Fu);
constexpr std::uint32_t kMaxName = 260;
constexpr std::uint32_t kConnectBlockLength = 52;

FAST_MUTEX driveLock;
// Never destroyed: connection threads of the kernel may still run while the process exits.
// By drive number 1-26: the remote name while connected.
std::u16string* const driveNames = new std::u16string[27];
std::u16string& netWareAgent = *new std::u16string;
// Deviceless connections by upper-cased remote name: the pseudo drive id the service handed
// back and how many adds share it (the service counts them the same way).
struct DevicelessConnection {
  std::uint32_t id = 0;
  std::uint32_t uses = 0;
};
std::map<std::string, DevicelessConnection>& devicelessConnections = *new std::map<std::string, DevicelessConnection>;

std::string upperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

// A terminated ANSI text at an address of the calling process; false when it leaves its arena.
bool callerText(PIRP irp, std::uint32_t address, std::string* text) {
  PEPROCESS process = IoGetRequestorProcess(irp);
  text->clear();
  for (std::uint32_t i = 0; i < kMaxName; ++i) {
    auto* c = static_cast<const char*>(resolveCallerAddress(process, address + i, 1));
    if (c == nullptr) return false;
    if (*c == '\0') return true;
    text->push_back(*c);
  }
  return false;
}

// "\\SYSTEM\dir" as the IFS Manager parses it: an empty first element, then one per component.
std::vector<std::uint8_t> parsedPathOf(const std::string& name) {
  std::vector<std::u16string> elements;
  std::u16string element;
  std::size_t start = name.rfind("\\\\", 0) == 0 ? 2 : 0;
  if (start == 2) elements.emplace_back();
  for (std::size_t i = start; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '\\' || name[i] == '/') {
      if (!element.empty()) elements.push_back(element);
      element.clear();
    } else {
      element.push_back(static_cast<unsigned char>(name[i]));
    }
  }
  return buildParsedPath(elements);
}

int driveNumber(const std::string& local) {
  if (local.size() != 2 || local[1] != ':') return 0;
  char c = local[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return c >= 'A' && c <= 'Z' ? c - 'A' + 1 : 0;
}

NTSTATUS start(PIRP irp, PIO_STACK_LOCATION stack, bool trap) {
  if (!trap) return vxdComplete(irp, STATUS_SUCCESS, 0);  // the provider's start: a notification
  auto* record = static_cast<std::uint8_t*>(stack->Parameters.DeviceIoControl.Type3InputBuffer);
  if (record == nullptr || stack->Parameters.DeviceIoControl.InputBufferLength < startRecord::Length) {
    return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
  }
  if (vxdRegisterService(IoGetRequestorProcess(irp), stack->FileObject)) putLe32(record, startRecord::Result, 0);
  return vxdComplete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS exchange(PIRP irp, PIO_STACK_LOCATION stack) {
  auto* packet = static_cast<std::uint8_t*>(stack->Parameters.DeviceIoControl.Type3InputBuffer);
  auto* data = static_cast<std::uint8_t*>(irp->UserBuffer);
  ULONG dataLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
  if (packet == nullptr || stack->Parameters.DeviceIoControl.InputBufferLength < packet::Length || data == nullptr ||
      dataLength < kExchangeDataLength) {
    return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
  }
  return vxdComplete(irp, vxdExchange(IoGetRequestorProcess(irp), packet, data, dataLength), 0);
}

NTSTATUS addConnection(PIRP irp, PIO_STACK_LOCATION stack) {
  auto* in = static_cast<const std::uint8_t*>(irp->AssociatedIrp.SystemBuffer);
  if (in == nullptr || stack->Parameters.DeviceIoControl.InputBufferLength < 16 ||
      stack->Parameters.DeviceIoControl.OutputBufferLength < 4) {
    return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
  }
  auto* block = static_cast<const std::uint8_t*>(
      resolveCallerAddress(IoGetRequestorProcess(irp), getLe32(in, 0), kConnectBlockLength));
  std::string local, remote;
  if (block == nullptr || !callerText(irp, getLe32(block, 0x0A), &remote))
    return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
  local.assign(reinterpret_cast<const char*>(block), strnlen(reinterpret_cast<const char*>(block), 10));
  bool drive = getLe32(in, 8) == 4;
  int number = driveNumber(local);
  VxdRequest r;
  r.code = 0;
  r.params[0] = kConnect;
  r.withRecord = true;
  r.path = parsedPathOf(remote);
  putLe16(r.record, ifsRequest::Options, drive ? 2 : 1);
  putLe32(r.record, ifsRequest::Resource, drive && number != 0 ? static_cast<std::uint32_t>('A' + number - 1) : 0);
  r.data.assign(12, 0);
  putLe32(r.data.data(), 0, 12);
  putLe32(r.data.data(), 4, 1);
  std::uint32_t answer = 15;  // a drive that cannot be named
  if (r.path.empty()) {
    answer = 67;  // a remote name too long for a parsed path
  } else if (!drive || number != 0) {
    // The system is attached by name first (request 40); the connect answers for both.
    VxdRequest attach;
    attach.code = kAttachSystem;
    attach.data.assign(remote.begin(), remote.end());
    attach.data.push_back(0);
    vxdSubmit(attach);
    vxdSubmit(r);
    answer = r.answer;
  }
  if (answer == 0 && drive) {
    ExAcquireFastMutex(&driveLock);
    driveNames[number] = std::u16string(remote.begin(), remote.end());
    ExReleaseFastMutex(&driveLock);
    vxdLinkDrive(static_cast<char>('A' + number - 1), true);
  } else if (answer == 0) {
    ExAcquireFastMutex(&driveLock);
    DevicelessConnection& c = devicelessConnections[upperAscii(remote)];
    c.id = getLe32(r.record, ifsRequest::Resource);
    ++c.uses;
    ExReleaseFastMutex(&driveLock);
  }
  putLe32(irp->AssociatedIrp.SystemBuffer, 0, answer);
  return vxdComplete(irp, STATUS_SUCCESS, 4);
}

NTSTATUS cancelConnection(PIRP irp, PIO_STACK_LOCATION stack) {
  auto* in = static_cast<const std::uint8_t*>(irp->AssociatedIrp.SystemBuffer);
  void* out = irp->MdlAddress != nullptr ? MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority) : nullptr;
  std::string local;
  if (in == nullptr || stack->Parameters.DeviceIoControl.InputBufferLength < 16 || out == nullptr ||
      stack->Parameters.DeviceIoControl.OutputBufferLength < 4 || !callerText(irp, getLe32(in, 0), &local)) {
    return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
  }
  int number = driveNumber(local);
  std::string key = upperAscii(local);
  ExAcquireFastMutex(&driveLock);
  bool connected = number != 0 && !driveNames[number].empty();
  // A deviceless connection is cancelled by its remote name, under the id the service gave it.
  auto deviceless = devicelessConnections.find(key);
  std::uint32_t resource = static_cast<std::uint32_t>('A' + number - 1);
  if (number == 0 && deviceless != devicelessConnections.end()) {
    connected = true;
    resource = deviceless->second.id;
  }
  ExReleaseFastMutex(&driveLock);
  std::uint32_t answer = kNotConnected;
  if (connected) {
    // One disconnect for the one connect: the connection goes once the service has answered 0.
    VxdRequest r;
    r.params[0] = kDisconnect;
    r.withRecord = true;
    putLe32(r.record, ifsRequest::Resource, resource);
    r.data.assign(10, 0);
    putLe32(r.data.data(), 0, 10);
    putLe32(r.data.data(), 4, 1);
    putLe16(r.data.data(), 8, getLe32(in, 4) == 3 ? 1 : 0);
    vxdSubmit(r);
    answer = r.answer;
    if (answer == 0 && number != 0) {
      ExAcquireFastMutex(&driveLock);
      driveNames[number].clear();
      ExReleaseFastMutex(&driveLock);
      vxdLinkDrive(static_cast<char>('A' + number - 1), false);
    } else if (answer == 0) {
      ExAcquireFastMutex(&driveLock);
      auto c = devicelessConnections.find(key);
      if (c != devicelessConnections.end() && --c->second.uses == 0) devicelessConnections.erase(c);
      ExReleaseFastMutex(&driveLock);
    }
  }
  putLe32(out, 0, answer);
  return vxdComplete(irp, STATUS_SUCCESS, 4);
}

NTSTATUS driveConnection(PIRP irp, PIO_STACK_LOCATION stack) {
  auto* in = static_cast<const std::uint8_t*>(stack->Parameters.DeviceIoControl.Type3InputBuffer);
  auto* out = static_cast<std::uint8_t*>(irp->UserBuffer);
  ULONG room = stack->Parameters.DeviceIoControl.OutputBufferLength;
  if (in == nullptr || stack->Parameters.DeviceIoControl.InputBufferLength < 4 || out == nullptr || room < 2) {
    return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
  }
  std::uint32_t number = getLe32(in, 0);
  std::u16string name;
  ExAcquireFastMutex(&driveLock);
  if (number >= 1 && number <= 26) name = driveNames[number];
  ExReleaseFastMutex(&driveLock);
  if ((name.size() + 1) * 2 > room) return vxdComplete(irp, STATUS_BUFFER_TOO_SMALL, 0);
  for (std::size_t i = 0; i < name.size(); ++i) putLe16(out, 2 * i, name[i]);
  putLe16(out, 2 * name.size(), 0);
  return vxdComplete(irp, STATUS_SUCCESS, static_cast<ULONG>((name.size() + 1) * 2));
}

NTSTATUS driveIndex(PIRP irp, PIO_STACK_LOCATION stack) {
  auto* buffer = static_cast<std::uint8_t*>(irp->AssociatedIrp.SystemBuffer);
  if (buffer == nullptr || stack->Parameters.DeviceIoControl.InputBufferLength < 4 ||
      stack->Parameters.DeviceIoControl.OutputBufferLength < 4) {
    return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
  }
  std::uint32_t number = getLe32(buffer, 0);
  ExAcquireFastMutex(&driveLock);
  bool connected = number >= 1 && number <= 26 && !driveNames[number].empty();
  ExReleaseFastMutex(&driveLock);
  if (!connected) return vxdComplete(irp, kStatusInvalidDrive, 0);
  putLe32(buffer, 0, static_cast<std::uint32_t>('A' + number - 1));
  return vxdComplete(irp, STATUS_SUCCESS, 4);
}

NTSTATUS setNetWareAgent(PIRP irp, PIO_STACK_LOCATION stack) {
  auto* in = static_cast<const std::uint8_t*>(stack->Parameters.DeviceIoControl.Type3InputBuffer);
  ULONG length = stack->Parameters.DeviceIoControl.InputBufferLength;
  if (in == nullptr || length % 2 != 0 || length > 2 * kMaxName) return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
  std::u16string agent;
  for (ULONG i = 0; i < length; i += 2) agent.push_back(hvx::byteorder::getLe16(in, i));
  ExAcquireFastMutex(&driveLock);
  netWareAgent = agent;
  ExReleaseFastMutex(&driveLock);
  return vxdComplete(irp, STATUS_SUCCESS, 0);
}

}  // namespace

void vxdControlsInitialize() { ExInitializeFastMutex(&driveLock); }

NTSTATUS vxdDeviceControl(PIRP irp, PIO_STACK_LOCATION stack) {
  ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
  if (code == hvx::win32::vxdTrapControlCode(VXD_RDR_EXCHANGE)) return exchange(irp, stack);
  if (code == hvx::win32::vxdTrapControlCode(VXD_RDR_START)) return start(irp, stack, true);
  switch (code) {
    case VXD_RDR_START: return start(irp, stack, false);
    case VXD_RDR_ADD_CONNECTION: return addConnection(irp, stack);
    case VXD_RDR_CANCEL_CONNECTION: return cancelConnection(irp, stack);
    case VXD_RDR_GET_DRIVE_CONNECTION: return driveConnection(irp, stack);
    case VXD_RDR_GET_PRINTER_CONNECTION: {
      // No printer port is ever connected here: an empty name.
      auto* out = static_cast<std::uint8_t*>(irp->AssociatedIrp.SystemBuffer);
      if (out == nullptr || stack->Parameters.DeviceIoControl.OutputBufferLength < 2) {
        return vxdComplete(irp, STATUS_INVALID_PARAMETER, 0);
      }
      putLe16(out, 0, 0);
      return vxdComplete(irp, STATUS_SUCCESS, 2);
    }
    case VXD_RDR_GET_DRIVE_INDEX: return driveIndex(irp, stack);
    case VXD_RDR_SERVICE_ENDING: vxdEndService(nullptr); return vxdComplete(irp, STATUS_SUCCESS, 0);
    case VXD_RDR_CONNECTIONS_CANCELLED: {
      for (int number = 1; number <= 26; ++number) {
        ExAcquireFastMutex(&driveLock);
        bool connected = !driveNames[number].empty();
        driveNames[number].clear();
        ExReleaseFastMutex(&driveLock);
        if (connected) vxdLinkDrive(static_cast<char>('A' + number - 1), false);
      }
      ExAcquireFastMutex(&driveLock);
      devicelessConnections.clear();
      ExReleaseFastMutex(&driveLock);
      return vxdComplete(irp, STATUS_SUCCESS, 0);
    }
    case VXD_RDR_TOUCH_SERVER: return vxdComplete(irp, STATUS_SUCCESS, 0);
    case VXD_RDR_SET_NETWARE_AGENT: return setNetWareAgent(irp, stack);
    default: return vxdComplete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
}

bool vxdDriveConnected(char letter) {
  if (letter < 'A' || letter > 'Z') return false;
  ExAcquireFastMutex(&driveLock);
  bool connected = !driveNames[letter - 'A' + 1].empty();
  ExReleaseFastMutex(&driveLock);
  return connected;
}

void vxdCleanup(PIRP irp) { vxdHandleClosed(IoGetCurrentIrpStackLocation(irp)->FileObject); }

}  // namespace hvx::vxd
