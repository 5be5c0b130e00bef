// PiBsString: UTF-16 text with a CCSID tag and a byte-order tag, in which every host path
// and name travels; and the conversion of workstation text to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class PiBsString {
 public:
  enum ENDIAN { PC = 0, HOST = 1 };

  std::u16string text;  // the units; users apply the string operations to it

  PiBsString();
  PiBsString(const PiBsString& other);
  PiBsString(const char16_t* s);              // up to the terminating 0; null gives empty
  PiBsString(const char16_t* s, unsigned n);  // the n units at s; null gives empty
  PiBsString(std::u16string_view s);
  virtual ~PiBsString();

  PiBsString& operator=(const PiBsString& other);
  PiBsString& operator=(const char16_t* s);  // CCSID back to 13488, byte order to PC

  // 1 only when byte order, CCSID, length and every unit are equal.
  int operator==(const PiBsString& other) const;

  void ccsid(std::uint32_t c) { ccsid_ = c; }
  std::uint32_t ccsid() const { return ccsid_; }
  void endian(ENDIAN e) { endian_ = e; }
  ENDIAN endian() const { return endian_; }

  // HOST-tagged text is swapped unit by unit into workstation order and tagged PC.
  void toPC();
  // The other way round; used by the name items.
  void toHost();

 private:
  std::uint32_t ccsid_ = 13488;
  ENDIAN endian_ = PC;
};

// Converts n bytes of text in the workstation's code page to UTF-16 (CCSID 13488, PC).
// A failed conversion, a null s or a negative n gives an empty out.
void convertNativeToUnicode(const char* s, int n, PiBsString& out);
