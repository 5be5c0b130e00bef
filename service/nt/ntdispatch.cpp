// Dispatch of one request: bounds of what the driver sent, the handler table, the result
// written back as an NTSTATUS.
#include "ntdispatch.h"

#include "ntclose.h"
#include "ntcreate.h"
#include "ntdevctrl.h"
#include "ntdirectory.h"
#include "ntflush.h"
#include "ntlock.h"
#include "ntqueryinfo.h"
#include "ntreadwrite.h"
#include "ntservice.h"
#include "ntsetinfo.h"
#include "ntvolume.h"
#include "tontstatus.h"

#include <hvxarena.h>
#include <hvxbyteorder.h>
#include <pitrace.h>
#include <rdrshare.h>

#include <algorithm>

namespace {

namespace hdr = hvx::rdr::header;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe32;


// Handlers of the request families are entered here as they are served.
constexpr NtHandlerTable makeHandlerTable() {
  NtHandlerTable table{};
  table[hvx::rdr::kMajorCreate] = ntCreate;
  table[hvx::rdr::kMajorClose] = ntClose;
  table[hvx::rdr::kMajorRead] = ntRead;
  table[hvx::rdr::kMajorWrite] = ntWrite;
  table[hvx::rdr::kMajorQueryInformation] = ntQueryInformation;
  table[hvx::rdr::kMajorSetInformation] = ntSetInformation;
  table[hvx::rdr::kMajorFlush] = ntFlush;
  table[hvx::rdr::kMajorQueryVolume] = ntQueryVolume;
  table[hvx::rdr::kMajorDirectoryControl] = ntDirectoryControl;
  table[hvx::rdr::kMajorDeviceControl] = ntDeviceControl;
  table[hvx::rdr::kMajorLockControl] = ntLockControl;
  table[hvx::rdr::kMajorCleanup] = ntClose;
  return table;
}
constexpr NtHandlerTable kHandlers = makeHandlerTable();

// The variable data must lie in the packet behind the header.
bool variableDataInPacket(const std::uint8_t* packet) {
  std::uint32_t length = getLe32(packet, hdr::VariableLength);
  return length <= kPacketLength - hdr::Length;
}

}  // namespace

const NtHandlerTable& ntHandlerTable() { return kHandlers; }

std::uint8_t* requestData(const NtRequest& request, std::uint32_t length) {
  std::uint32_t address = getLe32(request.packet, hdr::DataAddress);
  bool ownBuffer = address == static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(request.data));
  if (address == 0 || length > (ownBuffer ? kMaxDataLength : kMaxMappedDataLength)) {
    return nullptr;
  }
  return static_cast<std::uint8_t*>(hvx::win32::resolveAddress32(address, length == 0 ? 1 : length));
}

PiBsString requestText(const NtRequest& request) {
  std::uint32_t length = std::min(getLe32(request.packet, hdr::VariableLength), kPacketLength - hdr::Length);
  PiBsString text;
  text.text.reserve(length / 2);
  for (std::uint32_t at = 0; at + 1 < length; at += 2) {
    text.text.push_back(static_cast<char16_t>(hvx::byteorder::getLe16(request.packet, hdr::Length + at)));
  }
  return text;
}

void attachOwnArena() {
  static const hvx::win32::ArenaMap own{hvx::win32::arenaBase(), hvx::win32::arenaSize(),
                                        reinterpret_cast<std::uint8_t*>(std::uintptr_t{hvx::win32::arenaBase()})};
  hvx::win32::attachArena(&own);
}

void dispatchNtRequest(std::uint8_t* packet, std::uint8_t* data) { dispatchNtRequestWith(kHandlers, packet, data); }

void dispatchNtRequestWith(const NtHandlerTable& table, std::uint8_t* packet, std::uint8_t* data) {
  std::uint8_t major = packet[hdr::MajorFunction];
  std::uint32_t status;
  if (!variableDataInPacket(packet)) {
    traceError(static_cast<std::int32_t>(getLe32(packet, hdr::VariableLength)), TRACE_KIND_ERROR, 2);
    status = STATUS_INVALID_PARAMETER;
  } else if (major >= kMajorFunctionCount || table[major] == nullptr) {
    status = toNtStatus(kNotServed);
  } else {
    NtRequest request{packet, data};
    try {
      status = toNtStatus(table[major](request));
    } catch (...) {
      traceError(major, TRACE_KIND_ERROR, 3);
      status = STATUS_UNSUCCESSFUL;
    }
  }
  putLe32(packet, hdr::Status, status);
}
