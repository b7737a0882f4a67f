#pragma once

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "runtime/gavroc/gavroc.h"

namespace gavroc {

// A growing array of plain items. The first `Inline` need no allocation, which covers most
// messages, and unlike std::vector it does not clear room that is about to be overwritten.
template <class T, size_t Inline>
class Vector {
  static_assert(std::is_trivial_v<T>);

 public:
  Vector() {}
  Vector(const Vector&) = delete;
  Vector& operator=(const Vector&) = delete;

  T* data() { return items_; }
  const T* data() const { return items_; }
  size_t size() const { return size_; }
  T& operator[](size_t i) { return items_[i]; }
  operator std::span<const T>() const { return {items_, size_}; }

  // Adds `count` items for the caller to fill. Pointers to earlier items go stale.
  T* extend(size_t count) {
    if (count > capacity_ - size_) grow(count);
    size_ += count;
    return items_ + size_ - count;
  }
  void append(std::span<const T> items) {
    std::copy(items.begin(), items.end(), extend(items.size()));
  }
  void truncate(size_t size) { size_ = size; }

  // The bytes of the block that extend(count) would allocate; 0 if the items fit.
  size_t growth(size_t count) const {
    return count > capacity_ - size_ ? grown_capacity(count) * sizeof(T) : 0;
  }

 private:
  // The spare room saves a second copy when a few numbers follow one large array.
  size_t grown_capacity(size_t count) const {
    return std::max(size_ + count + Inline, 2 * capacity_);
  }

  void grow(size_t count) {
    const size_t capacity = grown_capacity(count);
    Hold larger = gavroc_named_const(blob_kind, capacity * sizeof(T));
    std::memcpy(larger.get(), items_, size_ * sizeof(T));
    heap_ = std::move(larger);
    items_ = heap_.get<T>();
    capacity_ = capacity;
  }

  T inline_[Inline];
  T* items_ = inline_;
  size_t size_ = 0;
  size_t capacity_ = Inline;
  Hold heap_;
};

using Buffer = Vector<uint8_t, 1024>;

}  // namespace gavroc
