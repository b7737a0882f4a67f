#include "runtime/ndr/decoder.h"

#include "runtime/ndr/flat.h"
#include "runtime/ndr/layout.h"
#include "runtime/ndr/text.h"

namespace ndr {
namespace {

size_t least_size(const Type& type, Syntax syntax);

// The fewest bytes that one element of a member takes on the wire.
size_t least_item_size(const Member& m, Syntax syntax) {
  switch (m.kind) {
    case Kind::Unsigned:
    case Kind::Signed:
    case Kind::Status: return number_size(*m.type, syntax);
    case Kind::Record: return least_size(*m.type, syntax);
    case Kind::Union: return m.type->is_tagged ? number_size(*m.other(m.selector).type, syntax) : 0;
    case Kind::Nothing:
    case Kind::Text:
    case Kind::Strings:
    case Kind::Blob: break;
  }
  return 0;
}

// Pointees, and arrays whose count may be 0, count for nothing.
size_t least_size(const Type& type, Syntax syntax) {
  if (type.opaque) return 0;
  size_t size = 0;
  for (const Member& m : type.members) {
    if (m.codec) continue;
    if (m.room || m.has_referent()) {
      size += syntax.word();
    } else if (!m.is_block) {
      size += least_item_size(m, syntax) * (m.shape == Shape::Fixed ? m.length : 1);
    }
  }
  return size;
}

}  // namespace

void Decoder::whole_record(const Type& type, uint8_t* owner) {
  record(type, owner);
  deferred_.run(*this);
}

void Decoder::message(const Type& call, Half half, uint8_t* owner) {
  in_message_ = true;
  for (const Member& m : InTravelOrder(call)) {
    if (m.half != half) continue;
    within(m, [&] { member(m, owner); });
    deferred_.run(*this);
  }
  // A failed call hands back a buffer with nothing in it.
  if (query_ && !has_failed(call, owner)) {
    const Query query = *query_;
    within(*query.info, query.buffer.data(), [&] {
      read_query(budget, *query.info, owner, query.buffer);
    });
  }
}

bool Decoder::pointer(Step pointee, const Member& m, uint8_t* owner) {
  if (word() == 0) return false;
  if (const size_t growth = deferred_.growth()) budget.charge(growth);
  deferred_.add(pointee, m, owner);
  return true;
}

void Decoder::record(const Type& type, uint8_t* owner) {
  const Frame frame(type, syntax);
  const uint32_t size =
      frame.is_conformant ? within(*frame.array, [&] { return conformance(); }) : 0;
  align(frame.boundary);
  for (const Member& m : InTravelOrder(type)) {
    within(m, [&] {
      if (&m == frame.array && frame.is_conformant) check_count(m, owner, size);
      if (frame.aligns_before(m)) align(frame.boundary);
      member(m, owner);
    });
  }
  if (frame.aligns_at_end()) align(frame.boundary);
}

void Decoder::member(const Member& m, uint8_t* owner) {
  if (m.codec) return m.codec->pull(*this, m, owner);
  if (m.room) return query_buffer(m, owner);
  if (!m.has_referent()) return value(m, owner);
  clear(m, owner);
  const bool present =
      pointer([](Decoder& self, auto& m, auto owner) { self.value(m, owner); }, m, owner);
  // A server that has nothing to say may leave out an array whatever its count.
  if (!present && m.shape == Shape::List && m.half != Half::Out) check_count(m, owner, 0);
}

void Decoder::value(const Member& m, uint8_t* owner) {
  uint8_t* slot = owner + m.offset;
  if (m.shape != Shape::Single) return list(m, owner);
  switch (m.kind) {
    case Kind::Nothing: return;
    case Kind::Text: return text(m, owner);
    case Kind::Strings: replace(slot, strings(sibling(m, m.count, owner))); return;
    case Kind::Blob: replace(slot, budget.blob(byte_array())); return;
    case Kind::Record: return m.is_block ? linked_record(m, owner) : record(*m.type, slot);
    case Kind::Union: return item(m, owner, slot);
    case Kind::Unsigned:
    case Kind::Signed:
    case Kind::Status: return number(m, owner);
  }
}

void Decoder::item(const Member& m, uint8_t* owner, uint8_t* slot) {
  const Type& type = *m.type;
  if (m.kind == Kind::Union) {
    const UnionFrame frame(type, syntax);
    if (frame.aligns_first) align(frame.boundary);
    if (frame.is_tagged) {
      require(number(*m.other(m.selector).type) == sibling(m, m.selector, owner), Error::BadSwitch);
    }
    arm(frame, m, owner, union_at(slot));
  } else if (m.kind == Kind::Record) {
    record(type, m.has(Shared) ? replace(slot, budget.array(type, 1)) : slot);
  } else {
    store_number(slot, type.size, number(type));
  }
}

void Decoder::linked_record(const Member& m, uint8_t* owner) {
  const Type& type = *m.type;
  uint8_t* slot = owner + m.offset;
  if (type.opaque) {
    const Bytes bytes = byte_array();
    check_count(m, owner, bytes.size());
    // A container may hold spare bytes behind the record (MS-RPRN 3.1.4.1.8.1), or none at all.
    if (bytes.empty()) return;
    try {
      type.opaque->read(budget, bytes, replace(slot, budget.array(type, 1)));
    } catch (Error) {
      trail::mark(bytes.data());
      throw;
    }
    return;
  }
  record(type, m.form == Form::Boxed ? pointee(slot) : replace(slot, budget.array(type, 1)));
  if (is_counted_array(type)) check_count(m, owner, load<uint32_t>(pointee(slot)));
}

const Member& Decoder::select_arm(const Member& m, const uint8_t* owner, Union& value) {
  const Member* arm = find_arm(*m.type, sibling(m, m.selector, owner));
  require(arm, Error::BadSwitch);
  budget.set_arm(value, *arm);
  return *arm;
}

void Decoder::arm(const Member& m, const uint8_t* owner, Union& value) {
  arm(UnionFrame(*m.type, syntax), m, owner, value);
}

void Decoder::arm(const UnionFrame& frame, const Member& m, const uint8_t* owner, Union& value) {
  const Member& arm = select_arm(m, owner, value);
  if (!frame.travels(arm)) return;
  align(frame.boundary);
  member(arm, value.value);
}

uint64_t Decoder::number(const Type& type) {
  switch (type.wire) {
    case Wire::Conformance: return conformance();
    case Wire::Low16In32: return get(4) & 0xFFFF;
    case Wire::FileTime: {
      const uint64_t low = get(4);
      return get(4) << 32 | low;
    }
    default: return get(number_size(type, syntax));
  }
}

void Decoder::number(const Member& m, uint8_t* owner) {
  const uint64_t value = number(*m.type);
  require(!m.has(Bounded) || value <= m.value, Error::Range);
  if (promise_.count == &m) require(value == promise_.size, Error::ArraySize);
  store_number(owner + m.offset, m.type->size, value);
}

void Decoder::check_count(const Member& m, const uint8_t* owner, uint32_t size) {
  if (m.count > 0 && m.other(m.count).half == m.half) {
    promise_ = {&m.other(m.count), size};
  } else {
    require(size == sibling(m, m.count, owner) / (m.has(InBytes) ? 2 : 1), Error::ArraySize);
  }
}

Hold Decoder::strings(size_t units) {
  return budget.strings(before_empty_string(bytes(2 * units)), syntax.big_endian);
}

void Decoder::text(const Member& m, uint8_t* owner) {
  const size_t unit = m.type->unit;
  Bytes characters;
  if (m.length) {
    align(unit);
    characters = before_nul(bytes(unit * m.length));
  } else if (m.count) {
    const uint32_t length = conformance();
    check_count(m, owner, length);
    if (length == 0 && !m.is_nullable()) return clear(m, owner);
    characters = before_nul(bytes(unit * length));
  } else {
    const uint64_t room = word();
    require(word() == 0, Error::BadOffset);
    const uint32_t length = conformance();
    require(length <= room, Error::ArraySize);
    characters = terminated(bytes(unit * length), unit);
  }
  replace(owner + m.offset, budget.text(characters, unit, syntax.big_endian));
}

void Decoder::list(const Member& m, uint8_t* owner) {
  uint8_t* items = owner + m.offset;
  size_t count = m.length;
  if (m.shape == Shape::List) {
    count = is_counted_in_place(m) ? conformance() : sibling(m, m.count, owner);
    // The array is sized by the bytes that are left for it, not by its count alone.
    require(count * std::max<size_t>(least_item_size(m, syntax), 1) <= remaining(),
            Error::Truncated);
    check_count(m, owner, count);
    items = replace(items, budget.array(item_kind(m), count));
  }
  if (m.kind == Kind::Unsigned && m.type->size == 1) {
    std::copy_n(bytes(count).begin(), count, items);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    at_index(i, [&] { item(m, owner, items + i * item_kind(m).size); });
  }
  // Only the status follows such an array, so anything more is padding.
  if (count == 0 && m.has(PaddedWhenEmpty) && remaining() >= 8) align(alignment(*m.type, syntax));
}

void Decoder::query_buffer(const Member& m, uint8_t* owner) {
  clear(m, owner);
  if (m.has_referent() && word() == 0) return;
  const Bytes buffer = byte_array();
  if (!buffer.empty() || !m.has(OnlyIfFilled)) query_ = {&m, buffer};
}

}  // namespace ndr
