// HVXW32X's table-directory function and its ordinal table.
#include "hvxw32x.h"

#include <cstring>
#include <string>
#include <system_error>

#include "hvxroot.h"
#include "windows.h"

extern "C" int HvxTableDirectory(char* buffer) {
  if (buffer == nullptr) return 1;
  buffer[0] = '\0';
  std::string dir;
  try {
    dir = hvx::workstationDir("tables").string();
  } catch (const std::exception&) {
    return 1;
  }
  if (dir.size() >= 256) return 1;
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return 0;
}

// Exports by ordinal, as the real module carries them.
extern "C" const HvxOrdinal hvxOrdinals[] = {
    {HVXW32X_ORDINAL_TABLE_DIRECTORY, "HvxTableDirectory"},
    {0, nullptr},
};
