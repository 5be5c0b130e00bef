// RtlQueryRegistryValues over the workstation's hives: direct reads into the caller's
// variables with defaults, and query routines per value.
#include <cstring>

#include "hivebridge.h"
#include "internal.h"

namespace hvx::ntos::detail {
namespace {

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The hive and key a query names; false when the form is not one this kernel offers.
bool resolveKey(ULONG relativeTo, const std::string& path, HiveRoot* root, std::string* key) {
  *root = HiveRoot::Machine;
  std::string p = path;
  for (auto& c : p)
    if (c == '/') c = '\\';
  switch (relativeTo & ~RTL_REGISTRY_OPTIONAL) {
    case RTL_REGISTRY_ABSOLUTE: {
      const std::string machine = "\\Registry\\Machine\\", user = "\\Registry\\User\\";
      if (p.size() > machine.size() && equalNoCase(p.substr(0, machine.size()), machine)) {
        *key = p.substr(machine.size());
      } else if (p.size() > user.size() && equalNoCase(p.substr(0, user.size()), user)) {
        *root = HiveRoot::User;
        *key = p.substr(user.size());
      } else {
        return false;
      }
      return true;
    }
    case RTL_REGISTRY_SERVICES: *key = "SYSTEM\\CurrentControlSet\\Services\\" + p; return true;
    case RTL_REGISTRY_CONTROL: *key = "SYSTEM\\CurrentControlSet\\Control\\" + p; return true;
    default: return false;
  }
}

// Value data as the kernel hands it on: strings as UTF-16 with a terminator.
std::vector<std::uint8_t> kernelForm(const HiveValue& v) {
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ && v.type != REG_MULTI_SZ) return v.data;
  std::u16string w;
  for (std::uint8_t b : v.data) w.push_back(b);
  if (v.type != REG_MULTI_SZ) {
    auto nul = w.find(u'\0');
    if (nul != std::u16string::npos) w.resize(nul);
  }
  w.push_back(0);
  std::vector<std::uint8_t> out(w.size() * 2);
  std::memcpy(out.data(), w.data(), out.size());
  return out;
}

NTSTATUS storeDirect(PRTL_QUERY_REGISTRY_TABLE entry, ULONG type, const void* data, ULONG length) {
  if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
    auto* s = static_cast<PUNICODE_STRING>(entry->EntryContext);
    ULONG bytes = length >= 2 ? length - 2 : 0;  // without the terminator
    if (!s->Buffer) {
      s->Buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, bytes + 2, 0x20676552));
      if (!s->Buffer) return STATUS_NO_MEMORY;
      s->MaximumLength = static_cast<USHORT>(bytes + 2);
    }
    if (bytes + 2 > s->MaximumLength) return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(s->Buffer, data, bytes);
    s->Buffer[bytes / 2] = 0;
    s->Length = static_cast<USHORT>(bytes);
    return STATUS_SUCCESS;
  }
  if (type == REG_DWORD || length <= sizeof(ULONG)) {
    ULONG v = 0;
    std::memcpy(&v, data, length < sizeof v ? length : sizeof v);
    *static_cast<PULONG>(entry->EntryContext) = v;
    return STATUS_SUCCESS;
  }
  // Other data: the first LONG holds minus the buffer size.
  LONG room = *static_cast<PLONG>(entry->EntryContext);
  if (room >= 0 || static_cast<ULONG>(-room) < length) return STATUS_BUFFER_TOO_SMALL;
  std::memcpy(entry->EntryContext, data, length);
  return STATUS_SUCCESS;
}

NTSTATUS deliver(PRTL_QUERY_REGISTRY_TABLE entry, PWSTR name, ULONG type, const void* data, ULONG length,
                 PVOID context) {
  if (entry->Flags & RTL_QUERY_REGISTRY_DIRECT) return storeDirect(entry, type, data, length);
  if (!entry->QueryRoutine) return STATUS_SUCCESS;
  return entry->QueryRoutine(name, type, const_cast<void*>(data), length, context, entry->EntryContext);
}

NTSTATUS applyDefault(PRTL_QUERY_REGISTRY_TABLE entry, PVOID context) {
  if (entry->DefaultType == REG_NONE) return STATUS_SUCCESS;
  ULONG length = entry->DefaultLength;
  if (length == 0 && entry->DefaultData && (entry->DefaultType == REG_SZ || entry->DefaultType == REG_EXPAND_SZ)) {
    auto* w = static_cast<PCWSTR>(entry->DefaultData);
    while (w[length / 2]) length += 2;
    length += 2;
  }
  if (length == 0 && entry->DefaultType == REG_DWORD) length = sizeof(ULONG);
  return deliver(entry, entry->Name, entry->DefaultType, entry->DefaultData, length, context);
}

}  // namespace
}  // namespace hvx::ntos::detail

using namespace hvx::ntos::detail;

extern "C" {

NTSTATUS RtlQueryRegistryValues(ULONG relativeTo, PCWSTR path, PRTL_QUERY_REGISTRY_TABLE table, PVOID context, PVOID) {
  if (!table || !path) return STATUS_INVALID_PARAMETER;
  std::u16string widePath;
  for (PCWSTR p = path; *p; ++p) widePath.push_back(*p);
  HiveRoot root;
  std::string topKey;
  if (!resolveKey(relativeTo, narrow(widePath), &root, &topKey)) return STATUS_INVALID_PARAMETER;
  std::string key = topKey;
  std::vector<HiveValue> values;
  bool present = hiveReadValues(root, key, &values);
  if (!present && !(relativeTo & RTL_REGISTRY_OPTIONAL)) return STATUS_OBJECT_NAME_NOT_FOUND;
  for (PRTL_QUERY_REGISTRY_TABLE e = table; e->QueryRoutine || e->Name; ++e) {
    if (e->Flags & (RTL_QUERY_REGISTRY_SUBKEY | RTL_QUERY_REGISTRY_TOPKEY)) {
      key = (e->Flags & RTL_QUERY_REGISTRY_SUBKEY) && e->Name ? topKey + "\\" + narrow(fromUnicodeZ(e->Name)) : topKey;
      values.clear();
      present = hiveReadValues(root, key, &values);
      if (!present && (e->Flags & RTL_QUERY_REGISTRY_REQUIRED)) return STATUS_OBJECT_NAME_NOT_FOUND;
      if (!e->QueryRoutine) continue;
    }
    NTSTATUS s = STATUS_SUCCESS;
    if (!e->Name || (e->Flags & RTL_QUERY_REGISTRY_SUBKEY)) {
      if (e->Flags & RTL_QUERY_REGISTRY_DIRECT) return STATUS_INVALID_PARAMETER;
      for (auto& v : values) {
        std::u16string name = widen(v.name);
        std::vector<std::uint8_t> data = kernelForm(v);
        s = deliver(e, name.data(), v.type, data.data(), static_cast<ULONG>(data.size()), context);
        if (!NT_SUCCESS(s)) return s;
      }
      continue;
    }
    std::string wanted = narrow(fromUnicodeZ(e->Name));
    const HiveValue* found = nullptr;
    for (auto& v : values)
      if (equalNoCase(v.name, wanted)) found = &v;
    if (found) {
      std::vector<std::uint8_t> data = kernelForm(*found);
      s = deliver(e, e->Name, found->type, data.data(), static_cast<ULONG>(data.size()), context);
    } else if (e->Flags & RTL_QUERY_REGISTRY_REQUIRED) {
      return STATUS_OBJECT_NAME_NOT_FOUND;
    } else {
      s = applyDefault(e, context);
    }
    if (!NT_SUCCESS(s)) return s;
  }
  return STATUS_SUCCESS;
}

}  // extern "C"
