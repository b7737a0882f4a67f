#include "runtime/ndr/budget.h"

#include "runtime/ndr/text.h"

namespace ndr {

void Budget::charge(size_t size) {
  size += sizeof(gavroc::Header);
  require(size <= left_, Error::Budget);
  left_ -= size;
}

Hold Budget::array(const gavroc::Kind& kind, size_t count) {
  charge(count * kind.size);
  return gavroc::_gavroc_array(kind, count);
}

Hold Budget::blob(Bytes bytes) {
  charge(bytes.size());
  return gavroc::data_blob_gavroc_named(bytes);
}

Hold Budget::text(Bytes characters, size_t unit, bool big_endian) {
  if (unit == 2) return from_utf16(gavroc::text_kind, characters, big_endian, true);
  charge(characters.size() + 1);
  return gavroc::gavroc_strdup(
      {reinterpret_cast<const char*>(characters.data()), characters.size()});
}

Hold Budget::strings(Bytes texts, bool big_endian) {
  const bool last_is_open = !texts.empty() && peek(&texts[texts.size() - 2], 2) != 0;
  return from_utf16(string_array_kind, texts, big_endian, last_is_open);
}

void Budget::set_arm(Union& value, const Member& arm) {
  ndr::set_arm(value, arm, arm.form == Form::Boxed ? array(*arm.type, 1) : Hold());
}

Hold Budget::scratch(size_t size) { return array(gavroc::blob_kind, size); }

Hold Budget::from_utf16(const gavroc::Kind& kind, Bytes units, bool big_endian, bool add_nul) {
  const Utf8Size size = utf8_size(units, big_endian);
  charge(size.size + add_nul);
  Hold block = gavroc::gavroc_named_const(kind, size.size + add_nul);
  if (add_nul) block.get()[size.size] = 0;
  write_utf8(units, size, block.get(), big_endian);
  return block;
}

}  // namespace ndr
