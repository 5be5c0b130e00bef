// The redirector VxD stand-in "\\.\hvxsfrdr.vxd": its calls, the service's request packet and
// start record, and its contract with the service and the provider.
//
// Contract:
// - The kernel process of a workstation set up as Windows 95 hosts it instead of the NT driver.
//   Every call but the service's trap calls (EXCHANGE and START, see hvxvxdtrap.h) is a
//   synchronous device control with the call code as control code.
// - START accepts one service at a time: the first trap START while none is registered gets 0 in
//   the record's first word and registers its caller (process and handle); any other while a
//   service runs is refused (the word is left as the caller set it). The provider's START (a
//   plain device control) is a notification only and registers nothing. The service ends with
//   its stop exchange, SERVICE_ENDING, or the cleanup of the handle it started on.
// - Drive ids: a drive letter connection has the id 'A'..'Z' (the letter, upper case); the
//   service's pseudo ids 176-255 are its own and never handed out here. GET_DRIVE_INDEX takes
//   letter - 64 and answers the letter's id while the drive is connected; any other input or a
//   drive without connection fails the call (ERROR_INVALID_DRIVE): no drive, never id 255.
// - One disconnect per connect: CANCEL_CONNECTION of a connected drive sends the service one
//   disconnect request (request 0, parameter 0 = 9) and forgets the drive once it is answered
//   with 0; a drive that is not connected is answered 2250 without a request. A deviceless
//   connection (kind 0) is cancelled by its remote name (case does not matter): the disconnect
//   names the pseudo drive id the service handed back for it; adds of one name share it and
//   each cancel takes one back. CONNECTIONS_CANCELLED forgets every connection.
// - ADD_CONNECTION sends the service two requests: the attach of the system by name (request 40,
//   the remote name NUL-terminated in the data buffer) and then the connect (request 0,
//   parameter 0 = 14); the connect's answer is the control's.
// - Network-function replies (request 18) go into the exchange's data buffer, which the service
//   names as its output; the VxD copies them out after the answer.
// - Application calls on a connected drive "X:" (the drive link "\??\X:") become IFS requests
//   with the record's resource 'X', the parsed path in Path (a rename's target in Aux1) and the
//   caller's data in a buffer at Data, all in the service's arena: a directory open checks it (1)
//   or makes it (22); an open for data opens or creates the file (27, flags: access 0-2 | sharing
//   0x10-0x40; options: the action) and its cleanup closes it (3 with flags 2); an open of a
//   name only asks for its attributes (8). Reads and writes go in pieces of at most 64 KB (30,
//   34), the end of file is a write of length 0, flushes commit (4), locks lock or unlock (36),
//   sizes are a seek from the end (2) or the size by name (8 with flags 2), deletion is 6 or 31,
//   renames 23, attribute changes 8 with flags 1.
// - Requests reach the service one at a time, in arrival order; each application call waits
//   until the next exchange hands its answer back. SERVICE_ENDING or the end of the service
//   process fails every waiting and later call with ERROR_NOT_READY (21) until a new start.
#pragma once

#include <cstdint>

namespace hvx::vxd {

inline constexpr const char* kDeviceName = "\\\\.\\hvxsfrdr.vxd";
inline constexpr const char16_t* kKernelDeviceName = u"\\Device\\hvxsfrdr.vxd";
inline constexpr const char16_t* kKernelLinkName = u"\\??\\hvxsfrdr.vxd";

enum VxdCall : std::uint32_t {
  VXD_RDR_EXCHANGE = 1,
  VXD_RDR_ADD_CONNECTION = 4,
  VXD_RDR_CANCEL_CONNECTION = 5,
  VXD_RDR_SERVICE_ENDING = 6,
  VXD_RDR_GET_DRIVE_CONNECTION = 7,
  VXD_RDR_GET_PRINTER_CONNECTION = 8,
  VXD_RDR_TOUCH_SERVER = 13,
  VXD_RDR_START = 15,
  VXD_RDR_GET_DRIVE_INDEX = 24,
  VXD_RDR_CONNECTIONS_CANCELLED = 26,
  VXD_RDR_SET_NETWARE_AGENT = 27,
};

inline constexpr std::uint32_t kExchangeDataLength = 0x10000;

// VxdPacket: 1062 bytes, little-endian.
namespace packet {
inline constexpr std::uint32_t Length = 0x426;
inline constexpr std::uint32_t RequestCode = 0x02;   // u16, written by the VxD
inline constexpr std::uint32_t Answer = 0x04;        // u16 DOS error, written by the service
inline constexpr std::uint32_t RequestBlock = 0x06;  // u32 address of the IfsRequest, 0 for none
inline constexpr std::uint32_t ParamOffset = 0x0E;   // 8 x u16
inline constexpr std::uint32_t ParamArea = 0x2E;     // parameter n is the u16 at ParamArea + offset n
inline constexpr std::uint32_t IoctlReplyLength = 0x40E;
inline constexpr std::uint32_t LockFileSize = 0x412;
inline constexpr std::uint32_t IoctlRecord = 0x416;
inline constexpr std::uint32_t StopFlag = 0x41E;  // u32, 1 in the exchange that ends the service
inline constexpr std::uint32_t IoctlLength = 0x422;
}  // namespace packet

// VxdStartRecord: 40 bytes.
namespace startRecord {
inline constexpr std::uint32_t Length = 40;
inline constexpr std::uint32_t Result = 0;  // 0 = accepted, written by the VxD
inline constexpr std::uint32_t Export97 = 4;
inline constexpr std::uint32_t Export98 = 8;
inline constexpr std::uint32_t MagicMutexObject = 12;
inline constexpr std::uint32_t SuspendThreadAddress = 16;  // the provider's record only
}  // namespace startRecord

}  // namespace hvx::vxd
