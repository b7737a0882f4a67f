// Where an Error arose: the type, the path to the member and, for a decoding, the offset in the
// message. The walkers gather it by catching and rethrowing the Error as it unwinds, so a walk that
// succeeds builds nothing and pays nothing.
#pragma once

#include <string>

#include "runtime/ndr/stream.h"

namespace ndr {
namespace trail {

enum class Doing : uint8_t { Encoding, Decoding, Printing };

// One whole walk, as its entry point knows it.
struct Walk {
  Doing doing;
  const Type& root;
  Half half;
  const void* record;
  Bytes message = {};              // for a decoding
  const Reader* reader = nullptr;  // where it stands is the offset, unless a walker knew better
};

// For the Error being handled; none of these throws.
void member(const Member& m, const uint8_t* at = nullptr) noexcept;
void index(size_t i) noexcept;
// The Error arose in the pointee of `m`, whose place in `owner` the walk that deferred it knows.
void in_pointee(const Member& m, const uint8_t* owner) noexcept;
void mark(const uint8_t* at) noexcept;
void close(const Walk& walk) noexcept;

}  // namespace trail

// Runs `work`, and places an Error that it throws in `m`, and at `at` in the message if given.
template <class Work>
auto within(const Member& m, const uint8_t* at, Work work) {
  try {
    return work();
  } catch (Error) {
    trail::member(m, at);
    throw;
  }
}
template <class Work>
auto within(const Member& m, Work work) {
  return within(m, nullptr, work);
}

// The same, for item `i` of a list, which starts at `at` in the message if given.
template <class Work>
auto at_index(size_t i, const uint8_t* at, Work work) {
  try {
    return work();
  } catch (Error) {
    if (at) trail::mark(at);
    trail::index(i);
    throw;
  }
}
template <class Work>
auto at_index(size_t i, Work work) {
  return at_index(i, nullptr, work);
}

// Runs a whole walk, and tells an Error that leaves it what was walked.
template <class Work>
auto walking(const trail::Walk& walk, Work work) {
  try {
    return work();
  } catch (Error) {
    trail::close(walk);
    throw;
  }
}

// A line for a person, such as "while decoding spoolss_EnumPrinters.out.info[3].printername at
// offset 120", about the Error being handled; empty if no walk saw it. Forgets what it knew.
std::string failure_note();

}  // namespace ndr
