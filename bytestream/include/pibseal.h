// PiBsEAList: the extended attributes a request carries (names and values, or names only),
// owned by the list, with the byte sums the item length is computed from.
#pragma once

#include "pibsattr.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

class PiBsEAList {
 public:
  static constexpr std::size_t maxEntries = 0xFFFF;  // the count travels as a u16
  static constexpr std::uint32_t maxNameLength = 0xFFFF;

  std::uint32_t all = 0;  // 1 = every attribute (names-only use); the entries are then ignored

  PiBsEAList();
  virtual ~PiBsEAList();
  PiBsEAList(const PiBsEAList&) = delete;
  PiBsEAList& operator=(const PiBsEAList&) = delete;

  // Appends an entry, which the list then owns: 1. Refused (0, the entry is destroyed)
  // when the list is full, the name is longer than 65535 bytes, or a byte sum would no
  // longer fit in 32 bits.
  std::uint32_t append(std::unique_ptr<PiBsExtendedAttribute> ea);

  std::size_t entries() const { return list_.size(); }
  const PiBsExtendedAttribute* entry(std::size_t i) const { return i < list_.size() ? list_[i].get() : nullptr; }
  std::uint32_t nameBytes() const { return nameBytes_; }
  std::uint32_t valueBytes() const { return valueBytes_; }

  // Removes and returns the first entry (null when empty).
  std::unique_ptr<PiBsExtendedAttribute> takeFront();
  void clear();

 private:
  std::deque<std::unique_ptr<PiBsExtendedAttribute>> list_;
  std::uint32_t nameBytes_ = 0;
  std::uint32_t valueBytes_ = 0;
};
