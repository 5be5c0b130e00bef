// What an application's open on a connected drive keeps between its IFS requests, and the
// pieces every such request shares.
#pragma once

#include <ntddk.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vxdqueue.h"

namespace hvx::vxd {

enum class VxdOpenKind { DIRECTORY, FILE, NAME };

struct VxdFileContext {
  char drive;
  std::vector<std::u16string> elements;
  VxdOpenKind kind = VxdOpenKind::DIRECTORY;
  // A directory: its search.
  std::uint32_t searchId = 0;
  bool searching = false;
  bool exhausted = false;
  // A file opened for its data: the service's open-file id, its size and attributes.
  std::uint32_t fileId = 0;
  std::uint32_t size = 0;
  std::uint32_t attributes = 0;
};

// "\X:\a\b" -> drive X and the elements a, b; false for any other form.
bool splitDrivePath(std::u16string_view text, char* drive, std::vector<std::u16string>* elements);
// The NT status of a DOS answer.
NTSTATUS statusOfDos(std::uint16_t answer);
// A request with a record for the context's drive.
VxdRequest requestOf(std::uint16_t code, const VxdFileContext& c);
// A request naming the context's path (its elements plus extra, when given): false when the
// path is too long for a parsed path.
bool withPath(VxdRequest& r, const VxdFileContext& c, const std::u16string* extra = nullptr);

}  // namespace hvx::vxd
