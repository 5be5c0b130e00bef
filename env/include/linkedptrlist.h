// LinkedPtrList: the owning doubly linked list of records that carries host-system lists
// between the environment and configuration libraries.
#pragma once

#include <cstdint>

template <class T>
struct LinkedPtrNode {
  T* item = nullptr;
  LinkedPtrNode* next = nullptr;
  LinkedPtrNode* prev = nullptr;
};

// Owns its items: destroying the list deletes every link and every item. K is the key type
// items are matched with through operator==(const T&, K).
template <class T, class K>
class LinkedPtrList {
 public:
  LinkedPtrList() = default;
  LinkedPtrList(const LinkedPtrList&) = delete;
  LinkedPtrList& operator=(const LinkedPtrList&) = delete;
  virtual ~LinkedPtrList() { clear(); }

  // Appends the item at the tail and takes ownership of it.
  void append(T* item) {
    auto* node = new LinkedPtrNode<T>;
    node->item = item;
    node->prev = last_;
    if (last_ != nullptr) {
      last_->next = node;
    } else {
      first_ = node;
    }
    last_ = node;
    ++count_;
  }

  LinkedPtrNode<T>* first() const { return first_; }
  LinkedPtrNode<T>* last() const { return last_; }
  std::uint32_t count() const { return count_; }

  // The first item equal to key, or null; the item stays owned by the list.
  T* find(K key) const {
    std::uint32_t n = 0;
    for (auto* node = first_; node != nullptr && n < count_; node = node->next, ++n) {
      if (node->item != nullptr && *node->item == key) return node->item;
    }
    return nullptr;
  }

  // Deletes every link and every item.
  void clear() {
    auto* node = first_;
    while (node != nullptr) {
      auto* next = node->next;
      delete node->item;
      delete node;
      node = next;
    }
    first_ = last_ = nullptr;
    count_ = 0;
  }

 private:
  LinkedPtrNode<T>* first_ = nullptr;
  LinkedPtrNode<T>* last_ = nullptr;
  std::uint32_t count_ = 0;
};
