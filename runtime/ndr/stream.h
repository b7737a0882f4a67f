// Bounds-checked numbers in either byte order, for NDR and for everything else that has a layout.
#pragma once

#include <bit>
#include <concepts>

#include "runtime/gavroc/vector.h"
#include "runtime/ndr/value.h"

namespace ndr {

using gavroc::Buffer;

struct Syntax {
  bool big_endian = false;
  bool ndr64 = false;

  // The size of a pointer and of an element count.
  constexpr size_t word() const { return ndr64 ? 8 : 4; }
};

constexpr size_t round_up(size_t size, size_t alignment) {
  return (size + alignment - 1) & ~(alignment - 1);
}

// Converts a number of `size` bytes between the host's byte order and the wire's.
inline uint64_t reorder(uint64_t value, size_t size, bool big_endian) {
  const bool same = big_endian == (std::endian::native == std::endian::big);
  return same ? value : __builtin_bswap64(value) >> (64 - 8 * size);
}
inline uint64_t peek(const uint8_t* at, size_t size, bool big_endian = false) {
  return reorder(load_number(at, size), size, big_endian);
}
inline void poke(uint8_t* at, size_t size, uint64_t value, bool big_endian = false) {
  store_number(at, size, reorder(value, size, big_endian));
}

inline Bytes slice(Bytes bytes, size_t offset, size_t size) {
  require(offset <= bytes.size(), Error::BadOffset);
  require(size <= bytes.size() - offset, Error::Truncated);
  return bytes.subspan(offset, size);
}
inline Bytes tail(Bytes bytes, size_t offset) {
  require(offset <= bytes.size(), Error::BadOffset);
  return bytes.subspan(offset);
}

// Appends to a buffer. Numbers are aligned to their size, counted from where the writer began.
class Writer {
 public:
  explicit Writer(Buffer& out, Syntax syntax = {})
      : syntax(syntax), out_(out), start_(out.size()) {}

  size_t position() const { return out_.size() - start_; }
  std::span<uint8_t> zeroed(size_t size) {
    uint8_t* room = out_.extend(size);
    std::memset(room, 0, size);
    return {room, size};
  }
  void align(size_t alignment) {
    if (const size_t gap = -position() & (alignment - 1)) zeroed(gap);
  }
  void bytes(Bytes bytes) { out_.append(bytes); }
  void put(size_t size, uint64_t value) {
    align(size);
    poke(out_.extend(size), size, value, syntax.big_endian);
  }
  void word(size_t value) {
    require(value <= UINT32_MAX, Error::Length);
    put(syntax.word(), value);
  }

  const Syntax syntax;

 private:
  Buffer& out_;
  const size_t start_;
};

class Reader {
 public:
  explicit Reader(Bytes in, Syntax syntax = {}) : syntax(syntax), in_(in) {}

  size_t position() const { return position_; }
  const uint8_t* here() const { return in_.data() + position_; }
  size_t remaining() const { return in_.size() - position_; }
  Bytes bytes(size_t size) {
    require(size <= remaining(), Error::Truncated);
    position_ += size;
    return in_.subspan(position_ - size, size);
  }
  void align(size_t alignment) { bytes(-position_ & (alignment - 1)); }
  uint64_t get(size_t size) {
    align(size);
    return peek(bytes(size).data(), size, syntax.big_endian);
  }
  uint64_t word() { return get(syntax.word()); }
  // The element count in front of an array. Every element takes a byte at least.
  uint32_t conformance() {
    const uint64_t count = word();
    require(count <= remaining() && count <= UINT32_MAX, Error::Truncated);
    return count;
  }

  const Syntax syntax;

 private:
  const Bytes in_;
  size_t position_ = 0;
};

}  // namespace ndr
