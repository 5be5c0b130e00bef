// Mapping the mask file shared between every process of the workstation.
#include "maskmap.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lumtrace_store.h"

namespace lumtrace {

MaskMap::MaskMap(const std::filesystem::path& file) {
  const off_t size = COMPONENTS * sizeof(std::uint32_t);
  // Never through a link, and never over a file of another size (it is no mask file).
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      (st.st_size == size || (st.st_size == 0 && ::ftruncate(fd, size) == 0))) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) words_ = static_cast<std::uint32_t*>(p);
  }
  ::close(fd);
}

MaskMap::~MaskMap() {
  if (words_) ::munmap(words_, COMPONENTS * sizeof(std::uint32_t));
}

}  // namespace lumtrace
