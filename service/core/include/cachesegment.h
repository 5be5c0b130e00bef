// The pieces a read or write is cut into, one per cache block: ReadSegment and WriteSegment,
// with what each transfers between the host and its block or the caller's buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CacheBlock;

class CacheSegment {
 public:
  CacheSegment(std::uint32_t blockSize, std::uint32_t blockNumber, CacheBlock* block);
  virtual ~CacheSegment();
  CacheSegment(const CacheSegment&) = delete;
  CacheSegment& operator=(const CacheSegment&) = delete;

  // The file position, byte count and address of what goes between the host and this segment.
  virtual std::uint32_t fileOffset() const = 0;
  virtual std::uint32_t transferLength() const = 0;
  virtual unsigned char* dataAddress() const = 0;

  std::uint32_t blockSize;
  std::uint32_t blockNumber;
  std::uint32_t offsetInBlock = 0;
  std::uint32_t length = 0;  // the caller's piece; 0 for read-ahead and flush segments
  unsigned char* buffer = nullptr;
  CacheBlock* block;

 protected:
  std::uint32_t blockStart() const { return (blockNumber - 1) * blockSize; }
};

class ReadSegment : public CacheSegment {
 public:
  using CacheSegment::CacheSegment;
  ~ReadSegment() override;
  std::uint32_t fileOffset() const override;
  std::uint32_t transferLength() const override;
  unsigned char* dataAddress() const override;
  // The host has to fill it: no block, or a block that lacks the bytes wanted.
  bool needsHostRead() const;
};

class WriteSegment : public CacheSegment {
 public:
  using CacheSegment::CacheSegment;
  ~WriteSegment() override;
  std::uint32_t fileOffset() const override;
  std::uint32_t transferLength() const override;
  unsigned char* dataAddress() const override;

  bool accepted = false;  // a flush segment whose run the host took
};

using CacheSegmentList = std::vector<std::unique_ptr<CacheSegment>>;
