// PiSySecureString: the password kept scrambled; clear text only in caller buffers.
#include "pisysecure.h"

#include <cstring>

#include "scramble.h"

PiSySecureString::PiSySecureString() = default;

PiSySecureString::PiSySecureString(const PiSySecureString& other)
    : scrambled_(other.scrambled_), isSet_(other.isSet_) {}

PiSySecureString& PiSySecureString::operator=(const PiSySecureString& other) {
  if (this != &other) {
    wipe(scrambled_);
    scrambled_ = other.scrambled_;
    isSet_ = other.isSet_;
  }
  return *this;
}

PiSySecureString::PiSySecureString(const char* scrambled, std::size_t count)
    : scrambled_(scrambled, count > maxLength ? maxLength : count), isSet_(1) {}

PiSySecureString::~PiSySecureString() { wipe(scrambled_); }

void PiSySecureString::setSecureString(const std::string& clear) { setSecureString(clear.data(), clear.size()); }

void PiSySecureString::setSecureString(const char* clear, std::size_t length) {
  if (clear == nullptr) length = 0;
  if (length > maxLength) length = maxLength;
  wipe(scrambled_);
  // The copy is scrambled in place; it never holds clear text after this function.
  scrambled_.assign(clear == nullptr ? "" : clear, length);
  scramble::scramble(reinterpret_cast<unsigned char*>(scrambled_.data()), scrambled_.size());
  isSet_ = 1;
}

std::size_t PiSySecureString::getSecureString(char* buffer, std::size_t size) const {
  const std::size_t n = scrambled_.size();
  if (buffer == nullptr || size == 0) return n;
  if (size < n + 1) {
    std::memset(buffer, 0, size);
    return n;
  }
  std::memcpy(buffer, scrambled_.data(), n);
  scramble::unscramble(reinterpret_cast<unsigned char*>(buffer), n);
  buffer[n] = '\0';
  return n;
}

void PiSySecureString::wipe(void* data, std::size_t size) {
  if (data == nullptr) return;
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

void PiSySecureString::wipe(std::string& text) {
  // The whole capacity: a shorter text may have left clear bytes behind the current end.
  text.resize(text.capacity());
  wipe(text.data(), text.size());
  text.clear();
}
