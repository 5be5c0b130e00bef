// The dispatch table of the Windows 95 requests and the answer of one request.
#include "w95dispatch.h"

#include "../servicestate.h"
#include "todoserror.h"
#include "w95connect.h"
#include "w95files.h"
#include "w95hostioctl.h"
#include "w95names.h"
#include "w95netfunctions.h"
#include "w95search.h"
#include "w95state.h"
#include "w95volume.h"

#include <hvxbyteorder.h>
#include <hvxvxd.h>
#include <ifsreq.h>

namespace w95 {
namespace {

using hvx::byteorder::putLe16;

constexpr std::uint32_t kMsgUnexpectedRequest = 519;
constexpr std::uint16_t kFirstUnrecorded = 40;
constexpr std::uint16_t kLastUnrecorded = 48;

std::uint16_t answersZero() { return 0; }
std::uint16_t answersNotSupported() { return kNotSupported; }
std::uint16_t unexpectedRequest() {
  w95ServiceLog().LogMessage(kMsgUnexpectedRequest, 5580);
  return kNotSupported;
}
std::uint16_t reloadExtensions() { return reloadExtensionList(); }
std::uint16_t closeAllAndStop() { return closeAllConnections(1); }
std::uint16_t closeAllAndStay() { return closeAllConnections(0); }

// An empty entry is answered 50 with the request record untouched.
constexpr W95HandlerTable makeTable() {
  W95HandlerTable t{};
  t[0] = w95Connect;
  t[1] = w95CheckDirectory;
  t[2] = w95Seek;
  t[3] = w95Close;
  t[4] = w95Commit;
  t[6] = w95Delete;
  t[8] = w95FileAttributes;
  t[9] = w95FileTimes;
  t[11] = w95FindClose;
  t[12] = w95FindFirst;
  t[13] = w95FindNext;
  t[18] = w95NetworkFunction;
  t[19] = w95VolumeQuery;
  t[22] = w95MakeDirectory;
  t[23] = w95Rename;
  t[27] = w95Open;
  t[30] = w95Read;
  t[31] = w95RemoveDirectory;
  t[33] = closeAllAndStop;
  t[34] = w95Write;
  t[36] = w95Lock;
  t[38] = w95HandleInfo;
  t[40] = attachSystem;
  t[47] = w95HostIoctl;
  t[48] = closeAllAndStay;
  t[5] = answersZero;
  t[17] = answersNotSupported;
  t[21] = unexpectedRequest;
  t[39] = answersNotSupported;
  t[41] = reloadExtensions;
  for (std::size_t code = 42; code <= 46; ++code) t[code] = answersNotSupported;
  return t;
}

constexpr W95HandlerTable kHandlers = makeTable();
const W95HandlerTable* activeTable = &kHandlers;

}  // namespace

const W95HandlerTable& w95HandlerTable() { return kHandlers; }

void answerRequest(std::uint16_t answer, std::uint16_t firstUntouched, std::uint16_t lastUntouched) {
  putLe16(w95State.packet, hvx::vxd::packet::Answer, answer);
  std::uint16_t code = requestCode();
  if (code >= firstUntouched && code <= lastUntouched) return;
  if (std::uint8_t* record = requestRecord()) putLe16(record, hvx::vxd::ifsRequest::Error, answer);
}

void dispatchW95Request() { dispatchW95RequestWith(*activeTable); }

void setW95HandlerTable(const W95HandlerTable* table) { activeTable = table != nullptr ? table : &kHandlers; }

void dispatchW95RequestWith(const W95HandlerTable& table) {
  std::uint16_t code = requestCode();
  if (code >= kRequestCodes || table[code] == nullptr) {
    putLe16(w95State.packet, hvx::vxd::packet::Answer, kNotSupported);
    return;
  }
  if (requestBlockAddress() != 0 && requestRecord() == nullptr) {
    putLe16(w95State.packet, hvx::vxd::packet::Answer, kBadParameter);
    return;
  }
  answerRequest(toDosError(table[code]()), kFirstUnrecorded, kLastUnrecorded);
}

}  // namespace w95
