// tqmnltbl: writes the conversion-table file of one code-page pair into the table directory.
//   tqmnltbl <source code page> <target code page> [? ?]
// Exit code 1 when the file named after the pair exists afterwards (also when it existed
// before); 2 when the pair cannot be built (a code page iconv lacks, a pair without a table
// layout); 3 for bad arguments; 4 when the file cannot be written.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "hvxw32x.h"
#include "tblimage.h"

namespace {

bool parseCodePage(const char* text, int& cp) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < 1 || v > 65535) return false;
  cp = static_cast<int>(v);
  return true;
}

bool writeFile(const std::filesystem::path& path, const std::vector<unsigned char>& image) {
  const std::filesystem::path temp = path.string() + ".tmp" + std::to_string(::getpid());
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  const bool closed = std::fclose(f) == 0;
  std::error_code ec;
  if (written && closed) {
    std::filesystem::rename(temp, path, ec);  // readers never see a partial file
    if (!ec) return true;
  }
  std::filesystem::remove(temp, ec);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int src = 0;
  int tgt = 0;
  if (argc < 3 || !parseCodePage(argv[1], src) || !parseCodePage(argv[2], tgt)) {
    std::fprintf(stderr, "usage: tqmnltbl <source code page> <target code page> [? ?] (code pages 1 to 65535)\n");
    return 3;
  }
  char dir[256];
  if (HvxTableDirectory(dir) != 0 || dir[0] == '\0') {
    std::fprintf(stderr, "tqmnltbl: the table directory is not known\n");
    return 4;
  }
  char name[16];
  std::snprintf(name, sizeof name, "%04x%04x.TBL", static_cast<unsigned>(src), static_cast<unsigned>(tgt));
  const std::filesystem::path path = std::filesystem::path(dir) / name;
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) return 1;

  std::string why;
  const std::vector<unsigned char> image = tqmnltbl::buildImage(src, tgt, why);
  if (image.empty()) {
    std::fprintf(stderr, "tqmnltbl: cannot build %s: %s\n", name, why.c_str());
    return 2;
  }
  if (!writeFile(path, image)) {
    std::fprintf(stderr, "tqmnltbl: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return 4;
  }
  return 1;
}
