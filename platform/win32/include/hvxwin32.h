// Calls of the Win32 layer that have no Win32 name: controls for tests (missing libraries),
// mailslot messages that carry a file mapping to their reader, the resolver of u32
// addresses of views, and the end of the session for every window of the workstation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "windows.h"

namespace hvx::win32 {

// Makes LoadLibraryA of the library fail (or succeed again) in this process, in addition to
// the workstation setting "missing_libraries". The name is given as the system loads it
// ("wappc32.dll", "hvxsgn"); case and ".dll" do not matter.
void setLibraryMissing(std::string_view libraryName, bool missing);
void clearMissingLibraries();

// Writes one mailslot message through a mailslot write handle (CreateFileA on
// "\\.\mailslot\...") with a file mapping attached (null: none). The reader receives a
// mapping handle of its own for the same memory, whatever the message bytes say; the
// writer keeps its handle and may close it at once.
BOOL writeMailslotWithMapping(HANDLE mailslot, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                              HANDLE mapping);

// Reads one message like ReadFile on a mailslot read handle and gives the mapping that
// travelled with it in *mapping (a new handle of this process, to be closed by the reader),
// or null when none did. ReadFile on a message that carries a mapping drops the mapping.
BOOL readMailslotWithMapping(HANDLE mailslot, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, HANDLE* mapping);

// Resolves a u32 address that arrived from another component: the address when
// [address, address + length) lies inside one view mapped in this process by MapViewOfFile,
// else null.
void* resolveAddress32(std::uint32_t address, std::uint32_t length);

// The byte size of a file mapping as it was created (for a handle from CreateFileMappingA,
// OpenFileMappingA, DuplicateHandle or readMailslotWithMapping); 0 with the last error set
// when the handle is not a mapping.
std::uint64_t mappingSize(HANDLE mapping);

// How one top-level window took the end of the session.
struct EndSessionAnswer {
  DWORD processId = 0;
  DWORD threadId = 0;  // known for windows of the calling process, else 0
  std::uint32_t window = 0;
  bool answered = false;  // within the time-out
  bool agreed = false;    // answered TRUE to WM_QUERYENDSESSION
};

// Ends the session of the workstation root: sends WM_QUERYENDSESSION (wParam 0, lParam
// ENDSESSION_LOGOFF on log-off, else 0) to every top-level window of every process of the
// root, each run on the window's own thread inside its message loop, then WM_ENDSESSION
// (wParam TRUE when every window agreed, lParam as before) to the windows that answered.
// Each round waits at most timeoutMs for all answers; a window that has not answered by
// then counts as "no". Answers how many windows were asked, and how each took it in
// *answers when given.
DWORD endSession(bool logOff, DWORD timeoutMs, std::vector<EndSessionAnswer>* answers = nullptr);

}  // namespace hvx::win32
