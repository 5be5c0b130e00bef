// The messages between a process's Win32 layer and the kernel process hvxkernel, over the
// local socket "<root>/kernel/hvxkernel.sock". Every message is a 16-byte little-endian
// header and a body whose fields sit at the offsets below; text is UTF-16LE.
//
// Request header: u32 total length (header included), u32 operation, u32 caller thread id,
// u32 reserved (0). Reply header: u32 total length, i32 NT status, u32 information, u32
// reserved. A request whose length or fields do not fit gets STATUS_INVALID_PARAMETER, a
// header that cannot be read closes the connection.
//
// A process first opens its control connection with HELLO, carrying its arena (a sealed
// shared-memory file) as an attached descriptor; the reply's information is the cookie with
// which its other connections (one per calling thread) ATTACH. The kernel takes the caller's
// pid and uid from the socket, never from the message. When the control connection closes,
// the process is gone for the kernel.
#pragma once

#include <cstdint>

namespace hvx::kernelproto {

constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kHeaderSize = 16;
constexpr std::uint32_t kMaxTransfer = 4u << 20;            // data bytes of one read, write or control
constexpr std::uint32_t kMaxMessage = kMaxTransfer + 4096;  // a longer message closes the connection
constexpr const char* kSocketName = "hvxkernel.sock";       // in hvx::workstationDir("kernel")

enum Operation : std::uint32_t {
  OP_HELLO = 1,            // u32 version, u32 arena base, u32 arena size; fd attached -> info: cookie
  OP_ATTACH = 2,           // u32 version, u32 cookie
  OP_CREATE = 10,          // u32 access, attributes, share, disposition, options, u64 allocation, u32 path bytes, path
                           // -> info: create action; body u32 handle
  OP_CLOSE = 11,           // u32 handle
  OP_READ = 12,            // u32 handle, u32 length, u32 has offset, u64 offset, u32 key -> body: data
  OP_WRITE = 13,           // u32 handle, u32 length, u32 has offset, u64 offset, u32 key, data
  OP_DEVICE_CONTROL = 14,  // u32 handle, code, input address, input length, output address, output length,
                           // u32 inline (1: input follows, output comes back in the body), input
  OP_FS_CONTROL = 15,      // as OP_DEVICE_CONTROL
  OP_QUERY_INFORMATION = 16,  // u32 handle, class, length -> body: data
  OP_SET_INFORMATION = 17,    // u32 handle, class, length, data
  OP_QUERY_VOLUME = 18,       // u32 handle, class, length -> body: data
  OP_QUERY_DIRECTORY = 19,    // u32 handle, class, length, flags, file index, pattern bytes, pattern -> body: data
  OP_LOCK = 20,               // u32 handle, minor, flags, u64 offset, u64 length, u32 key
  OP_FLUSH = 21,              // u32 handle
  OP_DEFINE_DOS_DEVICE = 22,  // u32 flags, name bytes, target bytes, name, target
  OP_QUERY_DOS_DEVICE = 23,   // u32 name bytes, name -> body: targets as a double-NUL list
};

}  // namespace hvx::kernelproto
