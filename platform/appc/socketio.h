// Blocking socket helpers of wappc32: whole reads and writes, a bounded loopback connect.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wappc {

enum class IoResult { OK, CLOSED, FAILED, TIMED_OUT };

// Reads exactly n bytes; CLOSED when the peer closed before the first byte of them arrived,
// TIMED_OUT when timeoutMs (-1: none) passed with nothing readable, and FAILED on any other
// error (a close part-way included).
IoResult readFull(int fd, void* buffer, std::size_t n, int timeoutMs = -1);
// Writes all n bytes (never raises SIGPIPE).
IoResult writeAll(int fd, const void* buffer, std::size_t n);
// True when a read would not block (data, end of stream or an error is waiting).
bool readable(int fd, int timeoutMs = 0);
// Connects to 127.0.0.1:port within timeoutMs; -1 when nothing accepts there.
int connectLoopback(std::uint16_t port, int timeoutMs);

}  // namespace wappc
