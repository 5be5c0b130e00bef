// LINKBOOT, the node-control library of our SNA node (linkboot): the node's state, starting
// and stopping it, and the name of its active configuration. Everything is read from and
// written to the node configuration (snanode.h) under the workstation root.
#pragma once

#include <cstdint>

extern "C" {
// 0 the node is active, 1 it is not started (also when the node configuration is missing or
// unreadable), 2 it is starting (the configuration's "pending" count says for how many more
// queries; each query counts one down and the last makes the node active).
int Product_Status(void);
// Starts the node: 0 started (or already active), 2 the start failed (the configuration says
// "start=fail", or it is unreadable); a missing configuration is
// created as an active node without partners.
int Start_Product(int options);
// Stops the node: 0 stopped, 2 the node configuration could not be written.
int Stop_Product(int options);
// Writes the active configuration's name, NUL-terminated, into name, never more than size bytes
// with the NUL; an empty string when the node has none, its configuration is unreadable or the
// name does not fit. Answers 0.
int Get_Active_Configuration(char* name, std::uint32_t size);
}

typedef int (*Product_StatusFn)(void);
typedef int (*Start_ProductFn)(int);
typedef int (*Stop_ProductFn)(int);
typedef int (*Get_Active_ConfigurationFn)(char*, std::uint32_t);
