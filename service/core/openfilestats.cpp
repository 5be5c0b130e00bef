// OpenFileHandle: how the application reads (sequential or not, request sizes), the
// read-ahead hint sent with OpenFile and ReadFile, and the access pattern told at close.
#include "filecacheentry.h"
#include "openfilehandle.h"

std::uint32_t OpenFileHandle::updateAverage(std::uint32_t length) {
  averageRequest = averageRequest != 0 && length != 0
                       ? static_cast<std::uint32_t>((std::uint64_t{averageRequest} + length) >> 1)
                       : length;
  return averageRequest;
}

void OpenFileHandle::recordRead(std::uint32_t position, std::uint32_t bytes, std::uint32_t hit) {
  if (bytes == 0) return;  // nothing was read: no block to count
  const std::uint32_t size = blockSize();
  const std::uint32_t first = position / size + 1;
  const std::uint32_t last = static_cast<std::uint32_t>((std::uint64_t{position} + bytes - 1) / size + 1);
  const bool continues = first == lastBlockRead || first == lastBlockRead + 1;
  if (hit == 0 && !continues) {
    sequentialCounter = 0;
    leadingSequential = 0;
    averageRequest = 0;
    lastBlockRead = last;
    return;
  }
  averageRequest = updateAverage(bytes);
  if (sequentialCounter < 3) sequentialCounter = lastBlockRead == 0 && first == 1 ? 2 : sequentialCounter + 1;
  if (leadingSequential) {
    if (continues) {
      sequentialBytes += bytes;
    } else {
      leadingSequential = 0;
    }
  }
  lastBlockRead = last;
}

std::uint32_t OpenFileHandle::readAheadHint(std::uint32_t length) const {
  if (multimedia) return 0x20000;
  if (sequentialCounter != 3) return 0;
  if (lastBlockRead == 0) return 0x10000;
  if (averageRequest <= 0x2000) return 0;
  std::uint32_t gap = averageRequest > length ? averageRequest - length : length - averageRequest;
  std::uint64_t deviation = std::uint64_t{gap} * 100 / averageRequest;
  if (averageRequest <= length && averageRequest >= 0x8000 && deviation <= 15) return 0x10000;
  return 0x8000;
}

std::uint32_t OpenFileHandle::accessPattern() const {
  if (lastBlockRead == 0) return BSPatternNone;
  std::uint32_t size = entry ? entry->cachedSize : const_cast<FileObject&>(file).getAttr()->size;
  std::uint32_t lastBlock = size == 0 ? 1 : (size - 1) / blockSize() + 1;
  if (leadingSequential && lastBlockRead == lastBlock) return BSPatternWholeFile;
  return sequentialBytes >= 0x8000 ? BSPatternLargeRequests : BSPatternSmallRequests;
}
