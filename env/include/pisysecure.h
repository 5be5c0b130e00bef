// PiSySecureString: a password held only in scrambled form.
//
// The clear text is never kept in the object. It goes in through setSecureString and comes out
// only into a buffer of the caller, who wipes that buffer after use (wipe). The object cannot be
// streamed, converted to a string or traced; what getEncryptedString hands out is the scrambled
// form, byte for byte what the registry's "Userpw" value stores.
//
// The scrambling key is the workstation setting "scramblekey" (ten decimal digits), read once
// per process; without a valid setting the installation's built-in key is used. Every process
// of a workstation must use the same key, or remembered passwords do not read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

class SystemListFromRegistry;

class PiSySecureString {
 public:
  // A secure string holds at most this many bytes; longer clear texts are cut.
  static constexpr std::size_t maxLength = 65535;

  PiSySecureString();
  PiSySecureString(const PiSySecureString& other);
  PiSySecureString& operator=(const PiSySecureString& other);
  ~PiSySecureString();

  // Stores the scrambled form of the clear text; isSet becomes 1.
  void setSecureString(const std::string& clear);
  void setSecureString(const char* clear, std::size_t length);

  // Writes the clear text and a terminating NUL into buffer when it has room for both, and
  // returns the clear text's length. When size is too small nothing but a zero fill is written;
  // the result still tells the size needed (result + 1). The caller wipes the buffer after use.
  std::size_t getSecureString(char* buffer, std::size_t size) const;

  // Number of bytes of the clear text (and of the scrambled form).
  std::size_t length() const { return scrambled_.size(); }
  // A copy of the scrambled bytes (may hold NUL and any other byte value).
  std::string getEncryptedString() const { return scrambled_; }
  // 0 for an object that never held a value, 1 once one was stored.
  std::uint16_t isSet() const { return isSet_; }

  // Overwrites memory that held clear text so that the compiler cannot drop the stores.
  static void wipe(void* data, std::size_t size);
  // Overwrites the string's characters and empties it.
  static void wipe(std::string& text);

  // A secure string is never written to a stream.
  friend std::ostream& operator<<(std::ostream&, const PiSySecureString&) = delete;

 private:
  friend class SystemListFromRegistry;
  // Takes bytes that are already scrambled (as read from the registry); not exported.
  __attribute__((visibility("hidden"))) PiSySecureString(const char* scrambled, std::size_t count);

  std::string scrambled_;
  std::uint16_t isSet_ = 0;
};
