// HVXCAPI's request function, loaded by name and found by ordinal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hvxcapi.h"
#include "hvxroot.h"
#include "hvxtest.h"
#include "windows.h"

namespace {

TEST(HvxCapi, AnswersTheDefaultConfigurationName) {
  hvx::test::TempRoot root;
  HMODULE capi = LoadLibraryA("hvxcapi.dll");
  ASSERT_NE(capi, nullptr);
  auto request = reinterpret_cast<HvxCapiRequestFn>(
      reinterpret_cast<void*>(GetProcAddress(capi, MAKEINTRESOURCEA(HVXCAPI_ORDINAL_REQUEST))));
  ASSERT_NE(request, nullptr);

  auto ask = [&](std::uint16_t code, std::uint32_t size, std::string& name) {
    unsigned char block[HVXCAPI_BLOCK_SIZE + 8];
    std::memset(block, 0xEE, sizeof block);
    std::memset(block, 0, HVXCAPI_BLOCK_SIZE);
    block[HVXCAPI_OFFSET_CODE] = code & 0xFF;
    block[HVXCAPI_OFFSET_CODE + 1] = code >> 8;
    std::uint32_t rc = request(block, size);
    name = reinterpret_cast<const char*>(block + HVXCAPI_OFFSET_NAME);
    EXPECT_EQ(block[HVXCAPI_BLOCK_SIZE], 0xEE);  // never past the block
    return rc;
  };
  std::string name;
  EXPECT_EQ(ask(HVXCAPI_DEFAULT_CONFIGURATION, HVXCAPI_BLOCK_SIZE, name), HVXCAPI_OK);
  EXPECT_EQ(name, "DEFAULT");

  ASSERT_TRUE(hvx::setWorkstationSetting("default_configuration", "Office"));
  EXPECT_EQ(ask(HVXCAPI_DEFAULT_CONFIGURATION, HVXCAPI_BLOCK_SIZE, name), HVXCAPI_OK);
  EXPECT_EQ(name, "Office");

  ASSERT_TRUE(hvx::setWorkstationSetting("default_configuration", std::string(259, 'n')));
  EXPECT_EQ(ask(HVXCAPI_DEFAULT_CONFIGURATION, HVXCAPI_BLOCK_SIZE, name), HVXCAPI_OK);
  EXPECT_EQ(name.size(), 259u);
  ASSERT_TRUE(hvx::setWorkstationSetting("default_configuration", std::string(260, 'n')));
  EXPECT_EQ(ask(HVXCAPI_DEFAULT_CONFIGURATION, HVXCAPI_BLOCK_SIZE, name), HVXCAPI_NAME_TOO_LONG);
  EXPECT_EQ(name, "");

  EXPECT_EQ(ask(0xCC02, HVXCAPI_BLOCK_SIZE, name), HVXCAPI_BAD_REQUEST);
  EXPECT_EQ(ask(HVXCAPI_DEFAULT_CONFIGURATION, HVXCAPI_BLOCK_SIZE - 1, name), HVXCAPI_BAD_BLOCK);
  EXPECT_EQ(request(nullptr, HVXCAPI_BLOCK_SIZE), HVXCAPI_BAD_BLOCK);
  FreeLibrary(capi);
}

}  // namespace
