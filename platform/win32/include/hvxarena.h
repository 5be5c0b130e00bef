// Arenas: the shared memory below 4 GB through which a process hands buffers to the kernel
// process by u32 address. Kept free of windows.h so that the kernel's sources, which use the
// NT headers, can include it.
#pragma once

#include <cstdint>

namespace hvx::win32 {

// An arena as some process maps it: the owner sees it at userBase, the mapping process at local.
struct ArenaMap {
  std::uint32_t userBase;
  std::uint32_t size;
  std::uint8_t* local;
};

// Attaches the calling thread to another process's arena (null detaches) and returns the
// previous attachment. While a thread is attached, resolveAddress32 resolves addresses of that
// arena (to their local address) and nothing else.
const ArenaMap* attachArena(const ArenaMap* arena);

// The one resolver of u32 addresses that arrive from another component (also declared in
// hvxwin32.h): the local address of [address, address + length), or null when the range is not
// wholly inside the attached arena (or, unattached, inside one view of this process).
void* resolveAddress32(std::uint32_t address, std::uint32_t length);

// This process's own arena (shared with the kernel process once connected): its base and
// size, 0 when it has none yet.
std::uint32_t arenaBase();
std::uint32_t arenaSize();

}  // namespace hvx::win32
