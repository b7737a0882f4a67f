#pragma once

#include "runtime/gavroc/vector.h"
#include "runtime/ndr/trail.h"

namespace ndr {

// The pointees whose pointers have travelled. They follow in the order of those pointers, each with
// its own pointees right behind it (C706 14.3.12.3).
//
// A long list queues a pointee for each of its pointers before it reads any. Beyond the first few
// they lie in blocks of one size, so the queue takes about what it holds and never copies, and a
// decoder can charge each block before it is taken.
template <class Coder, class Owner>
class Deferred {
 public:
  using Step = void (*)(Coder&, const Member&, Owner);

  Deferred() {}
  Deferred(const Deferred&) = delete;
  Deferred& operator=(const Deferred&) = delete;
  ~Deferred() {
    for (size_t i = 0; i < chunks_.size(); ++i) gavroc::gavroc_unlink(chunks_[i]);
  }

  void add(Step step, const Member& m, Owner owner) {
    if (size_ == capacity()) grow();
    at(size_++) = {step, &m, owner};
  }
  // The bytes that the next add() allocates, less one block's header; 0 if it needs none.
  size_t growth() const {
    if (size_ < capacity()) return 0;
    const size_t list = chunks_.growth(1);
    return sizeof(Pointee) * chunk + (list ? list + sizeof(gavroc::Header) : 0);
  }

  void run(Coder& coder, size_t first = 0) {
    const size_t end = size_;
    for (size_t i = first; i < end; ++i) {
      const Pointee next = at(i);
      try {
        next.step(coder, *next.member, next.owner);
        run(coder, end);
      } catch (Error) {
        trail::in_pointee(*next.member, next.owner);
        throw;
      }
    }
    size_ = first;
  }

 private:
  struct Pointee {
    Step step;
    const Member* member;
    Owner owner;
  };
  static constexpr size_t in_line = 32, chunk = 256;

  size_t capacity() const { return in_line + chunk * chunks_.size(); }
  Pointee& at(size_t i) {
    if (i < in_line) return first_[i];
    i -= in_line;
    return static_cast<Pointee*>(chunks_[i / chunk])[i % chunk];
  }
  void grow() {
    gavroc::Hold block = gavroc::gavroc_named_const(gavroc::blob_kind, sizeof(Pointee) * chunk);
    *chunks_.extend(1) = block.get();
    static_cast<void>(block.release());
  }

  Pointee first_[in_line];
  size_t size_ = 0;
  gavroc::Vector<void*, 16> chunks_;
};

}  // namespace ndr
