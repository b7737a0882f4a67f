// What one decoding may allocate.
#pragma once

#include "runtime/ndr/stream.h"

namespace ndr {

// All that one decoding allocates is charged here, so that offsets which name the same bytes many
// times cannot multiply a small message into a large one.
class Budget {
 public:
  // The densest honest message, a list of unions without arms, grows 24-fold.
  explicit Budget(size_t message_size) : left_(32 * message_size + (256 << 10)) {}

  Hold array(const gavroc::Kind& kind, size_t count);
  Hold blob(Bytes bytes);
  // Half a surrogate pair becomes U+FFFD.
  Hold text(Bytes characters, size_t unit = 2, bool big_endian = false);
  Hold strings(Bytes texts, bool big_endian = false);
  void set_arm(Union& value, const Member& arm);

 private:
  void charge(size_t size);
  Hold from_utf16(const gavroc::Kind& kind, Bytes units, bool big_endian, bool add_nul);

  size_t left_;
};

}  // namespace ndr
