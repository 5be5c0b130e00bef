// What a binding hands the core: how remote names reach the file system, where the core's
// messages go, and the values its records and enumerations carry. The NT binding's choices
// are the core's own (ntBinding); the Windows 95 binding brings its own object.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace hvx::np {

// One entry of a directory search on a remote name.
struct FoundName {
  std::u16string name;
  DWORD attributes = 0;
};

// Message-519 lines of the wait for the service when the ready event cannot be made or closed;
// 0 leaves that failure unlogged.
struct ReadyEventLines {
  std::uint32_t create = 0;
  std::uint32_t close = 0;
};

// The values that differ between the bindings' records and enumerations.
struct BindingValues {
  bool ansiRecords = false;               // NETRESOURCEA with ANSI strings, else NETRESOURCEW
  DWORD systemsUsage = 2;                 // usage of the systems producer's records
  DWORD foldersUsage = 1;                 // usage of the folder producer's records
  DWORD connectableUsage = 1;             // usageOf for disk and print resources
  bool exhaustedKindMovesOn = false;      // an empty, exhausted producer hands over in the same call
  ReadyEventLines configuredSystemLines;  // the wait of isConfiguredSystem
};

class ProviderBinding {
 public:
  virtual ~ProviderBinding() = default;
  virtual const BindingValues& values() const = 0;

  // File-system calls on remote names (UNC names, or a search pattern below one).
  // INVALID_FILE_ATTRIBUTES when the name is not found.
  virtual DWORD attributesOf(std::u16string_view remoteName) const = 0;
  // INVALID_HANDLE_VALUE when the search finds nothing.
  virtual HANDLE findFirst(std::u16string_view pattern, FoundName& found) const = 0;
  virtual bool findNext(HANDLE search, FoundName& found) const = 0;
  virtual void findClose(HANDLE search) const = 0;

  // Message 519 with its two inserts (eight hexadecimal digits each).
  virtual void logFailure(std::uint32_t line, std::uint32_t first, std::uint32_t second) const = 0;
  // Message 522: the coexisting suite owns the network drives (told while enumerating systems).
  virtual void showCoexistence() const = 0;
};

// The NT binding's choices: UTF-16 records, the wide file calls, the message log under the NT
// provider's unit.
const ProviderBinding& ntBinding();

}  // namespace hvx::np
