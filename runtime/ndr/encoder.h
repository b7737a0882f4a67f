#pragma once

#include "runtime/ndr/deferred.h"
#include "runtime/ndr/ndr.h"

namespace ndr {

struct UnionFrame;

// Writes described values as NDR (C706 chapter 14, MS-RPCE 2.2.4 and 2.2.5).
class Encoder : public Writer {
 public:
  using Step = Deferred<Encoder, const uint8_t*>::Step;
  using Writer::Writer;

  // A record, or one message of an operation, with all that it points to.
  void whole_record(const Type& type, const uint8_t* record);
  void message(const Type& call, Half half, const uint8_t* record, Loan* loan);

  // The rest is for the codecs of irregular members.
  bool in_message() const { return in_message_; }
  void record(const Type& type, const uint8_t* owner);
  void arm(const Type& type, const ActiveArm& active);
  void byte_array(Bytes bytes);
  // A text in exactly `units` UTF-16 units.
  void padded_text(std::string_view text, size_t units);
  void null_pointer() { word(0); }
  // Writes a pointer now, and has `pointee` write its target when its turn comes.
  void pointer(Step pointee, const Member& m, const uint8_t* owner);

 private:
  void arm(const UnionFrame& frame, const ActiveArm& active);
  void member(const Member& m, const uint8_t* owner);
  void value(const Member& m, const uint8_t* owner);
  void item(const Member& m, const uint8_t* owner, const uint8_t* slot);
  void number(const Type& type, uint64_t value);
  void text(const Member& m, const uint8_t* owner);
  void blob(const Member& m, Bytes held);
  void list(const Member& m, const uint8_t* owner);
  void query_buffer(const Member& m, const uint8_t* owner);
  void referent();

  Deferred<Encoder, const uint8_t*> deferred_;
  uint32_t next_referent_ = 0x20000;
  bool in_message_ = false;
  Loan* loan_ = nullptr;
};

}  // namespace ndr
