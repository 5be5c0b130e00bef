// Enumerations of systems, connected drives and folders behind the handles NPOpenEnum gives
// out, with the entry that did not fit the caller's buffer kept for the next call.
#pragma once

#include <winnetwk.h>

#include <cstdint>
#include <functional>
#include <string>

#include "providerbinding.h"

namespace hvx::np {

// What the redirector says of one drive. The local name comes as "X:" and the query may name
// the drive otherwise.
enum class DriveAnswer { CONNECTED, NONE, FAILED };
using DriveQuery =
    std::function<DriveAnswer(std::uint32_t drive, std::u16string& localName, std::u16string& remoteName)>;

struct SavedEntry {
  bool pending = false;
  std::u16string localName;
  std::u16string remoteName;
};

struct EnumerationContext {
  char16_t signature[6] = {u'T', u'S', u'7', u'7', u'0', 0};
  DWORD kinds = 0;
  DWORD scope = 0;
  std::uint32_t systemEnum = 0;
  HANDLE search = nullptr;  // INVALID_HANDLE_VALUE-free: null when none
  std::uint32_t nextDrive = 1;
  bool finished = false;
  std::u16string baseName;
  SavedEntry saved[3];                       // drives, folders, systems
  const ProviderBinding* binding = nullptr;  // the records, searches and messages of its binding
};

// NPOpenEnum's work after its checks: the kinds to enumerate are known and non-zero. The
// folder search and the records of the enumeration are the binding's.
DWORD openEnumeration(DWORD scope, DWORD kinds, std::u16string_view remoteName, HANDLE* handle,
                      const ProviderBinding& binding = ntBinding());
// NPEnumResource: records of the binding's kind (NETRESOURCEW or NETRESOURCEA) into buffer. Any
// handle is refused unless openEnumeration gave it out and it is not closed.
DWORD enumerate(HANDLE handle, DWORD* count, void* buffer, DWORD* bufferSize, std::u16string_view provider,
                bool standDown, const DriveQuery& query);
DWORD closeEnumeration(HANDLE handle);

}  // namespace hvx::np
