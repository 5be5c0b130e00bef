// The Win32 layer's arena internals: the thread's attachment to another process's arena and
// this process's own arena (created on first use, shared with the kernel process).
#pragma once

#include <cstdint>

#include "hvxarena.h"

namespace hvx::win32::detail {

const ArenaMap* attachedArena();

// This process's arena: a sealed shared-memory file of kArenaBytes mapped below 4 GB. Made on
// first use; false when it cannot be made.
constexpr std::uint32_t kArenaBytes = 64u << 20;
constexpr std::uint32_t kArenaOwnBytes = 48u << 20;  // the rest holds the kernel's transfer buffers
bool ensureArena();
int arenaFd();
// Allocates from the process's own part of the arena (0 when it is full).
std::uint32_t arenaAllocate(std::uint32_t length, std::uint32_t alignment);
// Frees an allocation by its start; false when the address starts none.
bool arenaFree(std::uint32_t address);
// The allocation's size (0 when the address starts none).
std::uint32_t arenaAllocationSize(std::uint32_t address);

}  // namespace hvx::win32::detail
