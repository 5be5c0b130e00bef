// Code pages and the built-in set of double-byte, mixed and Unicode code pages.
// Any code page the set does not list is single-byte with subtype PC.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class PiNlCodePage {
 public:
  enum CPType { SINGLE_BYTE = 0, DOUBLE_BYTE = 1, UNICODE16 = 3 };
  enum CPSubType { SUBTYPE_PC = 0, SUBTYPE_HOST = 1, SUBTYPE_UNICODE = 2 };

  PiNlCodePage(int codePage, int secondCodePage, int subType)
      : codePage(codePage), secondCodePage(secondCodePage ? secondCodePage : codePage), subType(subType) {}
  virtual ~PiNlCodePage() = default;
  PiNlCodePage(const PiNlCodePage&) = delete;
  PiNlCodePage& operator=(const PiNlCodePage&) = delete;

  // Range strings: a count byte n, n/2 inclusive (low, high) pairs, two zero bytes.
  virtual const unsigned char* getLeadByteRanges() const { return nullptr; }
  virtual const unsigned char* getTrailByteRanges() const { return nullptr; }
  virtual std::uint16_t getDbcsSpace() const { return 0; }
  virtual std::uint16_t getSubstitutionChar2() const { return 0; }
  virtual std::uint16_t getSubstitutionChar1() const { return 0; }
  virtual int getSbcsCodePage() const { return 0; }
  virtual int getDbcsCodePage() const { return 0; }
  virtual int getTrailByteCount() const { return 0; }
  virtual int getLeadByteCount() const { return 0; }
  // which 1: lead ranges, 2: trail ranges. Fills all 256 bytes of out with 0xFF and numbers the
  // bytes of the chosen ranges 0, 1, 2, ... in range order; 1 when written, else 0.
  virtual int buildByteIndexTable(char* out, int which) const { return 0; }

  int getCodePage() const { return codePage; }
  int getSecondCodePage() const { return secondCodePage; }
  int getSubType() const { return subType; }
  int getSize() const { return size; }

 protected:
  int codePage;
  int secondCodePage;
  int subType;
  int size = 0;  // number of double-byte code points
};

class PiNlDbcsCodePage : public PiNlCodePage {
 public:
  // ranges: count byte, pairs, two zero bytes (copied).
  PiNlDbcsCodePage(int codePage, int subType, const unsigned char* leadRanges, const unsigned char* trailRanges,
                   std::uint16_t dbcsSpace, std::uint16_t substitution1, std::uint16_t substitution2, int sbcsCodePage,
                   int dbcsCodePage);
  ~PiNlDbcsCodePage() override;

  const unsigned char* getLeadByteRanges() const override;
  const unsigned char* getTrailByteRanges() const override;
  std::uint16_t getDbcsSpace() const override { return dbcsSpace; }
  std::uint16_t getSubstitutionChar2() const override { return substitution2; }
  std::uint16_t getSubstitutionChar1() const override { return substitution1; }
  int getSbcsCodePage() const override { return sbcsCodePage; }
  int getDbcsCodePage() const override { return dbcsCodePage; }
  int getTrailByteCount() const override { return trailCount; }
  int getLeadByteCount() const override { return leadCount; }
  int buildByteIndexTable(char* out, int which) const override;

  // Bytes of a table holding one 16-bit value per double-byte code point.
  virtual int getTableSize() const { return 2 * size; }
  virtual CPType getCPType() const { return DOUBLE_BYTE; }
  // Writes every (lead, trail) pair, lead bytes outermost, at buffer + offset; 0 unless
  // bufferSize equals offset + getTableSize().
  virtual int enumerateCodePoints(char* buffer, int bufferSize, int offset) const;

 private:
  std::vector<unsigned char> leadRanges;
  std::vector<unsigned char> trailRanges;
  std::uint16_t dbcsSpace;
  std::uint16_t substitution1;
  std::uint16_t substitution2;
  std::uint16_t trailCount;
  std::uint16_t leadCount;
  int sbcsCodePage;
  int dbcsCodePage;
};

class PiNlSetOfCodePages {
 public:
  enum STATUS { BUILT = 0, NOT_BUILT = 1 };
  // Keyed by code page; the code page is its own hash value.
  struct IdentityHash {
    std::size_t operator()(std::int32_t cp) const { return static_cast<std::size_t>(cp); }
  };
  using Dictionary = std::unordered_map<std::int32_t, std::unique_ptr<PiNlCodePage>, IdentityHash>;

  // The set, created when the library is loaded.
  static Dictionary* codePageSet;
  static STATUS setStatus;

  PiNlSetOfCodePages();   // builds the set (once)
  ~PiNlSetOfCodePages();  // deletes the entries and the dictionary
  PiNlSetOfCodePages(const PiNlSetOfCodePages&) = delete;
  PiNlSetOfCodePages& operator=(const PiNlSetOfCodePages&) = delete;

  // 3 for 13488 and 61952, 1 for a listed code page, 0 otherwise.
  static PiNlCodePage::CPType getCPType(std::int32_t cp);
  // The entry's subtype; 0 (PC) for a code page that is not listed.
  static PiNlCodePage::CPSubType getCPSubType(std::int32_t cp);
  // The single-byte component of a listed code page; cp itself otherwise.
  static std::int32_t getSbcsCodePage(std::int32_t cp);
  // The entry of a listed code page, or null.
  static const PiNlDbcsCodePage* find(std::int32_t cp);
};

// The static object whose construction builds the set.
extern PiNlSetOfCodePages codePageSet;
