#include "runtime/ndr/encoder.h"

#include "runtime/ndr/flat.h"
#include "runtime/ndr/layout.h"

namespace ndr {

void Encoder::whole_record(const Type& type, const uint8_t* owner) {
  record(type, owner);
  deferred_.run(*this);
}

void Encoder::message(const Type& call, Half half, const uint8_t* owner, Loan* loan) {
  in_message_ = true;
  loan_ = loan;
  for (const Member& m : InTravelOrder(call)) {
    if (m.half != half) continue;
    within(m, [&] {
      if (m.shape == Shape::List && !is_absent_after_failure(call, m, owner)) check_items(m, owner);
      member(m, owner);
    });
    deferred_.run(*this);
  }
}

void Encoder::referent() {
  word(next_referent_);
  next_referent_ += 4;
}

void Encoder::pointer(Step pointee, const Member& m, const uint8_t* owner) {
  referent();
  deferred_.add(pointee, m, owner);
}

void Encoder::record(const Type& type, const uint8_t* owner) {
  const Frame frame(type, syntax);
  if (frame.is_conformant) within(*frame.array, [&] { word(items_of(*frame.array, owner).count); });
  align(frame.boundary);
  for (const Member& m : InTravelOrder(type)) {
    within(m, [&] {
      if (m.shape == Shape::List) check_items(m, owner);  // a null list must not have a count
      if (frame.aligns_before(m)) align(frame.boundary);
      member(m, owner);
    });
  }
  if (frame.aligns_at_end()) align(frame.boundary);
}

void Encoder::member(const Member& m, const uint8_t* owner) {
  if (m.codec) return m.codec->push(*this, m, owner);
  if (m.room) return query_buffer(m, owner);
  if (!m.has_referent()) return value(m, owner);
  if (!pointee(owner + m.offset)) return null_pointer();
  pointer([](Encoder& self, auto& m, auto owner) { self.value(m, owner); }, m, owner);
}

void Encoder::value(const Member& m, const uint8_t* owner) {
  const uint8_t* slot = owner + m.offset;
  if (m.shape != Shape::Single) return list(m, owner);
  switch (m.kind) {
    case Kind::Nothing: return;
    case Kind::Text: return text(m, owner);
    case Kind::Strings: return padded_text(strings_at(slot), measure(m, owner));
    case Kind::Blob: return blob(m, gavroc::bytes_of(pointee(slot)));
    case Kind::Record: return item(m, owner, record_at(m, slot));
    case Kind::Union: return item(m, owner, slot);
    case Kind::Unsigned:
    case Kind::Signed:
    case Kind::Status: return number(*m.type, outgoing_number(m, owner));
  }
}

void Encoder::item(const Member& m, const uint8_t* owner, const uint8_t* slot) {
  const Type& type = *m.type;
  require(slot, Error::NullPointer);
  if (m.kind == Kind::Union) {
    const uint32_t level = sibling(m, m.selector, owner);
    const ActiveArm active = active_arm(type, level, union_at(slot));
    const UnionFrame frame(type, syntax);
    if (frame.aligns_first) align(frame.boundary);
    if (frame.is_tagged) number(*m.other(m.selector).type, level);
    arm(frame, active);
  } else if (m.kind != Kind::Record) {
    number(type, load_number(slot, type.size));
  } else if (type.opaque) {
    const size_t size = type.opaque->size(slot);
    word(size);
    type.opaque->write(slot, zeroed(size));
  } else {
    record(type, slot);
  }
}

void Encoder::arm(const Type& type, const ActiveArm& active) {
  arm(UnionFrame(type, syntax), active);
}

void Encoder::arm(const UnionFrame& frame, const ActiveArm& active) {
  if (!frame.travels(active.arm)) return;
  align(frame.boundary);
  member(active.arm, active.owner);
}

void Encoder::number(const Type& type, uint64_t value) {
  if (type.wire == Wire::FileTime) {
    put(4, value);
    put(4, value >> 32);
    return;
  }
  require(value <= 0xFFFF || (type.wire != Wire::Fit16 && type.wire != Wire::Enum), Error::Range);
  put(number_size(type, syntax), value);
}

void Encoder::byte_array(Bytes array) {
  word(array.size());
  bytes(array);
}

void Encoder::blob(const Member& m, Bytes held) {
  if (!loan_ || loan_->member != &m) return byte_array(held);
  word(loan_->bytes.size() + held.size());
  loan_->at = position();
  bytes(held);
}

void Encoder::padded_text(std::string_view text, size_t units) {
  require(write_utf16(text, zeroed(2 * units), syntax.big_endian) == text.size(), Error::NoRoom);
}

void Encoder::text(const Member& m, const uint8_t* owner) {
  const std::string_view text = text_at(owner + m.offset);
  if (m.length) {
    align(2);
    write_text_field(m, text, zeroed(2 * m.length).data(), syntax.big_endian);
  } else if (m.count) {
    const size_t units = outgoing_number(m.other(m.count), owner) / (m.has(InBytes) ? 2 : 1);
    word(units);
    padded_text(text, units);
  } else {
    require(pointee(owner + m.offset), Error::NullPointer);
    const size_t unit = m.type->unit, length = wire_length(text, unit) + 1;
    word(length);
    word(0);
    word(length);
    write_text(text, unit, zeroed(length * unit), syntax.big_endian);
  }
}

void Encoder::list(const Member& m, const uint8_t* owner) {
  const Items items = items_of(m, owner);
  if (is_counted_in_place(m)) word(items.count);
  if (m.kind == Kind::Unsigned && m.type->size == 1) return bytes({items.first, items.count});
  for (size_t i = 0; i < items.count; ++i) at_index(i, [&] { item(m, owner, items[i]); });
}

void Encoder::query_buffer(const Member& m, const uint8_t* owner) {
  const bool filled = pointee(owner + m.offset);
  if (m.has_referent()) {
    // The request's buffer, which precedes its size, comes back even if nothing was put in it.
    const bool echoed = !m.has(OnlyIfFilled) && pointee(owner + m.other(m.room - 1).offset);
    if (!filled && !echoed) return null_pointer();
    referent();
  }
  const size_t offered = sibling(m, m.room, owner);
  word(offered);
  const std::span<uint8_t> buffer = zeroed(offered);
  if (filled) write_query(m, owner, buffer);
}

}  // namespace ndr
