// Sizes and alignments on the wire, which the encoders and decoders must agree on.
#pragma once

#include "runtime/ndr/stream.h"

namespace ndr {

// The bytes that a number takes, and the multiple that it starts on.
constexpr size_t number_size(const Type& type, Syntax syntax = {}) {
  switch (type.wire) {
    case Wire::Low16:
    case Wire::Fit16: return 2;
    case Wire::Enum: return syntax.ndr64 ? 4 : 2;
    case Wire::PointerSized:
    case Wire::Conformance: return syntax.word();
    default: return type.size;
  }
}
constexpr size_t number_alignment(const Type& type, Syntax syntax = {}) {
  return type.wire == Wire::FileTime ? 4 : number_size(type, syntax);
}

// Where a member of a flat record (MS-RPRN 2.2.2) lies in the fixed part, given where the one
// before it ends.
struct Place {
  size_t at;
  size_t size;
  constexpr size_t end() const { return at + size; }
};

constexpr size_t fixed_size(const Type& type);

constexpr Place place_of(const Member& m, size_t position) {
  if (!m.is_block) {
    if (m.kind == Kind::Record) return {position, fixed_size(*m.type)};
    return {round_up(position, number_alignment(*m.type)), number_size(*m.type)};
  }
  if (m.is_nullable()) return {position, 4};
  if (m.kind == Kind::Text) return {position, 2u * m.length};
  return {position, m.has(Trailing) ? 0u : 8u};  // a blob's length, then its offset
}

// The fixed part that a record's members take in a flat buffer.
constexpr size_t fixed_part(const Type& type) {
  size_t position = 0;
  for (const Member& m : type.members) position = place_of(m, position).end();
  return position;
}

// The description of a flat record, or of one with a codec of its own, holds its fixed part,
// which every record that is read or written needs; zero says that it does not.
constexpr size_t fixed_size(const Type& type) {
  return type.fixed_size ? type.fixed_size : fixed_part(type);
}

// The largest alignment among the members of a record or the arms of a union.
size_t alignment(const Type& type, Syntax syntax);

// The variable-length array that a record ends with in line, if it has one.
inline const Member* inline_array(const Type& type) {
  const Member& last = type.members.back();
  const bool varies = last.shape == Shape::List || last.kind == Kind::Strings;
  return varies && last.form == Form::Embedded ? &last : nullptr;
}

// The members of a record or an operation in the order in which they travel, which `sent_after`
// can change.
class InTravelOrder {
 public:
  explicit InTravelOrder(const Type& type) : members_(type.members) {}

  struct Iterator {
    const Member* place;
    const Member& operator*() const { return place->other(place->sent); }
    Iterator& operator++() { return ++place, *this; }
    bool operator!=(const Iterator& other) const { return place != other.place; }
  };
  Iterator begin() const { return {members_.data()}; }
  Iterator end() const { return {members_.data() + members_.size()}; }

 private:
  std::span<const Member> members_;
};

// What an NDR record puts around its members, for the encoder and the decoder alike. The element
// count of an array in line comes first; the members follow on the record's alignment. NDR64 aligns
// again before that array, or at the end if there is none (MS-RPCE 2.2.5.3.4.1).
struct Frame {
  Frame(const Type& type, Syntax syntax)
      : array(inline_array(type)),
        is_conformant(array && !array->has(NoConformance)),
        boundary(alignment(type, syntax)),
        is_ndr64(syntax.ndr64) {}

  bool aligns_before(const Member& m) const { return is_ndr64 && &m == array; }
  bool aligns_at_end() const { return is_ndr64 && !array; }

  const Member* const array;  // the variable-length array in line, if there is one
  const bool is_conformant;   // its element count travels in front of the record
  const size_t boundary;
  const bool is_ndr64;
};

// Whether a list's element count travels right in front of it. That of an array in line went in
// front of its record.
inline bool is_counted_in_place(const Member& list) { return list.form != Form::Embedded; }

// What a union puts around its arm. NDR64 aligns the union first (MS-RPCE 2.2.5.3.4.4); its level
// travels unless it is untagged; an arm that holds something starts on the union's alignment
// (MS-RPCE 2.2.4.5).
struct UnionFrame {
  UnionFrame(const Type& type, Syntax syntax)
      : boundary(alignment(type, syntax)), aligns_first(syntax.ndr64), is_tagged(type.is_tagged) {}

  static bool travels(const Member& arm) { return arm.kind != Kind::Nothing; }

  const size_t boundary;
  const bool aligns_first;
  const bool is_tagged;
};

// A record that is nothing but an array behind its element count.
inline bool is_counted_array(const Type& type) {
  return type.members.front().type->wire == Wire::Conformance;
}

// The count that a Measured member really has; 0 for a null pointer.
uint32_t measure(const Member& m, const uint8_t* owner);

// The number to send for a member.
inline uint64_t outgoing_number(const Member& m, const uint8_t* owner) {
  if (m.measures) return measure(m.other(m.measures), owner);
  return m.has(Preset) ? m.value : load_number(owner + m.offset, m.type->size);
}

}  // namespace ndr
