// What one decoding may allocate.
#pragma once

#include "runtime/ndr/stream.h"

namespace ndr {

// Every block that a decoding takes is charged here, its header included, and so is the room that
// the decoder takes for itself, the queue of pointees. What several offsets of a flat buffer name
// is read and charged once for each. So no message, however built, makes a decoding request more
// than 8 times its size plus 256 KiB. The allowance is for what any message may need, such as the
// zeroed arm of a kilobyte behind a tag.
//
// Honest messages stay below the multiple. The densest measured are long lists of small records: a
// flat list at a level without an arm takes 6.0 times its size, flat ports named "abc" 5.7, NDR
// notifications of empty strings 4.3; printers of level 2 take 1.3. Lists whose only text is a
// letter or empty take 8.3 and 10 times theirs, and pass up to 130,000 and 15,000 records.
class Budget {
 public:
  static constexpr size_t multiple = 8, allowance = 256 << 10;

  explicit Budget(size_t message_size) : left_(multiple * message_size + allowance) {}

  Hold array(const gavroc::Kind& kind, size_t count);
  Hold blob(Bytes bytes);
  // Half a surrogate pair becomes U+FFFD.
  Hold text(Bytes characters, size_t unit = 2, bool big_endian = false);
  Hold strings(Bytes texts, bool big_endian = false);
  void set_arm(Union& value, const Member& arm);

  // For a block of `size` bytes that the caller allocates itself.
  void charge(size_t size) {
    size += sizeof(gavroc::Header);
    require(size <= left_, Error::Budget);
    left_ -= size;
  }

 private:
  Hold from_utf16(const gavroc::Kind& kind, Bytes units, bool big_endian, bool add_nul);

  size_t left_;
};

}  // namespace ndr
