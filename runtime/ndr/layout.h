// Sizes and alignments on the wire, which the encoders and decoders must agree on.
#pragma once

#include "runtime/ndr/stream.h"

namespace ndr {

// The bytes that a number takes, and the multiple that it starts on.
inline size_t number_size(const Type& type, Syntax syntax = {}) {
  switch (type.wire) {
    case Wire::Low16:
    case Wire::Fit16: return 2;
    case Wire::Enum: return syntax.ndr64 ? 4 : 2;
    case Wire::PointerSized:
    case Wire::Conformance: return syntax.word();
    default: return type.size;
  }
}
inline size_t number_alignment(const Type& type, Syntax syntax = {}) {
  return type.wire == Wire::FileTime ? 4 : number_size(type, syntax);
}

// The largest alignment among the members of a record or the arms of a union.
size_t alignment(const Type& type, Syntax syntax);

// The variable-length array that a record ends with in line, if it has one.
inline const Member* inline_array(const Type& type) {
  const Member& last = type.members.back();
  const bool varies = last.shape == Shape::List || last.kind == Kind::Strings;
  return varies && last.form == Form::Embedded ? &last : nullptr;
}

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
