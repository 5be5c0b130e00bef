// The shared mapping of the mask file: created zero-filled when missing, mapped read-write;
// none (words() null) for a link, a file that is not a regular one, or one of another size.
#pragma once

#include <cstdint>
#include <filesystem>

namespace lumtrace {

class MaskMap {
 public:
  explicit MaskMap(const std::filesystem::path& file);
  ~MaskMap();
  MaskMap(const MaskMap&) = delete;
  MaskMap& operator=(const MaskMap&) = delete;
  std::uint32_t* words() const { return words_; }

 private:
  std::uint32_t* words_ = nullptr;
};

}  // namespace lumtrace
