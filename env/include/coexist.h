// The coexistence test and the text-to-number conversion of the environment library.
#pragma once

#include <cstdint>

// 1 when the coexisting suite's network-drive key exists under HKEY_LOCAL_MACHINE, else 0;
// tested once per process.
unsigned char TS770RegistryKeyPresent();

// Text to unsigned 32-bit number in base 0 or 2 to 36, as the C library converts it (with base
// 0 a leading 0x means hexadecimal, a leading 0 octal). Values above 32 bits give 0xFFFFFFFF;
// a null text or one without digits gives 0.
std::uint32_t PiBbatoul(const char* text, int base);
