#include "runtime/gavroc/gavroc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#ifndef __has_feature
#define __has_feature(name) 0
#endif

namespace gavroc {
namespace {

void release_pointer(const Kind&, void* element) noexcept {
  gavroc_unlink(*static_cast<void**>(element));
}

// A long reply is thousands of small blocks that come and go together, which is malloc at its
// worst: nearly half of the time to decode one. So small blocks are kept for reuse, up to a limit.
class Spares {
 public:
  void* take(size_t size) {
    if (size > largest) return std::malloc(size);
    Spare*& first = lists_[steps(size)];
    if (!first) return std::malloc(steps(size) * step);
    kept_ -= steps(size) * step;
    __builtin_prefetch(first->next, 1);
    return std::exchange(first, first->next);
  }

  void give(void* memory, size_t size) noexcept {
    if (size > largest || kept_ >= limit) return std::free(memory);
    Spare*& first = lists_[steps(size)];
    kept_ += steps(size) * step;
    first = new (memory) Spare{first};
  }

 private:
  struct Spare {
    Spare* next;
  };
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
  // The sanitizer must see each block come and go.
  static constexpr size_t largest = 0;
#else
  static constexpr size_t largest = 256;
#endif
  static constexpr size_t step = 16, limit = 8 << 20;
  static size_t steps(size_t size) { return (size + step - 1) / step; }

  Spare* lists_[largest / step + 1] = {};
  size_t kept_ = 0;
};

constinit Spares spares;

}  // namespace

constinit const Kind text_kind{"char", 1};
constinit const Kind blob_kind{"DATA_BLOB", 1};
constinit const Kind pointer_kind{"void *", sizeof(void*), release_pointer};
constinit Ledger ledger;

Hold gavroc_named_const(const Kind& kind, size_t count) {
  if (count > UINT32_MAX || (ledger.fail_in && --ledger.fail_in == 0)) throw std::bad_alloc();
  const size_t size = sizeof(Header) + count * kind.size;
  void* memory = spares.take(size);
  if (!memory) throw std::bad_alloc();
  ++ledger.live_blocks;
  ledger.bytes_requested += size;
  return Hold(new (memory) Header{&kind, static_cast<uint32_t>(count), 1} + 1);
}

void _gavroc_free(const void* block) noexcept {
  Header& head = header(block);
  if (const Kind& kind = *head.kind; kind.release) {
    auto* element = reinterpret_cast<uint8_t*>(&head + 1);
    for (size_t i = 0; i < head.count; ++i, element += kind.size) kind.release(kind, element);
  }
  --ledger.live_blocks;
  spares.give(&head, sizeof(Header) + size_t{head.count} * head.kind->size);
}

Hold _gavroc_array(const Kind& kind, size_t count) {
  Hold block = gavroc_named_const(kind, count);
  std::memset(block.get(), 0, count * kind.size);
  return block;
}

Hold gavroc_strdup(std::string_view text) {
  Hold block = gavroc_named_const(text_kind, text.size() + 1);
  *std::copy(text.begin(), text.end(), block.get<char>()) = '\0';
  return block;
}

Hold data_blob_gavroc_named(std::span<const uint8_t> bytes) {
  Hold block = gavroc_named_const(blob_kind, bytes.size());
  std::copy(bytes.begin(), bytes.end(), block.get());
  return block;
}

}  // namespace gavroc
