#include "runtime/ndr/layout.h"

#include "runtime/ndr/flat.h"
#include "runtime/ndr/text.h"

namespace ndr {
namespace {

size_t alignment(const Member& m, Syntax syntax) {
  if (m.has_referent()) return syntax.word();
  switch (m.kind) {
    case Kind::Nothing: return 1;
    case Kind::Text: return m.length ? 2 : syntax.word();
    case Kind::Strings: return 2;
    case Kind::Blob: return syntax.word();
    case Kind::Record:
    case Kind::Union: return alignment(*m.type, syntax);
    case Kind::Unsigned:
    case Kind::Signed:
    case Kind::Status: break;
  }
  return number_alignment(*m.type, syntax);
}

size_t unchecked_measure(const Member& m, const uint8_t* slot) {
  if (m.is_nullable() && !pointee(slot)) return 0;
  if (m.kind == Kind::Text) return (utf16_length(text_at(slot)) + 1) * (m.has(InBytes) ? 2 : 1);
  if (m.kind == Kind::Strings) return utf16_length(strings_at(slot)) + 1;
  if (m.kind == Kind::Blob) return gavroc::count_of(pointee(slot));
  if (m.type->opaque) return m.type->opaque->size(pointee(slot));
  if (is_counted_array(*m.type)) return measure(m.type->members.back(), pointee(slot));
  return fixed_size(*m.type);
}

}  // namespace

size_t alignment(const Type& type, Syntax syntax) {
  size_t largest = 1;
  for (const Member& m : type.members) largest = std::max(largest, alignment(m, syntax));
  return largest;
}

uint32_t measure(const Member& m, const uint8_t* owner) {
  const size_t count = unchecked_measure(m, owner + m.offset);
  require(count <= UINT32_MAX, Error::Length);
  return count;
}

}  // namespace ndr
