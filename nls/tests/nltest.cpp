// Shared helpers of the national-language tests.
#include "nltest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

#include "hvxroot.h"

namespace nltest {
namespace {

// The root is set before any test, so the process-wide table cache lists this root.
class RootEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { root_ = std::make_unique<hvx::test::TempRoot>(); }
  void TearDown() override { root_.reset(); }
  const std::filesystem::path& path() const { return root_->path(); }

 private:
  std::unique_ptr<hvx::test::TempRoot> root_;
};

RootEnvironment* environment() {
  static RootEnvironment* env = static_cast<RootEnvironment*>(::testing::AddGlobalTestEnvironment(new RootEnvironment));
  return env;
}

[[maybe_unused]] const bool registered = environment() != nullptr;

void put16(Bytes& image, std::size_t at, std::uint16_t v) {
  image[at] = static_cast<unsigned char>(v & 0xFF);
  image[at + 1] = static_cast<unsigned char>(v >> 8);
}

void setLength(Bytes& image) {
  const auto n = static_cast<std::uint32_t>(image.size());
  for (int k = 0; k < 4; ++k) image[static_cast<std::size_t>(k)] = static_cast<unsigned char>(n >> (8 * k));
}

}  // namespace

const std::filesystem::path& programRoot() { return environment()->path(); }

std::filesystem::path tableDir() { return hvx::workstationDir("tables"); }

std::string tableName(int src, int tgt) {
  char name[32];
  std::snprintf(name, sizeof name, "%04x%04x.TBL", static_cast<unsigned>(src), static_cast<unsigned>(tgt));
  return name;
}

void writeTable(int src, int tgt, const Bytes& image) {
  std::ofstream out(tableDir() / tableName(src, tgt), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

Bytes singleTable(const unsigned char (&entries)[256]) {
  Bytes image(262, 0);
  for (int b = 0; b < 256; ++b) image[static_cast<std::size_t>(6 + b)] = entries[b];
  setLength(image);
  return image;
}

Bytes singleTable16(const std::uint16_t (&entries)[256]) {
  Bytes image(518, 0);
  for (int b = 0; b < 256; ++b) {
    image[static_cast<std::size_t>(6 + 2 * b)] = static_cast<unsigned char>(entries[b] >> 8);
    image[static_cast<std::size_t>(7 + 2 * b)] = static_cast<unsigned char>(entries[b] & 0xFF);
  }
  setLength(image);
  return image;
}

DoubleTable::DoubleTable() : single(256, 0) {
  for (int b = 0; b < 256; ++b) lead[b] = trail[b] = 0xFF;
}

Bytes DoubleTable::image() const {
  Bytes image(1286 + 2 * matrix.size(), 0);
  put16(image, 70, columns);
  put16(image, 98, dbSub);
  put16(image, 100, dbSub2);
  std::copy(single.begin(), single.end(), image.begin() + 256);
  std::copy(lead, lead + 256, image.begin() + 768);
  std::copy(trail, trail + 256, image.begin() + 1024);
  for (std::size_t k = 0; k < matrix.size(); ++k) {
    image[1286 + 2 * k] = static_cast<unsigned char>(matrix[k] >> 8);
    image[1287 + 2 * k] = static_cast<unsigned char>(matrix[k] & 0xFF);
  }
  setLength(image);
  return image;
}

std::optional<Bytes> iconvConvert(const std::string& from, const std::string& to, const Bytes& in) {
  // Descriptors are opened once per pair and kept: opening one loads the code page's module.
  struct Descriptors {
    std::map<std::pair<std::string, std::string>, iconv_t> open;
    ~Descriptors() {
      for (auto& [pair, cd] : open) {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
      }
    }
  };
  static Descriptors descriptors;
  auto& open = descriptors.open;
  auto it = open.find({from, to});
  if (it == open.end()) it = open.emplace(std::make_pair(from, to), iconv_open(to.c_str(), from.c_str())).first;
  iconv_t cd = it->second;
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  Bytes input(in);
  Bytes out(4 * in.size() + 16);
  char* inPtr = reinterpret_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char* outPtr = reinterpret_cast<char*>(out.data());
  std::size_t outLeft = out.size();
  bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
  ok = ok && iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
  if (!ok) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (unsigned char c : b) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    s += buf;
  }
  return s;
}

}  // namespace nltest
