// The reference transfer of the road benchmark: the same bytes sent over a raw loopback TCP
// connection from this process to a listener thread of its own.
#pragma once

#include <cstddef>
#include <string>

namespace roadbench {

// Sends `bytes` bytes over 127.0.0.1 to a listener thread and waits until every byte has
// arrived. The seconds it took, or a negative value with `error` set when the transfer failed
// or stalled for more than the socket time-out.
double loopbackSeconds(std::size_t bytes, std::string* error);

}  // namespace roadbench
