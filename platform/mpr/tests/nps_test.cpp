// The router's support functions for Windows 95 providers: the handle before any provider was
// loaded, copying strings, and the local device names by number and back.
#include <gtest/gtest.h>
#include <npapi.h>

#include <cstring>
#include <string>

namespace {

// First in the program: no provider has been loaded in this process yet.
TEST(ProviderSupport, NoHandleBeforeAnyProviderLoaded) {
  HPROVIDER handle = 77;
  EXPECT_EQ(NPSGetProviderHandleA(&handle), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(handle, 77u);
  const char* name = nullptr;
  EXPECT_EQ(NPSGetProviderNameA(1, &name), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(NPSGetProviderNameA(0, &name), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(name, nullptr);
}

TEST(ProviderSupport, CopyStringAnswersTheSizeWhenShort) {
  struct Case {
    const char* text;
    DWORD size;
    bool withBuffer;
    DWORD result;
    DWORD sizeAfter;
  } cases[] = {
      {"ALICE", 6, true, WN_SUCCESS, 6},    // exactly the text and its terminator
      {"ALICE", 64, true, WN_SUCCESS, 64},  // room to spare: the size stays
      {"ALICE", 5, true, WN_MORE_DATA, 6},  // no room for the terminator
      {"", 1, true, WN_SUCCESS, 1},          {"", 0, true, WN_MORE_DATA, 1},
      {"ALICE", 64, false, WN_MORE_DATA, 6},  // no buffer: the size it takes
  };
  for (const Case& c : cases) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    DWORD size = c.size;
    EXPECT_EQ(NPSCopyStringA(c.text, c.withBuffer ? buffer : nullptr, &size), c.result) << c.text << " " << c.size;
    EXPECT_EQ(size, c.sizeAfter) << c.text << " " << c.size;
    if (c.result == WN_SUCCESS) {
      EXPECT_STREQ(buffer, c.text);
    } else {
      EXPECT_EQ(buffer[0], '#') << "nothing written when it does not fit";
    }
  }
  DWORD size = 4;
  EXPECT_EQ(NPSCopyStringA(nullptr, nullptr, &size), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(NPSCopyStringA("A", nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

TEST(ProviderSupport, LocalNamesToNumbersAndBack) {
  struct Case {
    const char* name;
    DWORD result;
    DWORD number;
    DWORD type;
    const char* back;  // what the number and type give again
  } cases[] = {
      {"A:", 0, 1, NPS_DEVICE_DRIVE, "A:"},        {"x:", 0, 24, NPS_DEVICE_DRIVE, "X:"},
      {"Z:", 0, 26, NPS_DEVICE_DRIVE, "Z:"},       {"LPT1", 0, 1, NPS_DEVICE_PRINTER, "LPT1"},
      {"lpt9:", 0, 9, NPS_DEVICE_PRINTER, "LPT9"}, {"LPT0", ERROR_BAD_DEVICE, 0, 0, nullptr},
      {"LPT10", ERROR_BAD_DEVICE, 0, 0, nullptr},  {"LPT", ERROR_BAD_DEVICE, 0, 0, nullptr},
      {"LPT1::", ERROR_BAD_DEVICE, 0, 0, nullptr}, {"X", ERROR_BAD_DEVICE, 0, 0, nullptr},
      {"XY:", ERROR_BAD_DEVICE, 0, 0, nullptr},    {"X:\\", ERROR_BAD_DEVICE, 0, 0, nullptr},
      {"1:", ERROR_BAD_DEVICE, 0, 0, nullptr},     {"COM1", ERROR_BAD_DEVICE, 0, 0, nullptr},
      {"", ERROR_BAD_DEVICE, 0, 0, nullptr},       {"\\\\SYS\\DIR", ERROR_BAD_DEVICE, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    DWORD number = 99, type = 99;
    ASSERT_EQ(NPSDeviceGetNumberA(name.data(), &number, &type), c.result) << c.name;
    if (c.result != 0) continue;
    EXPECT_EQ(number, c.number) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    char back[8] = {};
    DWORD size = sizeof back;
    ASSERT_EQ(NPSDeviceGetStringA(number, type, back, &size), 0u) << c.name;
    EXPECT_STREQ(back, c.back);
  }
}

TEST(ProviderSupport, NumbersThatNameNoDeviceAndShortBuffers) {
  struct Case {
    DWORD number;
    DWORD type;
  } bad[] = {
      {0, NPS_DEVICE_DRIVE}, {27, NPS_DEVICE_DRIVE}, {0, NPS_DEVICE_PRINTER}, {10, NPS_DEVICE_PRINTER}, {1, 0}, {1, 3}};
  for (const Case& c : bad) {
    char name[8] = {};
    DWORD size = sizeof name;
    EXPECT_EQ(NPSDeviceGetStringA(c.number, c.type, name, &size), ERROR_BAD_DEVICE) << c.number << " " << c.type;
  }
  char name[8] = {};
  DWORD size = 2;
  EXPECT_EQ(NPSDeviceGetStringA(24, NPS_DEVICE_DRIVE, name, &size), WN_MORE_DATA);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(name[0], 0) << "nothing written when it does not fit";
  size = 4;
  EXPECT_EQ(NPSDeviceGetStringA(3, NPS_DEVICE_PRINTER, name, &size), WN_MORE_DATA);
  EXPECT_EQ(size, 5u);
  DWORD number = 0, type = 0;
  EXPECT_EQ(NPSDeviceGetNumberA(nullptr, &number, &type), ERROR_INVALID_PARAMETER);
}

}  // namespace
