// The kernel's reach into the workstation's registry hives (through the Win32 layer), in
// plain types so that the kernel's sources need not include windows.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hvx::ntos::detail {

enum class HiveRoot { Machine, User };

struct HiveValue {
  std::string name;
  std::uint32_t type;
  std::vector<std::uint8_t> data;
};

// The values of a key, in the order they were set; false when the key cannot be opened.
bool hiveReadValues(HiveRoot root, const std::string& key, std::vector<HiveValue>* values);
// The names of a key's subkeys; false when the key cannot be opened.
bool hiveSubkeys(HiveRoot root, const std::string& key, std::vector<std::string>* names);

}  // namespace hvx::ntos::detail
