#pragma once

#include <optional>

#include "runtime/ndr/budget.h"
#include "runtime/ndr/deferred.h"

namespace ndr {

struct UnionFrame;

// The mirror of Encoder. It decodes in place, and wherever it stops the record is safe to use.
// A pointee is always a new block, since the old one may be shared with another record.
class Decoder : public Reader {
 public:
  using Step = Deferred<Decoder, uint8_t*>::Step;

  Decoder(Bytes in, Syntax syntax) : Reader(in, syntax), budget(in.size()) {}

  void whole_record(const Type& type, uint8_t* record);
  void message(const Type& call, Half half, uint8_t* record);

  // The rest is for the codecs of irregular members.
  bool in_message() const { return in_message_; }
  void record(const Type& type, uint8_t* owner);
  // Makes the union hold the zero value of the arm that its switch selects.
  const Member& select_arm(const Member& m, const uint8_t* owner, Union& value);
  void arm(const Member& m, const uint8_t* owner, Union& value);
  Bytes byte_array() { return bytes(conformance()); }
  Hold strings(size_t units);
  // Reads a pointer now; unless it is null, `pointee` reads its target when its turn comes.
  bool pointer(Step pointee, const Member& m, uint8_t* owner);

  Budget budget;

 private:
  // The size of an array whose count member is still to come.
  struct Promise {
    const Member* count = nullptr;
    uint32_t size = 0;
  };
  // A flat buffer can be read only once the status and the count behind it are known.
  struct Query {
    const Member* info;
    Bytes buffer;
  };

  void arm(const UnionFrame& frame, const Member& m, const uint8_t* owner, Union& value);
  void member(const Member& m, uint8_t* owner);
  void value(const Member& m, uint8_t* owner);
  void item(const Member& m, uint8_t* owner, uint8_t* slot);
  uint64_t number(const Type& type);
  void number(const Member& m, uint8_t* owner);
  void text(const Member& m, uint8_t* owner);
  void list(const Member& m, uint8_t* owner);
  void linked_record(const Member& m, uint8_t* owner);
  void query_buffer(const Member& m, uint8_t* owner);
  void check_count(const Member& m, const uint8_t* owner, uint32_t size);

  Deferred<Decoder, uint8_t*> deferred_;
  Promise promise_;
  std::optional<Query> query_;
  bool in_message_ = false;
};

}  // namespace ndr
