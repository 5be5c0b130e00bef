// The road benchmark's small-file operations through the client core in this process, against
// the host the drive road's service talks to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BlockCache;

namespace roadbench {

class CoreOperations {
 public:
  CoreOperations();
  ~CoreOperations();
  CoreOperations(const CoreOperations&) = delete;
  CoreOperations& operator=(const CoreOperations&) = delete;

  // Reads the workstation's configuration and attaches a drive of the core to the root of the
  // system's folders; false, with error set, when the core could not reach it.
  bool attach(const std::string& system);
  // Opens, reads (expecting `size` bytes) and closes the file `name` in the host directory
  // `dir` ("/small/"); false, with error set, on a refusal or a short read.
  bool readWhole(const std::string& dir, const std::string& name, std::uint32_t size);
  // Lists every entry of the host directory `dir` ("/many/"): the count, or -1 with error set.
  long list(const std::string& dir);

  std::string error;

 private:
  char drive_ = 'E';
  bool attached_ = false;
  std::unique_ptr<BlockCache> cache_;
};

}  // namespace roadbench
