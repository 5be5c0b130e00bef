// Enumerating the configured systems' names.
#include "systemenum.h"

#include <systemlist.h>

#include <cstring>
#include <new>

#include "enumhandles.h"
#include "hostsystems.h"
#include "uncname.h"

namespace hvx::np {

namespace {

using NameSet = std::unordered_set<std::string>;

SYSTEM_SET* setOf(std::uint32_t id) { return static_cast<SYSTEM_SET*>(enumHandles().lookupHandle(id)); }

void destroy(SYSTEM_SET* set) {
  delete set->iterator;
  if (set->names != nullptr) set->names->clear();
  delete set->names;
  delete set;
}

}  // namespace

DWORD createSystemEnum(std::uint32_t* id, const ProviderBinding& binding) {
  if (id == nullptr) return kNullPointer;
  *id = 0;
  auto* set = new (std::nothrow) SYSTEM_SET;
  if (set == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  set->names = new (std::nothrow) NameSet(64);
  if (set->names == nullptr) {
    destroy(set);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  if (!waitForService(binding)) {
    destroy(set);
    return ERROR_GEN_FAILURE;
  }
  {
    SystemListFromRegistry list;
    if (list.status() != 0) {
      destroy(set);
      return ERROR_GEN_FAILURE;
    }
    list.populateEnum(set);
  }
  set->iterator = new (std::nothrow) NameSet::iterator(set->names->begin());
  if (set->iterator == nullptr) {
    destroy(set);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  // The first advance takes the first name: start one before it.
  set->ready = 0;
  std::uint32_t handle = enumHandles().allocateHandle(set);
  if (handle == 0) {
    destroy(set);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  *id = handle;
  return 0;
}

DWORD nextSystemName(std::uint32_t id, char16_t* buffer, DWORD room, DWORD* needed) {
  if (buffer == nullptr || needed == nullptr) return kNullPointer;
  SYSTEM_SET* set = setOf(id);
  if (set == nullptr) return ERROR_INVALID_HANDLE;
  NameSet::iterator& it = *set->iterator;
  if (set->ready != 0 && it != set->names->end()) ++it;
  if (it == set->names->end()) return kEndOfSystems;
  std::u16string name = fromAnsi(*it);
  *needed = static_cast<DWORD>(name.size() + 1);
  if (room < *needed) {
    set->ready = 0;
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
  buffer[name.size()] = 0;
  set->ready = 1;
  return 0;
}

DWORD freeSystemEnum(std::uint32_t id) {
  SYSTEM_SET* set = setOf(id);
  if (set == nullptr) return ERROR_INVALID_HANDLE;
  enumHandles().clearHandle(id);
  destroy(set);
  return 0;
}

}  // namespace hvx::np
