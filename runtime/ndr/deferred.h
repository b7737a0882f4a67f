#pragma once

#include "runtime/gavroc/vector.h"
#include "runtime/ndr/trail.h"

namespace ndr {

// The pointees whose pointers have travelled. They follow in the order of those pointers, each with
// its own pointees right behind it (C706 14.3.12.3).
template <class Coder, class Owner>
class Deferred {
 public:
  using Step = void (*)(Coder&, const Member&, Owner);

  void add(Step step, const Member& m, Owner owner) { *waiting_.extend(1) = {step, &m, owner}; }

  void run(Coder& coder, size_t first = 0) {
    const size_t end = waiting_.size();
    for (size_t i = first; i < end; ++i) {
      const Pointee next = waiting_[i];
      try {
        next.step(coder, *next.member, next.owner);
        run(coder, end);
      } catch (Error) {
        trail::in_pointee(*next.member, next.owner);
        throw;
      }
    }
    waiting_.truncate(first);
  }

 private:
  struct Pointee {
    Step step;
    const Member* member;
    Owner owner;
  };
  gavroc::Vector<Pointee, 32> waiting_;
};

}  // namespace ndr
