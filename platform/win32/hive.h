// Registry hives: one file per root key under the workstation root, read and changed
// under a file lock, replaced atomically on every change.
//
// File layout (little-endian):
//   header, 32 bytes: "HVXHIVE1", u32 format version (1), u32 payload length,
//                     u32 CRC-32 of the payload, u32 number of keys, 8 bytes zero;
//   payload: the root key record. A key record is u16 name length, the name, u64 last
//   write time (FILETIME), u32 value count, the values (u16 name length, name, u32 type,
//   u32 data length, data), u32 subkey count, the subkey records (in name order).
// A file that does not match this layout exactly is damaged: every call on the hive then
// fails with ERROR_BADDB and the file is left as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal.h"

namespace hvx::win32::detail {

struct RegValue {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct RegKey {
  std::string name;
  std::uint64_t lastWrite = 0;
  std::vector<RegValue> values;                  // in the order first set
  std::vector<std::unique_ptr<RegKey>> subkeys;  // in name order, without case

  RegKey* child(std::string_view name) const;
  RegValue* value(std::string_view name);
  // Inserts a new subkey in name order.
  RegKey* addChild(std::string_view name);
};

// Parsing and writing of the file format; parse returns null for a damaged file.
std::unique_ptr<RegKey> parseHive(const std::vector<BYTE>& bytes);
std::vector<BYTE> serializeHive(const RegKey& root);
std::uint32_t crc32(const BYTE* data, std::size_t length);

// Runs a read (shared lock) or a change (exclusive lock, then the file is replaced when the
// change returns ERROR_SUCCESS) on the hive at that path. A missing file reads as an empty
// hive. The callback's result is returned; ERROR_BADDB for a damaged file, ERROR_CANTREAD
// or ERROR_CANTWRITE when the file cannot be read or replaced.
LONG readHive(const std::string& path, const std::function<LONG(const RegKey&)>& read);
LONG changeHive(const std::string& path, const std::function<LONG(RegKey&)>& change);

}  // namespace hvx::win32::detail
