// HVXCAPI's request function and its export table by ordinal.
#include "hvxcapi.h"

#include <cstring>
#include <string>

#include <hvxbyteorder.h>

#include "hvxroot.h"
#include "windows.h"

extern "C" std::uint32_t HvxCapiRequest(void* block, std::uint32_t size) {
  if (block == nullptr || size < HVXCAPI_BLOCK_SIZE) return HVXCAPI_BAD_BLOCK;
  auto* b = static_cast<unsigned char*>(block);
  std::uint16_t code = hvx::byteorder::getLe16(b, HVXCAPI_OFFSET_CODE);
  if (code != HVXCAPI_DEFAULT_CONFIGURATION) return HVXCAPI_BAD_REQUEST;
  std::string name = hvx::workstationSetting("default_configuration", "DEFAULT");
  if (name.size() > HVXCAPI_MAX_NAME) return HVXCAPI_NAME_TOO_LONG;
  std::memset(b + HVXCAPI_OFFSET_NAME, 0, HVXCAPI_MAX_NAME + 1);
  std::memcpy(b + HVXCAPI_OFFSET_NAME, name.data(), name.size());
  return HVXCAPI_OK;
}

extern "C" const HvxOrdinal hvxOrdinals[] = {
    {HVXCAPI_ORDINAL_REQUEST, "HvxCapiRequest"},
    {0, nullptr},
};
