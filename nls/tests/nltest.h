// Shared helpers of the national-language tests: one workstation root for the whole test
// program (the table cache is process-wide), table files written by hand, and iconv.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hvxtest.h"

namespace nltest {

using Bytes = std::vector<unsigned char>;

// The workstation root of this test program, made before the first test runs.
const std::filesystem::path& programRoot();

// The table folder of the current workstation root.
std::filesystem::path tableDir();

// Writes a table file for the pair into the table folder.
void writeTable(int src, int tgt, const Bytes& image);
std::string tableName(int src, int tgt);

// A single-byte table with byte entries (262 bytes) or 16-bit entries (518 bytes, each value
// written most significant byte first).
Bytes singleTable(const unsigned char (&entries)[256]);
Bytes singleTable16(const std::uint16_t (&entries)[256]);

// A double-byte table: rows x columns matrix of entries (each written high byte first),
// lead and trail indexes (0xFF where not given), single-byte section of bytes or 16-bit values.
struct DoubleTable {
  std::uint16_t columns = 0;
  std::uint16_t dbSub = 0;
  std::uint16_t dbSub2 = 0;
  unsigned char lead[256];
  unsigned char trail[256];
  Bytes single;                       // 256 bytes or 512 (16-bit values, high byte first)
  std::vector<std::uint16_t> matrix;  // rows * columns entries
  DoubleTable();
  Bytes image() const;
};

// iconv of a whole buffer; nothing when iconv refuses it.
std::optional<Bytes> iconvConvert(const std::string& from, const std::string& to, const Bytes& in);

Bytes bytes(const std::string& s);
std::string hex(const Bytes& b);

}  // namespace nltest
