// The hierarchical allocator.
//
// A block's children are the blocks that its pointers reach. Each such pointer is one hold, and a
// block goes with its last hold, letting go of its children in turn. The block's Kind knows where
// those pointers lie, so there is no list of children to keep in step with them, and taking or
// dropping a hold is one addition.
//
// Nothing here locks: one thread at a time may use the allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace gavroc {

// What a block is an array of.
struct Kind {
  const char* name = nullptr;
  uint32_t size = 0;
  // Drops the holds of one element; null where elements hold nothing.
  void (*release)(const Kind&, void* element) noexcept = nullptr;
};

extern const Kind text_kind;     // characters and a closing NUL
extern const Kind blob_kind;     // bytes
extern const Kind pointer_kind;  // pointers to blocks, or null

// Lies in front of every block.
struct Header {
  const Kind* kind;
  uint32_t count;
  uint32_t holds;
};

// A count that reaches this stays there: the block leaks, where wrapping round would free it early.
inline constexpr uint32_t pinned = UINT32_MAX;

inline Header& header(const void* block) {
  return static_cast<Header*>(const_cast<void*>(block))[-1];
}
inline const Kind& kind_of(const void* block) { return *header(block).kind; }
inline size_t count_of(const void* block) { return block ? header(block).count : 0; }

inline std::string_view text_of(const char* text) {
  return text ? std::string_view(text, count_of(text) - 1) : "";
}
inline std::span<const uint8_t> bytes_of(const void* blob) {
  return {static_cast<const uint8_t*>(blob), count_of(blob)};
}

void _gavroc_free(const void* block) noexcept;

// Drops one hold. Null is allowed.
inline void gavroc_unlink(const void* block) noexcept {
  if (block && header(block).holds != pinned && --header(block).holds == 0) _gavroc_free(block);
}

// One hold on a block, or none.
class Hold {
 public:
  Hold() = default;
  explicit Hold(void* adopted) : block_(adopted) {}
  Hold(Hold&& other) noexcept : block_(other.release()) {}
  Hold& operator=(Hold&& other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~Hold() { gavroc_unlink(block_); }

  template <class T = uint8_t>
  T* get() const {
    return static_cast<T*>(block_);
  }
  // Passes the hold on to whichever pointer receives the result.
  [[nodiscard]] void* release() { return std::exchange(block_, nullptr); }

 private:
  void* block_ = nullptr;
};

// Takes one more hold. Null is allowed.
inline Hold _gavroc_reference_loc(const void* block) {
  if (block && header(block).holds != pinned) ++header(block).holds;
  return Hold(const_cast<void*>(block));
}

// All of these throw std::bad_alloc. Only the first leaves the block for the caller to fill.
Hold gavroc_named_const(const Kind& kind, size_t count);
Hold _gavroc_array(const Kind& kind, size_t count);
inline Hold _gavroc_zero(const Kind& kind) { return _gavroc_array(kind, 1); }
Hold gavroc_strdup(std::string_view text);
Hold data_blob_gavroc_named(std::span<const uint8_t> bytes);

// What lets a test see leaks and blow-ups, and reach the paths behind a failed allocation.
struct Ledger {
  size_t live_blocks = 0;
  size_t bytes_requested = 0;  // ever, so it only grows
  size_t fail_in = 0;          // the allocation this many from now fails; 0 for none
};
extern Ledger ledger;

}  // namespace gavroc
