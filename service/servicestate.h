// Process-wide state of the service process: the running flag, the single-instance mutex, the
// translated-extension list and the message logs of the service's source units.
#pragma once

#include <coretables.h>
#include <pibsstr.h>
#include <windows.h>
#include <xelvlog.h>

#include <atomic>
#include <cstdint>

inline constexpr std::uint32_t kServiceComponent = 128;

// The process runs while it is non-zero; written by the service thread, polled by the main one.
extern std::atomic<std::uint16_t> runningFlag;
// "hvxsf_running_flag", held from creation until the process ends (or a catch-all gives it up).
extern std::atomic<HANDLE> instanceMutex;

// translatedExtensionList lives with the core's tables.
extern std::uint32_t translateAllFlag;
extern std::uint32_t translateNoExtensionFlag;

MessageLogging& serviceLog();    // unit "pibsw32"
MessageLogging& ntServiceLog();  // unit "pibswnt"

// Closes and forgets the single-instance mutex, once, so that a new service process can start.
void giveUpInstanceMutex();

// Rebuilds translatedExtensionList and the two flags from the configuration view; always 0.
std::uint16_t reloadExtensionList();
