// What a description is made of. describe.h has the words in which one is written.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "runtime/gavroc/gavroc.h"

namespace ndr {

class Budget;
class Decoder;
class Encoder;
struct Member;

using Bytes = std::span<const uint8_t>;

// How records store what is not a number or a record. Every pointer is null or a hold on a block.
using Text = const char*;  // UTF-8
struct Blob {
  const uint8_t* bytes;
};
struct Strings {
  const char* texts;  // UTF-8, each with its NUL
};
template <class T>
struct List {
  T* items;
};
enum WERROR : int32_t {};
enum HRESULT : int32_t {};

// The storage of every union. A record arm lies in a block of its own (Form::Boxed), so whoever
// still looks at an arm that was replaced keeps the old one and never sees the new one's bytes.
struct Union {
  const Member* arm;  // null until set
  uint8_t value[8];
  bool lent;  // the arm was made only to be looked at, and counts as unset while it is all zero
};

// Every switch over a Kind names each one, so that a new kind fails to build until each walker
// knows it. Nothing depends on their order.
enum class Kind : uint8_t { Nothing, Unsigned, Signed, Status, Text, Strings, Blob, Record, Union };

// The kinds that every walker treats as a plain number, of the size and wire of its Type.
constexpr bool is_number(Kind kind) {
  switch (kind) {
    case Kind::Unsigned:
    case Kind::Signed:
    case Kind::Status: return true;
    case Kind::Nothing:
    case Kind::Text:
    case Kind::Strings:
    case Kind::Blob:
    case Kind::Record:
    case Kind::Union: return false;
  }
  return false;
}

enum class Form : uint8_t {
  Embedded,
  Pointer,             // may be null
  Reference,           // a parameter that is never null
  ReferenceToPointer,  // a reference parameter to something that may be null
  Boxed,               // a record arm: embedded to the outside, a block of its own in memory
};

enum class Shape : uint8_t { Single, Fixed, List };

// Which message of an operation a parameter belongs to. In and Out have the numbers by which a
// marshaller is told the direction, the request or the reply; nothing here relies on them.
enum class Half : uint8_t { None, In = 16, Out = 32 };

// How a number travels.
enum class Wire : uint8_t {
  Natural,
  Low16,         // the low 16 bits, whatever the others hold
  Fit16,         // 16 bits; a larger value is an error
  Enum,          // a true enumeration: as Fit16, but 32 bits in NDR64
  Low16In32,     // 32 bits, of which a receiver heeds the low 16
  PointerSized,  // 32 bits, 64 in NDR64 (MS-RPCE 2.2.4.1.2)
  Conformance,   // doubles as the element count in front of the array that follows
  FileTime,      // two 32-bit halves, the low one first
};

// The encoding of a record on its own, unless it is Opaque. Inside an NDR message it is always NDR.
enum class Layout : uint8_t { Ndr, Flat };

enum Quirk : uint16_t {
  NoPointer = 1 << 0,        // may be null in memory, but has no pointer on the wire
  NoConformance = 1 << 1,    // an array with no element count in front
  Measured = 1 << 2,         // the encoder derives this member's count, whatever the record says
  InBytes = 1 << 3,          // the count of this UTF-16 text is in bytes
  Implied = 1 << 4,          // a count that a call takes from its array, and so no argument
  Cut = 1 << 5,              // a text too long for its field is shortened
  Shared = 1 << 6,           // a list of pointers to records, which travel in line all the same
  PaddedWhenEmpty = 1 << 7,  // a peer may align an array that has no elements
  OnlyIfFilled = 1 << 8,     // a query's buffer that holds nothing is the same as none
  Trailing = 1 << 9,         // lies behind the fixed part; the record's own codec sees to it
  Otherwise = 1 << 10,       // the arm of every level that has none of its own
  WireOnly = 1 << 11,        // an arm that a peer may send but a program cannot use
  Preset = 1 << 12,          // a number that always travels as `value`
  Bounded = 1 << 13,         // a number that a receiver refuses above `value`
  Unfilled = 1 << 14,        // a strict union that reads None while empty at a level without an arm
  Kept = 1 << 15,            // a blob that a refused value leaves as it was, not NULL
};

struct Constant {
  const char* name;
  uint32_t value = 0;
  const char* text = nullptr;

  constexpr Constant(const char* name, uint32_t value) : name(name), value(value) {}
  template <size_t N>
  constexpr Constant(const char* name, const char (&text)[N]) : name(name), text(text) {}
};

// A record that NDR treats as plain bytes.
struct Opaque {
  size_t (*size)(const void* record);
  void (*write)(const void* record, std::span<uint8_t> zeroed);
  size_t (*read)(Budget&, Bytes, void* record);  // returns the bytes that it spans
};

// Takes the place of the NDR rules for one irregular member.
struct Codec {
  void (*push)(Encoder&, const Member&, const uint8_t* owner);
  void (*pull)(Decoder&, const Member&, uint8_t* owner);
};

// An element type. It doubles as the Kind of the blocks that hold such elements.
struct Type : gavroc::Kind {
  ndr::Kind kind = ndr::Kind::Nothing;

  // Numbers and texts.
  Wire wire = Wire::Natural;
  bool is_bitmap = false;
  bool is_hresult = false;
  bool is_plain = false;  // declared without a character set
  uint8_t unit = 2;       // bytes of a character on the wire
  std::span<const Constant> constants;

  // Records, unions and operations.
  std::span<const Member> members;
  Layout layout = Layout::Ndr;
  bool is_public = false;   // can be encoded on its own
  bool is_tagged = true;    // a union whose level travels once more in front of the arm
  uint8_t granule = 1;      // a flat record on its own takes a multiple of this
  uint16_t fixed_size = 0;  // of its fixed part in a flat buffer, where it is kept
  int opnum = -1;
  const Opaque* opaque = nullptr;

  std::string (*to_text)(const void* value) = nullptr;  // where one line says it all
  void** binding = nullptr;                             // for a language binding to fill

  constexpr bool is_call() const { return opnum >= 0; }
};

// A member of a record, a parameter of an operation, or an arm of a union.
struct Member {
  const char* name = nullptr;
  const Type* type = nullptr;
  const char* type_name = nullptr;  // where an interface calls the element type otherwise
  const Codec* codec = nullptr;
  uint32_t value = 0;  // the level of an arm; see also Preset and Bounded
  uint16_t offset = 0;
  uint16_t length = 0;  // items of a fixed list, characters of a fixed text field
  uint16_t quirks = 0;
  Kind kind = Kind::Nothing;
  Form form = Form::Embedded;
  Shape shape = Shape::Single;
  Half half = Half::None;
  bool is_block = false;  // stored as a pointer to a block

  // Other rows of the same table, as distances from this one; 0 for none.
  int8_t count = 0;     // counts this member's elements
  int8_t selector = 0;  // holds this union's level, or this blob's registry type
  int8_t room = 0;      // holds the size of the flat buffer that this member travels in
  int8_t measures = 0;  // is Measured by this member
  int8_t sent = 0;      // travels in this member's place

  constexpr const Member& other(int8_t distance) const { return this[distance]; }
  constexpr bool has(Quirk quirk) const { return quirks & quirk; }
  // The name under which the member shows its element type.
  constexpr const char* element_name() const { return type_name ? type_name : type->name; }
  constexpr bool is_nullable() const {
    return form == Form::Pointer || form == Form::ReferenceToPointer;
  }
  constexpr bool has_referent() const { return is_nullable() && !has(NoPointer); }
  constexpr bool is_argument() const { return half == Half::In && !has(Implied); }
  // The name of a parameter without its "in_" or "out_".
  constexpr const char* bare_name() const {
    if (half == Half::None || kind == Kind::Status) return name;
    return name + (half == Half::In ? 3 : 4);
  }
};

// Specialised for each described record; `type` is its description.
template <class T>
struct Described;

}  // namespace ndr
