// The words in which descriptions are written:
//
//   struct Shelf {
//     uint32_t count;
//     List<Book> books;
//   };
//   NDR_STRUCT(Shelf, Public, number(M(count)), list(M(books), M(count)).unique());
//
// Each word takes only the C++ types that it fits, and all of it runs in the compiler.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <string_view>

#include "runtime/ndr/layout.h"
#include "runtime/ndr/type.h"
#include "runtime/ndr/value.h"
#include "runtime/status/status.h"

namespace ndr {

// A false condition stops the compiler, which then quotes the line and so the reason.
constexpr void insist(bool condition, const char* reason) {
  if (!condition) throw reason;
}

// ---- Element types

constexpr Type element(const char* name, Kind kind, uint32_t size, Wire wire = Wire::Natural) {
  Type type;
  type.name = name;
  type.size = size;
  type.kind = kind;
  type.wire = wire;
  return type;
}

constexpr Type text_element(const char* name, uint8_t unit, bool is_plain) {
  Type type = element(name, Kind::Text, sizeof(Text));
  type.unit = unit;
  type.is_plain = is_plain;
  return type;
}

template <std::string (*Name)(uint32_t)>
constexpr Type status_element(const char* name, bool is_hresult) {
  Type type = element(name, Kind::Status, 4);
  type.is_hresult = is_hresult;
  type.to_text = [](const void* code) { return Name(load<uint32_t>(code)); };
  return type;
}

inline constexpr Type uint8 = element("uint8", Kind::Unsigned, 1);
inline constexpr Type uint16 = element("uint16", Kind::Unsigned, 2);
inline constexpr Type uint32 = element("uint32", Kind::Unsigned, 4);
inline constexpr Type hyper = element("hyper", Kind::Unsigned, 8);
inline constexpr Type udlong = element("udlong", Kind::Unsigned, 8);
inline constexpr Type int16 = element("int16", Kind::Signed, 2);
inline constexpr Type NTTIME = element("NTTIME", Kind::Unsigned, 8, Wire::FileTime);
inline constexpr Type uint3264 = element("uint3264", Kind::Unsigned, 4, Wire::PointerSized);
template <Wire wire>
inline constexpr Type uint32_as = element("uint32", Kind::Unsigned, 4, wire);

inline constexpr Type werror = status_element<status::win_errstr>("WERROR", false);
inline constexpr Type hresult = status_element<status::hresult_errstr_const>("HRESULT", true);

inline constexpr Type utf16 = text_element("uint16", 2, false);
inline constexpr Type chars = text_element("uint8", 1, false);
inline constexpr Type plain_utf16 = text_element("string", 2, true);
inline constexpr Type plain_chars = text_element("string", 1, true);
inline constexpr Type string_array = element("string_array", Kind::Strings, sizeof(Strings));
inline constexpr Type DATA_BLOB = element("DATA_BLOB", Kind::Blob, sizeof(Blob));
inline constexpr Type empty = element("empty", Kind::Nothing, 0);

// A number whose values, or whose bits, have names.
constexpr Type named(Type type, std::span<const Constant> constants, bool is_bitmap = false) {
  type.constants = constants;
  type.is_bitmap = is_bitmap;
  return type;
}

#define NDR_NAMED_VALUES(name, wire, is_bitmap, ...)                           \
  inline constexpr ndr::Constant name##_values[] = {__VA_ARGS__};              \
  inline constexpr ndr::Type name =                                            \
      ndr::named(ndr::element(#name, ndr::Kind::Unsigned, 4, ndr::Wire::wire), \
                 name##_values,                                                \
                 is_bitmap)
#define NDR_ENUM(name, wire, ...) NDR_NAMED_VALUES(name, wire, false, __VA_ARGS__)
#define NDR_BITMAP(name, ...) NDR_NAMED_VALUES(name, Natural, true, __VA_ARGS__)

template <class T>
concept IsUnion = std::derived_from<T, Union>;
template <class T>
concept IsRecord = !IsUnion<T> && requires {
  Described<T>::type;
};
template <class T>
concept IsNumber = std::integral<T> || std::same_as<T, WERROR> || std::same_as<T, HRESULT>;

template <IsNumber T>
constexpr const Type& number_type() {
  if constexpr (std::same_as<T, WERROR>) return werror;
  if constexpr (std::same_as<T, HRESULT>) return hresult;
  if constexpr (std::same_as<T, int16_t>) return int16;
  return sizeof(T) == 1 ? uint8 : sizeof(T) == 2 ? uint16 : sizeof(T) == 4 ? uint32 : hyper;
}

// ---- Rows

// A member of the struct being described, made by M().
template <class T>
struct Slot {
  const char* name;
  size_t offset;
};
#define M(member) (::ndr::Slot<decltype(Self::member)>{#member, offsetof(Self, member)})

// A Member in the making. It names the rows that it depends on by their offsets.
struct Row : Member {
  static constexpr int none = -1;
  int count_at = none;
  int selector_at = none;
  int room_at = none;
  int after_at = none;

  template <class T>
  constexpr Row(Slot<T> slot, const Type& element, Kind element_kind, bool behind_pointer) {
    name = slot.name;
    offset = static_cast<uint16_t>(slot.offset);
    type = &element;
    kind = element_kind;
    is_block = behind_pointer;
  }
  constexpr Row() = default;

  template <class Field, class Owner, class Value>
  constexpr Row but(Field Owner::*field, Value changed) const {
    Row row = *this;
    row.*field = static_cast<Field>(changed);
    return row;
  }
  constexpr Row with(Quirk quirk) const { return but(&Row::quirks, quirks | quirk); }
  constexpr Row with(const Codec& irregular) const { return but(&Row::codec, &irregular); }
  constexpr Row known_as(const char* element_name) const {
    return but(&Row::type_name, element_name);
  }

  constexpr Row unique() const {
    insist(is_block, "only what is stored as a pointer can be null");
    return but(&Row::form, Form::Pointer);
  }
  constexpr Row ref() const {
    insist(is_block || kind != Kind::Record, "a reference to a record is stored as a pointer");
    return but(&Row::form, Form::Reference);
  }
  constexpr Row ref_to_unique() const { return unique().but(&Row::form, Form::ReferenceToPointer); }

  constexpr Row counted_by(Slot<uint32_t> slot) const { return but(&Row::count_at, slot.offset); }
  constexpr Row measured_by(Slot<uint32_t> slot) const { return counted_by(slot).with(Measured); }
  constexpr Row switched_by(Slot<uint32_t> slot) const {
    return but(&Row::selector_at, slot.offset);
  }
  // A registry value in a flat buffer is aligned as its type asks (MS-RPRN 2.2.2.11).
  constexpr Row aligned_for(Slot<uint32_t> registry_type) const {
    return switched_by(registry_type);
  }
  // Travels as flat records in a buffer of `offered` bytes (MS-RPRN 3.1.4.1.9).
  constexpr Row in_buffer(Slot<uint32_t> offered) const {
    return but(&Row::room_at, offered.offset);
  }
  template <class T>
  constexpr Row sent_after(Slot<T> slot) const {
    return but(&Row::after_at, slot.offset);
  }
  constexpr Row at_most(uint32_t bound) const { return but(&Row::value, bound).with(Bounded); }
  // A value that is not bytes is refused before the old blob goes.
  constexpr Row kept() const {
    insist(kind == Kind::Blob && is_block, "only a blob is kept");
    return with(Kept);
  }
  constexpr Row always(uint32_t number) const { return but(&Row::value, number).with(Preset); }
};

template <IsNumber T>
constexpr Row number(Slot<T> slot, const Type& type = number_type<T>()) {
  insist(type.size == sizeof(T) && type.kind == number_type<T>().kind,
         "the member has another width");
  return {slot, type, type.kind, false};
}

template <std::unsigned_integral T, size_t N>
constexpr Row numbers(Slot<T[N]> slot) {
  return Row(slot, number_type<T>(), Kind::Unsigned, false)
      .but(&Row::shape, Shape::Fixed)
      .but(&Row::length, N);
}

// A text that must be there, one that may be null, and one in a field of `length` characters.
constexpr Row text(Slot<Text> slot, const Type& type = utf16) {
  insist(type.kind == Kind::Text, "the element type is no text");
  return {slot, type, Kind::Text, true};
}
constexpr Row optional_text(Slot<Text> slot, const Type& type = utf16) {
  return text(slot, type).unique();
}
constexpr Row text_field(Slot<Text> slot, uint16_t length, const Type& type = utf16) {
  return text(slot, type).but(&Row::length, length);
}
// The text of a flat record.
constexpr Row plain_string(Slot<Text> slot) { return optional_text(slot, plain_utf16); }

constexpr Row strings(Slot<Strings> slot) { return {slot, string_array, Kind::Strings, true}; }
constexpr Row blob(Slot<Blob> slot) { return {slot, DATA_BLOB, Kind::Blob, true}; }

template <IsRecord T>
constexpr Row record(Slot<T> slot) {
  return {slot, Described<T>::type, Kind::Record, false};
}
template <IsRecord T>
constexpr Row record(Slot<T*> slot) {
  return Row(slot, Described<T>::type, Kind::Record, true).unique();
}

template <IsUnion T>
constexpr Row choice(Slot<T> slot, Slot<uint32_t> level) {
  return Row(slot, Described<T>::type, Kind::Union, false).switched_by(level);
}
template <IsUnion T>
constexpr Row choice(Slot<T*> slot, Slot<uint32_t> level) {
  return Row(slot, Described<T>::type, Kind::Union, true).switched_by(level).unique();
}

template <class T>
constexpr Row list(Slot<List<T>> slot, Slot<uint32_t> count) {
  using Item = std::remove_pointer_t<T>;
  Row row;
  if constexpr (std::unsigned_integral<T>) {
    row = {slot, number_type<T>(), Kind::Unsigned, true};
  } else {
    row = {slot, Described<Item>::type, IsUnion<Item> ? Kind::Union : Kind::Record, true};
  }
  row = row.but(&Row::shape, Shape::List).counted_by(count);
  return std::is_pointer_v<T> ? row.with(Shared) : row;
}

// ---- Arms

// An arm is a row over Union::value: arm(1, optional_text(Arm<Text>("name"))).
template <class T>
constexpr Slot<T> Arm(const char* name) {
  // A record in the union's own bytes would be shown by a wrapper that holds no block.
  static_assert(!IsRecord<T> && !IsUnion<T>,
                "a record arm is made by holding() or pointer_to(), not by Arm()");
  static_assert(sizeof(T) <= sizeof(Union::value), "the arm does not fit into a union");
  return {name, 0};
}
template <IsRecord T>
constexpr Row pointer_to(const char* name) {
  return record(Arm<T*>(name));
}
template <IsRecord T>
constexpr Row holding(const char* name) {
  static_assert(sizeof(T) <= sizeof(zeros));
  return pointer_to<T>(name).but(&Row::form, Form::Boxed);
}
inline constexpr Row nothing{Arm<uint8_t>("none"), empty, Kind::Nothing, false};

constexpr Row arm(uint32_t level, Row row) { return row.but(&Row::value, level); }
// Comes last. A union without it refuses the other levels.
constexpr Row otherwise(Row row) { return row.with(Otherwise); }

// ---- Tables

// Specialised for each struct that has rows; `rows` is their array.
template <class T>
struct Rows;

// The rows of an inner struct, as if its members were the outer one's own.
template <class T>
constexpr auto members_of(Slot<T> slot) {
  auto rows = Rows<T>::rows;
  for (Row& row : rows) {
    row.offset += slot.offset;
    for (int* at : {&row.count_at, &row.selector_at, &row.room_at, &row.after_at}) {
      if (*at != Row::none) *at += slot.offset;
    }
  }
  return rows;
}

// Each piece is a Row or an array of them from members_of(), and an array of N rows takes N times
// the size of one, so the sizes of the pieces add up to the number of rows.
template <class... Pieces>
constexpr auto join(const Pieces&... pieces) {
  std::array<Row, (sizeof(Pieces) + ...) / sizeof(Row)> rows;
  auto next = rows.begin();
  auto add = [&next](const auto& piece) {
    if constexpr (requires { piece.size(); }) {
      next = std::copy(piece.begin(), piece.end(), next);
    } else {
      *next++ = piece;
    }
  };
  (add(pieces), ...);
  return rows;
}

constexpr Half half_of(std::string_view name) {
  return name.starts_with("in_") ? Half::In : Half::Out;
}

// Turns rows into members: offsets of other rows become distances.
template <size_t N>
constexpr std::array<Member, N> link(const std::array<Row, N>& rows, bool is_call) {
  std::array<Member, N> members;
  std::array<int, N> order;
  for (size_t i = 0; i < N; ++i) {
    members[i] = rows[i];
    members[i].half = is_call ? half_of(rows[i].name) : Half::None;
    order[i] = i;
  }
  for (int i = 0; i < int{N}; ++i) {
    auto distance = [&](int at) -> int8_t {
      if (at == Row::none) return 0;
      auto found =
          std::find_if(rows.begin(), rows.end(), [at](auto& row) { return row.offset == at; });
      insist(found != rows.end(), "a row names a member that has no row");
      return found - rows.begin() - i;
    };
    Member& m = members[i];
    m.count = distance(rows[i].count_at);
    m.selector = distance(rows[i].selector_at);
    m.room = distance(rows[i].room_at);
    insist(m.kind != Kind::Union || m.selector, "a union needs a switch");
    if (m.has(Measured)) members[i + m.count].measures = -m.count;
    // The count of a request's array or text is no argument: a call takes it from what it counts.
    if (m.count && m.half == Half::In) members[i + m.count].quirks |= Implied;
    // sent_after(): this row travels right behind the one `places` rows on, and those between move
    // up one place. `order` holds, for each place on the wire, the row that travels there.
    if (const int places = distance(rows[i].after_at)) {
      std::rotate(order.begin() + i, order.begin() + i + 1, order.begin() + i + places + 1);
    }
  }
  // So the walkers find the row for place i at members[i].other(members[i].sent).
  for (int i = 0; i < int{N}; ++i) members[i].sent = order[i] - i;
  return members;
}

// What there is to say about a record or union as a whole.
struct Traits {
  Layout layout = Layout::Ndr;
  bool is_public = false;
  bool is_tagged = true;
  uint8_t granule = 1;
  int opnum = -1;
  const Opaque* opaque = nullptr;
  bool has_flat_part = false;  // its codec reads and writes its members as a flat record
  std::string (*to_text)(const void*) = nullptr;
};
inline constexpr Traits Private{};
inline constexpr Traits Public{.is_public = true};
inline constexpr Traits Flat{.layout = Layout::Flat, .is_public = true};
inline constexpr Traits Tagged{};
inline constexpr Traits Untagged{.is_tagged = false};
constexpr Traits opaque(const Opaque& codec, bool has_flat_part = false) {
  return {.is_public = true, .opaque = &codec, .has_flat_part = has_flat_part};
}

template <class T, bool IsCall>
inline constexpr auto members = link(Rows<T>::rows, IsCall);
template <class T>
inline void* binding = nullptr;

// The member that the decoder reads after `m` in the same message: its rows travel in the order
// that `sent` gives, and a call's halves apart.
constexpr const Member* read_after(std::span<const Member> members, const Member& m) {
  bool found = false;
  for (const Member& place : members) {
    const Member& next = place.other(place.sent);
    if (found && next.half == m.half) return &next;
    found = found || &next == &m;
  }
  return nullptr;
}

// The decoder keeps one count that is still to come (Decoder::Promise). So it can check an array
// whose count follows it only if nothing that it reads in between makes such an array of its own:
// the array's elements are plain, its pointee is read before the next member, and the count is that
// member. The flat reader takes a count with its offset, and has no such slot.
constexpr void insist_count_follows(std::span<const Member> members, bool is_call) {
  for (const Member& m : members) {
    if (m.count <= 0 || m.other(m.count).half != m.half) continue;
    insist(m.kind != Kind::Record && m.kind != Kind::Union,
           "an array before its count holds numbers or characters: the decoder checks one such "
           "count at a time");
    insist(is_call || !m.has_referent(),
           "an array before its count is not behind a pointer in a record: its pointee is read "
           "after the count");
    insist(read_after(members, m) == &m.other(m.count),
           "a count that follows its array comes right after it: the decoder checks one such count "
           "at a time");
  }
}

template <class T, bool IsCall = false>
constexpr Type describe(const char* name, Traits traits) {
  Type type = element(name, IsUnion<T> ? Kind::Union : Kind::Record, sizeof(T));
  type.members = members<T, IsCall>;
  for (const Member& m : type.members) {
    if (IsUnion<T> || m.is_block || m.kind == Kind::Record || m.kind == Kind::Union)
      type.release = release_element;
    // The decoder of flat records reads a count together with its offset.
    insist(traits.layout != Layout::Flat || m.count == 0 || m.count == 1,
           "a flat count must come next");
  }
  if (traits.layout != Layout::Flat) insist_count_follows(type.members, IsCall);
  if (traits.layout == Layout::Flat || traits.has_flat_part) {
    insist(fixed_part(type) <= 0xFFFF, "a flat record's fixed part takes less than 64 KiB");
    type.fixed_size = fixed_part(type);
  }
  type.layout = traits.layout;
  type.is_public = traits.is_public;
  type.is_tagged = traits.is_tagged;
  type.granule = traits.granule;
  type.opnum = traits.opnum;
  type.opaque = traits.opaque;
  type.to_text = traits.to_text;
  type.binding = &binding<T>;
  return type;
}

// Rows that several descriptions share through members_of().
#define NDR_ROWS(T, ...)                            \
  template <>                                       \
  struct ndr::Rows<T> {                             \
    using Self = T;                                 \
    static constexpr auto rows = join(__VA_ARGS__); \
  }

#define NDR_DESCRIBED(T, ...)                 \
  template <>                                 \
  struct ndr::Described<T> {                  \
    static constexpr Type type = __VA_ARGS__; \
  }

#define NDR_STRUCT(T, traits, ...) \
  NDR_ROWS(T, __VA_ARGS__);        \
  NDR_DESCRIBED(T, describe<T>(#T, traits))

#define NDR_UNION(T, traits, ...) \
  struct T : ndr::Union {};       \
  NDR_STRUCT(T, traits, __VA_ARGS__)

// An operation. Its struct names the parameters in_<name> and out_<name>, and ends with `result`.
#define NDR_CALL(T, number_of_operation, ...)  \
  NDR_ROWS(T, __VA_ARGS__, number(M(result))); \
  NDR_DESCRIBED(T, describe<T, true>(#T, {.opnum = number_of_operation}))

// Records are told apart by the address of their description, so one that other shared objects
// use is declared in a header and defined once.
#define NDR_DECLARE(T)       \
  template <>                \
  struct ndr::Described<T> { \
    static const Type type;  \
  }
#define NDR_DEFINE(T, traits, ...) \
  NDR_ROWS(T, __VA_ARGS__);        \
  constinit const ndr::Type ndr::Described<T>::type = describe<T>(#T, traits)

}  // namespace ndr
