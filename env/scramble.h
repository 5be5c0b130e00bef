// The password scrambler behind PiSySecureString and the NT provider's logon credential
// record. Not exported from the libraries that link it.
#pragma once

#include <cstddef>
#include <string>

#define SCRAMBLE_HIDDEN __attribute__((visibility("hidden")))

namespace scramble {

// The installation's key: the workstation setting "scramblekey" when it is exactly ten
// decimal digits, else the built-in default. Read once per process.
SCRAMBLE_HIDDEN const std::string& key();

// In place, over n bytes.
SCRAMBLE_HIDDEN void scramble(unsigned char* bytes, std::size_t n);
SCRAMBLE_HIDDEN void unscramble(unsigned char* bytes, std::size_t n);

}  // namespace scramble
