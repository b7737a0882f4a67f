#include "runtime/ndr/value.h"

#include <algorithm>

namespace ndr {
namespace {

size_t storage_size(const Member& m) {
  if (m.is_block) return sizeof(void*);
  return m.type->size * (m.shape == Shape::Fixed ? m.length : 1);
}

void release(const Member& m, uint8_t* owner) noexcept {
  if (m.is_block) {
    gavroc::gavroc_unlink(pointee(owner + m.offset));
  } else if (m.type->release) {  // an embedded record or union that holds blocks
    release_element(*m.type, owner + m.offset);
  }
}

void copy_member(const Member& m, uint8_t* owner, const uint8_t* source_owner) {
  uint8_t* slot = owner + m.offset;
  const uint8_t* source = source_owner + m.offset;
  if (m.form == Form::Boxed) {
    replace(slot, clone_record(*m.type, pointee(source)));
  } else if (m.is_block) {
    replace(slot, gavroc::_gavroc_reference_loc(pointee(source)));
  } else if (m.kind == Kind::Record) {
    copy_record(*m.type, slot, source);
  } else if (m.kind != Kind::Union) {
    std::memcpy(slot, source, storage_size(m));
  } else if (const Union& from = union_at(source); !is_unset(from)) {
    copy_member(*from.arm, union_at(slot).value, from.value);
    union_at(slot).arm = from.arm;
  }
}

}  // namespace

constinit const gavroc::Kind string_array_kind{"string_array", 1};

void release_element(const gavroc::Kind& kind, void* element) noexcept {
  const auto& type = static_cast<const Type&>(kind);
  if (type.kind == Kind::Record) {
    for (const Member& m : type.members) release(m, static_cast<uint8_t*>(element));
  } else if (Union& value = union_at(element); value.arm) {
    release(*value.arm, value.value);
  }
}

void clear(const Member& m, uint8_t* owner) noexcept {
  release(m, owner);
  std::memset(owner + m.offset, 0, storage_size(m));
}

void copy_record(const Type& type, uint8_t* zeroed, const uint8_t* source) {
  for (const Member& m : type.members) copy_member(m, zeroed, source);
}

Hold clone_record(const Type& type, const uint8_t* source) {
  Hold copy = gavroc::_gavroc_zero(type);
  copy_record(type, copy.get(), source);
  return copy;
}

void reset_reference(const Member& m, uint8_t* owner) {
  clear(m, owner);
  if (!m.is_block) return;
  replace(owner + m.offset,
          m.kind == Kind::Text ? gavroc::gavroc_strdup("") : gavroc::_gavroc_zero(*m.type));
}

Hold new_record(const Type& type) {
  Hold record = gavroc::_gavroc_zero(type);
  if (!type.is_call()) return record;
  for (const Member& m : type.members) {
    if (m.form == Form::Reference && m.kind != Kind::Text) reset_reference(m, record.get());
  }
  return record;
}

Items items_of(const Member& m, const uint8_t* owner) {
  const uint8_t* slot = owner + m.offset;
  if (m.shape == Shape::Fixed) return {slot, m.length, m.type->size, false};
  const size_t held = gavroc::count_of(pointee(slot));
  const size_t count = m.shape == Shape::List ? sibling(m, m.count, owner) : held;
  require(count <= held, Error::ArraySize);
  return {pointee(slot), count, item_kind(m).size, m.has(Shared)};
}

const Member* find_arm(const Type& type, uint32_t level) {
  for (const Member& arm : type.members) {
    if (arm.value == level || arm.has(Otherwise)) return &arm;
  }
  return nullptr;
}

bool is_unset(const Union& value) {
  return !value.arm ||
         (value.lent && !std::memcmp(pointee(value.value), zeros, value.arm->type->size));
}

bool holds_arm(const Union& value, const Member& arm) {
  const Member* held = value.arm;
  if (!held || held->kind != arm.kind || held->has(WireOnly) != arm.has(WireOnly)) return false;
  return arm.kind == Kind::Record ? held->type == arm.type
                                  : storage_size(*held) == storage_size(arm);
}

void set_arm(Union& value, const Member& arm, Hold box) {
  if (value.arm) release(*value.arm, value.value);
  value = {&arm, {}, false};
  store(value.value, box.release());
}

ActiveArm active_arm(const Type& type, uint32_t level, const Union& value) {
  const Member* arm = find_arm(type, level);
  require(arm, Error::BadSwitch);
  if (holds_arm(value, *arm)) return {*arm, value.value};
  require(is_unset(value) && !arm->has(WireOnly), Error::BadSwitch);
  return {*arm, zeros};
}

}  // namespace ndr
