// The records the provider hands the VxD and the calls that carry them: connection queries,
// the connect and cancel requests, the start record and the server touch. Records that the
// VxD reads by u32 address, and every name they point to, live in this process's arena.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace hvx::np9 {

// VxdConnectRequest and VxdConnectBlock.
namespace connectRequest {
inline constexpr std::uint32_t Length = 16;
inline constexpr std::uint32_t Block = 0;  // u32 address of the connect block
inline constexpr std::uint32_t Kind = 8;   // u32: 4 drive, 0 deviceless
inline constexpr std::uint32_t Last = 12;  // u32 255
inline constexpr std::uint32_t kDrive = 4;
inline constexpr std::uint32_t kDeviceless = 0;
}  // namespace connectRequest

namespace connectBlock {
inline constexpr std::uint32_t Length = 52;
inline constexpr std::uint32_t LocalName = 0x00;  // ANSI, terminated; empty for a deviceless connection
inline constexpr std::uint32_t LocalNameRoom = 0x0A;
inline constexpr std::uint32_t RemoteName = 0x0A;  // u32 address of the upper-cased remote name
inline constexpr std::uint32_t Word12 = 0x12;      // u16 4
inline constexpr std::uint32_t Device = 0x14;      // u16 0 drive, 0xFFFF deviceless
inline constexpr std::uint32_t Word1A = 0x1A;      // u16 1
inline constexpr std::uint32_t Word1C = 0x1C;      // u16 2
}  // namespace connectBlock

// VxdCancelRequest.
namespace cancelRequest {
inline constexpr std::uint32_t Length = 16;
inline constexpr std::uint32_t Name = 0;   // u32 address of the name (ANSI)
inline constexpr std::uint32_t Force = 4;  // u32 3 when forced, else 0
inline constexpr std::uint32_t Last = 12;  // u32 255
}  // namespace cancelRequest

// Bytes of a connection query's answer buffer: 520 for single queries.
inline constexpr std::uint32_t kQueryBuffer = 520;

// Device types of the router's device functions.
inline constexpr DWORD kDeviceDrive = 1;
inline constexpr DWORD kDevicePrinter = 2;

// What a connection query of a local device found.
enum class QueryResult { CONNECTED, NOT_CONNECTED, FAILED };

// VXD_RDR_GET_DRIVE_CONNECTION (drive 1-26) or VXD_RDR_GET_PRINTER_CONNECTION (port 1-9, sent
// as number - 1) into a buffer of bufferBytes; the answer is cut at the buffer's end when the
// VxD leaves it unterminated.
QueryResult queryConnection(DWORD type, DWORD number, std::u16string& remoteName,
                            std::uint32_t bufferBytes = kQueryBuffer);

// VXD_RDR_ADD_CONNECTION of localName (empty: deviceless) onto remoteName as it goes to the
// VxD; false when the control failed, else the VxD's u32 answer in *answer.
bool sendAddConnection(const std::string& localName, const std::string& remoteName, std::uint32_t* answer);
// VXD_RDR_CANCEL_CONNECTION of a local device or UNC name; as above.
bool sendCancelConnection(const std::string& name, bool force, std::uint32_t* answer);
// VXD_RDR_START with the provider's start record; the VxD's answer is not looked at.
void sendStart();

}  // namespace hvx::np9
