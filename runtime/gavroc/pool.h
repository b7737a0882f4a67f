#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#ifndef __has_feature
#define __has_feature(name) 0
#endif

namespace gavroc {

// A long reply is thousands of small blocks that come and go together, which is malloc at its
// worst: nearly half of the time to decode one. So small blocks are cut from pages, each page for
// one size. A page that empties starts afresh, which keeps the next reply's blocks in order.
class Pool {
 public:
  // Null if there is no memory.
  void* take(size_t size) {
    if (size > largest) return std::malloc(size);
    Page*& first = with_room(size);
    if (!first && !(first = new_page((size + step - 1) / step * step))) return nullptr;
    Page& page = *first;
    void* memory =
        page.gap
            ? std::exchange(page.gap, page.gap->next)
            : static_cast<void*>(reinterpret_cast<char*>(&page + 1) + page.used * page.block_size);
    if (++page.used == page.capacity) remove(first, page);
    return memory;
  }

  void give(void* memory, size_t size) noexcept {
    if (size > largest) return std::free(memory);
    Page& page = *reinterpret_cast<Page*>(reinterpret_cast<uintptr_t>(memory) & -page_size);
    if (page.used == page.capacity) insert(with_room(size), page);
    page.gap = new (memory) Gap{page.gap};
    if (--page.used > 0) return;
    remove(with_room(size), page);
    if (spare_count_ == most_spares) return std::free(&page);
    ++spare_count_;
    page.next = std::exchange(spare_, &page);
  }

 private:
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
  static constexpr size_t largest = 0;  // the sanitizer must see each block come and go
#else
  static constexpr size_t largest = 256;
#endif
  static constexpr size_t step = 16, page_size = 32 << 10, most_spares = (8 << 20) / page_size;

  struct Gap {
    Gap* next;
  };
  // The blocks follow. While there is no gap, those in use are the first `used`.
  struct alignas(step) Page {
    uint16_t block_size;
    uint16_t capacity;
    uint16_t used = 0;
    Gap* gap = nullptr;
    Page* next = nullptr;
    Page* previous = nullptr;
  };

  Page*& with_room(size_t size) { return with_room_[(size + step - 1) / step]; }

  Page* new_page(uint16_t block_size) {
    spare_count_ -= spare_ != nullptr;
    void* memory =
        spare_ ? std::exchange(spare_, spare_->next) : std::aligned_alloc(page_size, page_size);
    const uint16_t capacity = uint16_t{page_size - sizeof(Page)} / block_size;
    return memory ? new (memory) Page{block_size, capacity} : nullptr;
  }

  static void insert(Page*& first, Page& page) {
    page.previous = nullptr;
    page.next = std::exchange(first, &page);
    if (page.next) page.next->previous = &page;
  }
  static void remove(Page*& first, Page& page) {
    (page.previous ? page.previous->next : first) = page.next;
    if (page.next) page.next->previous = page.previous;
  }

  Page* with_room_[largest / step + 1] = {};
  Page* spare_ = nullptr;
  size_t spare_count_ = 0;
};

}  // namespace gavroc
