// Reading, copying and releasing described values in memory. `owner` is always the start of the
// record that a member belongs to, and `slot` the place of one value.
#pragma once

#include <cstring>

#include "runtime/gavroc/gavroc.h"
#include "runtime/ndr/error.h"
#include "runtime/ndr/type.h"

namespace ndr {

using gavroc::Hold;

// The blocks behind Strings.
extern const gavroc::Kind string_array_kind;

// The zero value of every arm.
alignas(8) inline constexpr uint8_t zeros[1024] = {};

template <class T>
T load(const void* slot) {
  T value;
  std::memcpy(&value, slot, sizeof value);
  return value;
}
template <class T>
void store(void* slot, T value) {
  std::memcpy(slot, &value, sizeof value);
}

inline uint64_t load_number(const void* slot, size_t size) {
  if (size == 4) return load<uint32_t>(slot);
  if (size == 2) return load<uint16_t>(slot);
  return size == 8 ? load<uint64_t>(slot) : load<uint8_t>(slot);
}
inline void store_number(void* slot, size_t size, uint64_t value) {
  if (size == 4) return store<uint32_t>(slot, value);
  if (size == 2) return store<uint16_t>(slot, value);
  return size == 8 ? store<uint64_t>(slot, value) : store<uint8_t>(slot, value);
}

// The number as a program reads it.
inline uint64_t visible_number(const Type& type, const void* slot) {
  const uint64_t value = load_number(slot, type.size);
  return type.wire == Wire::Low16 || type.wire == Wire::Enum ? value & 0xFFFF : value;
}

inline uint8_t* pointee(const void* slot) { return load<uint8_t*>(slot); }
inline std::string_view text_at(const void* slot) { return gavroc::text_of(load<Text>(slot)); }
inline std::string_view strings_at(const void* slot) {
  const char* texts = load<const char*>(slot);
  return {texts, gavroc::count_of(texts)};
}
inline Union& union_at(void* slot) { return *static_cast<Union*>(slot); }
inline const Union& union_at(const void* slot) { return *static_cast<const Union*>(slot); }

// Points `slot` at `block` and lets go of what it pointed at. Returns the new pointee.
inline uint8_t* replace(void* slot, Hold block) {
  const Hold old(pointee(slot));
  store(slot, block.release());
  return pointee(slot);
}

// The value of the 32-bit member `distance` rows away.
inline uint32_t sibling(const Member& m, int8_t distance, const uint8_t* owner) {
  return load<uint32_t>(owner + m.other(distance).offset);
}

inline bool has_failed(const Type& call, const uint8_t* record) {
  return load<uint32_t>(record + call.members.back().offset) != 0;
}

// ---- Records

void release_element(const gavroc::Kind& type, void* element) noexcept;

// Releases a member, and leaves it zero.
void clear(const Member& m, uint8_t* owner) noexcept;

// Copies a record shallowly into zeroed storage: the copy takes a hold on each pointee.
void copy_record(const Type& type, uint8_t* zeroed, const uint8_t* source);
Hold clone_record(const Type& type, const uint8_t* source);

// Gives a reference member its zero value: 0, "", a zeroed record or a list of one zero.
void reset_reference(const Member& m, uint8_t* owner);

// A zeroed record. That of an operation also has a target for each reference but the texts.
Hold new_record(const Type& type);

// The record in a member of any form; null only where the member may be.
inline const uint8_t* record_at(const Member& m, const uint8_t* slot) {
  if (!m.is_block) return slot;
  return m.form == Form::Boxed && !pointee(slot) ? zeros : pointee(slot);
}

// ---- Lists

inline const gavroc::Kind& item_kind(const Member& m) {
  return m.has(Shared) ? gavroc::pointer_kind : *m.type;
}

struct Items {
  const uint8_t* first;
  size_t count;
  size_t stride;
  bool shared;

  // Null for an empty entry of a Shared list.
  const uint8_t* operator[](size_t i) const {
    return shared ? pointee(first + i * stride) : first + i * stride;
  }
};

// The items to marshal; a single union behind a pointer is one item. Throws where the count
// promises more than the array holds.
Items items_of(const Member& m, const uint8_t* owner);
// The same check where the items are not needed yet, so that it fails before the list is written.
inline void check_items(const Member& m, const uint8_t* owner) { items_of(m, owner); }

// A failed call may leave a count behind for an array that it does not send.
inline bool is_absent_after_failure(const Type& call, const Member& m, const uint8_t* record) {
  return m.half == Half::Out && m.is_nullable() && !pointee(record + m.offset) &&
         has_failed(call, record);
}

// ---- Unions

// Null where a strict union has no arm for the level.
const Member* find_arm(const Type& type, uint32_t level);
bool is_unset(const Union& value);
// Whether the union was set for `arm`, or for one that stores the same thing.
bool holds_arm(const Union& value, const Member& arm);
// Makes the union hold the zero value of `arm`.
void set_arm(Union& value, const Member& arm, Hold box);

struct ActiveArm {
  const Member& arm;
  const uint8_t* owner;
};
// The arm to marshal. Throws unless the level selects what the union holds.
ActiveArm active_arm(const Type& type, uint32_t level, const Union& value);

}  // namespace ndr
