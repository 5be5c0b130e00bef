// PiNlConverter: converts text from one code page to another through a conversion table.
// preLoad binds it to a (source, target) pair; convert then converts any number of buffers.
// CCSID 0 stands for the workstation's OEM code page. One caller at a time per converter.
#pragma once

#include <cstdint>

class PiNlConversionTable;

class PiNlConverter {
 public:
  PiNlConverter();
  ~PiNlConverter();
  PiNlConverter(const PiNlConverter&) = delete;
  PiNlConverter& operator=(const PiNlConverter&) = delete;

  // Binds the converter to the pair: 0, or 6101 when no usable table exists (logged). table
  // receives the chosen table's address (0 when none).
  int preLoad(std::int32_t src, std::int32_t tgt, std::uintptr_t& table);
  int preLoad(std::int32_t src, std::int32_t tgt) {
    std::uintptr_t t = 0;
    return preLoad(src, tgt, t);
  }

  // preLoad(src, tgt), then the conversion below; a failing preLoad's result is returned
  // with the out-parameters untouched.
  unsigned convert(std::int32_t src, std::int32_t tgt, const unsigned char* source, unsigned char* target, int srcLen,
                   int tgtLen, std::uint32_t* errCount, std::uint32_t* firstErr, std::uint32_t* required);

  // Converts srcLen bytes into at most tgtLen bytes with the bound pair. Results: 0; 111 the
  // target is too small; 4014 a negative length or a null buffer (nothing copied, logged);
  // 6101 no usable table or an unsupported pair; 6103 no table bound; 6107 substitutions were
  // written; 6108 the source ends inside a double-byte character. required (when given) gets
  // the target bytes produced or needed; errCount and firstErr (the source index of the first
  // error) are kept only when all three out-parameters are given.
  unsigned convert(const unsigned char* source, unsigned char* target, int srcLen, int tgtLen, std::uint32_t* errCount,
                   std::uint32_t* firstErr, std::uint32_t* required);

  // Shift-out/shift-in between PC and host mixed text: 1 (default) on, 0 pure double-byte pairs.
  unsigned setSISO(std::uint32_t v);
  std::uint32_t getSISO() const { return siso; }
  // Pads the rest of the target with one byte or a repeated pair; n above 2 counts as 2.
  unsigned setPad(std::uint32_t n, const char* pad);
  unsigned getPad(std::uint32_t* n, char* pad) const;

  PiNlConversionTable* getConvTable() const { return table; }
  std::uint32_t getSameCodePage() const { return sameCodePage; }
  std::uint32_t getReverseCodePage() const { return reverseTable; }

 private:
  // Per-call output state shared by the routines.
  struct Out;

  PiNlConversionTable* getConvTable(std::int32_t src, std::int32_t tgt);
  void setConvTable(PiNlConversionTable* t) { table = t; }
  void setSameCodePage(std::uint32_t v) { sameCodePage = v; }
  void setReverseCodePage(std::uint32_t v) { reverseTable = v; }
  void setErrorValues(std::uint32_t index, unsigned& result, std::uint32_t* errCount, std::uint32_t* firstErr) const;
  void padTarget(unsigned char* at, int room) const;
  // The entries of the bound single-byte table, or null (logged as message 519 at line) when no
  // image is loaded.
  const unsigned char* singleByteEntries(std::uint32_t line) const;
  // The closing steps of the double-byte routines: an overflow records an error at index and
  // gives 111; required gets the bytes counted; a target that did not run out is padded.
  unsigned finish(const Out& out, int index, unsigned result, std::uint32_t* errCount, std::uint32_t* firstErr,
                  std::uint32_t* required) const;
  // The end of a source cut inside a character (a lead byte without its trail byte, a 16-bit
  // value without its second byte): an error at index, nothing written for it, no padding;
  // required gets the bytes produced; 6108, or 111 when the target had already run out.
  unsigned splitCharacter(int index, bool overflow, std::int64_t produced, std::uint32_t* errCount,
                          std::uint32_t* firstErr, std::uint32_t* required) const;

  unsigned straightCopy(const unsigned char* source, unsigned char* target, int srcLen, int tgtLen,
                        std::uint32_t* required);
  unsigned convertSBCStoSBCS(const unsigned char* source, unsigned char* target, int srcLen, int tgtLen,
                             std::uint32_t* errCount, std::uint32_t* firstErr, std::uint32_t* required);
  unsigned convertSBCStoUNICODE(const unsigned char* source, unsigned char* target, int srcLen, int tgtLen,
                                std::uint32_t* errCount, std::uint32_t* firstErr, std::uint32_t* required);
  unsigned convertUNICODEtoSBCS(const unsigned char* source, unsigned char* target, int srcLen, int tgtLen,
                                std::uint32_t* errCount, std::uint32_t* firstErr, std::uint32_t* required);
  unsigned convertDBCStoDBCS(std::int32_t s, std::int32_t t, const unsigned char* source, unsigned char* target,
                             int srcLen, int tgtLen, std::uint32_t* errCount, std::uint32_t* firstErr,
                             std::uint32_t* required);
  unsigned A2E(const unsigned char* source, unsigned char* target, int srcLen, int tgtLen, std::uint32_t* errCount,
               std::uint32_t* firstErr, std::uint32_t* required);
  unsigned E2A(const unsigned char* source, unsigned char* target, int srcLen, int tgtLen, std::uint32_t* errCount,
               std::uint32_t* firstErr, std::uint32_t* required);
  unsigned A2U(bool hostSource, const unsigned char* source, unsigned char* target, int srcLen, int tgtLen,
               std::uint32_t* errCount, std::uint32_t* firstErr, std::uint32_t* required);
  unsigned U2A(bool hostTarget, const unsigned char* source, unsigned char* target, int srcLen, int tgtLen,
               std::uint32_t* errCount, std::uint32_t* firstErr, std::uint32_t* required);
  unsigned U2U(const unsigned char* source, unsigned char* target, int srcLen, int tgtLen, std::uint32_t* errCount,
               std::uint32_t* firstErr, std::uint32_t* required);
  unsigned A2P(const unsigned char* source, unsigned char* target, int srcLen, int tgtLen, std::uint32_t* errCount,
               std::uint32_t* firstErr, std::uint32_t* required);

  const unsigned char* image = nullptr;
  const unsigned char* header = nullptr;
  PiNlConversionTable* table = nullptr;
  const unsigned char* singleByteMap = nullptr;
  const unsigned char* leadIndex = nullptr;
  const unsigned char* trailIndex = nullptr;
  const unsigned char* matrix = nullptr;  // 2-byte entries, read byte by byte
  std::uint32_t sameCodePage = 0;
  std::uint32_t reverseTable = 0;
  std::uint32_t errorTracking = 0;
  std::uint32_t siso = 1;
  char padBytes[2] = {0, 0};
  std::uint16_t padLength = 0;
};
