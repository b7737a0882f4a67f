#include "runtime/ndr/text.h"

#include "runtime/ndr/budget.h"

namespace ndr {
namespace {

constexpr bool is_surrogate(uint32_t c) { return (c & ~0x7FFu) == 0xD800; }

// Takes one character off the front of a UTF-8 text.
uint32_t take_character(std::string_view& text) {
  const uint8_t lead = text.front();
  const size_t size = lead < 0x80 ? 1 : std::countl_one(lead);
  uint32_t c = lead;
  if (lead >= 0x80) {
    require(size >= 2 && size <= 4 && size <= text.size(), Error::Charset);
    c &= 0x7F >> size;
    for (size_t i = 1; i < size; ++i) {
      require((text[i] & 0xC0) == 0x80, Error::Charset);
      c = c << 6 | (text[i] & 0x3F);
    }
    constexpr uint32_t lowest[] = {0x80, 0x800, 0x10000};
    require(c >= lowest[size - 2] && c <= 0x10FFFF && !is_surrogate(c), Error::Charset);
  }
  text.remove_prefix(size);
  return c;
}

template <class Visit>
void for_each_character(Bytes units, bool big_endian, Visit visit) {
  for (size_t at = 0; at < units.size(); at += 2) {
    uint32_t c = peek(&units[at], 2, big_endian);
    if (is_surrogate(c)) {
      const uint32_t low = at + 2 < units.size() ? peek(&units[at + 2], 2, big_endian) : 0;
      const bool paired = c < 0xDC00 && is_surrogate(low) && low >= 0xDC00;
      c = paired ? 0x10000 + ((c & 0x3FF) << 10 | (low & 0x3FF)) : 0xFFFD;
      if (paired) at += 2;
    }
    visit(c);
  }
}

constexpr size_t utf8_size(uint32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

uint8_t* put_utf8(uint8_t* out, uint32_t c) {
  const size_t size = utf8_size(c);
  for (size_t i = size - 1; i > 0; --i, c >>= 6) out[i] = 0x80 | (c & 0x3F);
  out[0] = size == 1 ? c : c | 0xFF00 >> size;
  return out + size;
}

// Most texts are ASCII, and decoding a long list is mostly their conversion. So the next three
// functions take four UTF-16 units at a time, as one little-endian word.
constexpr uint64_t each_unit = 0x0001000100010001;

size_t bytes_before_nul(Bytes units) {
  size_t at = 0;
  for (; at + 8 <= units.size(); at += 8) {
    const uint64_t word = peek(&units[at], 8);
    const uint64_t nuls = (word - each_unit) & ~word & 0x8000 * each_unit;
    if (nuls) return at + std::countr_zero(nuls) / 16 * 2;
  }
  while (at + 2 <= units.size() && peek(&units[at], 2)) at += 2;
  return at;
}

// These two finish with a word that overlaps the one before it, and so need four units at least.
bool is_ascii(Bytes units) {
  uint64_t bits = peek(&units[units.size() - 8], 8);
  for (size_t at = 0; at + 8 < units.size(); at += 8) bits |= peek(&units[at], 8);
  return !(bits & 0xFF80 * each_unit);
}

void narrow(Bytes units, uint8_t* out) {
  auto narrow_word = [&](size_t at) {
    uint64_t word = peek(&units[at], 8);
    word = (word | word >> 8) & 0x0000FFFF0000FFFF;
    poke(out + at / 2, 4, word | word >> 16);
  };
  for (size_t at = 0; at + 8 < units.size(); at += 8) narrow_word(at);
  narrow_word(units.size() - 8);
}

}  // namespace

size_t utf16_length(std::string_view text) {
  size_t units = 0;
  while (!text.empty()) units += take_character(text) < 0x10000 ? 1 : 2;
  return units;
}

size_t write_utf16(std::string_view text, std::span<uint8_t> out, bool big_endian) {
  size_t at = 0;
  for (std::string_view rest = text; !rest.empty(); at += 2) {
    const size_t written = text.size() - rest.size();
    uint32_t c = take_character(rest);
    if (at + (c < 0x10000 ? 2 : 4) > out.size()) return written;
    if (c >= 0x10000) {
      poke(&out[at], 2, 0xD800 | (c - 0x10000) >> 10, big_endian);
      at += 2;
      c = 0xDC00 | (c & 0x3FF);
    }
    poke(&out[at], 2, c, big_endian);
  }
  return text.size();
}

size_t wire_length(std::string_view text, size_t unit) {
  return unit == 2 ? utf16_length(text) : text.size();
}

size_t write_text(std::string_view text, size_t unit, std::span<uint8_t> out, bool big_endian) {
  if (unit == 2) return write_utf16(text, out, big_endian);
  return text.copy(reinterpret_cast<char*>(out.data()), out.size());
}

void write_text_field(const Member& m, std::string_view text, uint8_t* zeroed, bool big_endian) {
  const size_t written = write_utf16(text, {zeroed, 2 * (m.length - 1u)}, big_endian);
  require(written == text.size() || m.has(Cut), Error::NoRoom);
}

Bytes before_nul(Bytes text, size_t unit) {
  return text.first(unit == 2 ? bytes_before_nul(text)
                              : std::find(text.begin(), text.end(), 0) - text.begin());
}

Bytes terminated(Bytes text, size_t unit) {
  const Bytes characters = before_nul(text, unit);
  require(characters.size() + unit <= text.size(), Error::Terminator);
  return characters;
}

Bytes before_empty_string(Bytes texts) {
  const size_t end = texts.size() & ~size_t{1};
  size_t at = 0;
  while (const size_t size = bytes_before_nul(texts.subspan(at))) at = std::min(at + size + 2, end);
  return texts.first(at);
}

// The budget's blocks. Its conversions live here with the others, and what little else it does
// is not worth a file of its own to the compiler.
Hold Budget::array(const gavroc::Kind& kind, size_t count) {
  charge(count * kind.size);
  return gavroc::_gavroc_array(kind, count);
}

Hold Budget::blob(Bytes bytes) {
  charge(bytes.size());
  return gavroc::data_blob_gavroc_named(bytes);
}

void Budget::set_arm(Union& value, const Member& arm) {
  ndr::set_arm(value, arm, arm.form == Form::Boxed ? array(*arm.type, 1) : Hold());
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

Hold Budget::from_utf16(const gavroc::Kind& kind, Bytes units, bool big_endian, bool add_nul) {
  const bool ascii = !big_endian && units.size() >= 8 && is_ascii(units);
  size_t size = ascii ? units.size() / 2 : 0;
  if (!ascii) for_each_character(units, big_endian, [&](uint32_t c) { size += utf8_size(c); });

  charge(size + add_nul);
  Hold block = gavroc::gavroc_named_const(kind, size + add_nul);
  uint8_t* out = block.get();
  if (add_nul) out[size] = 0;
  if (ascii) {
    narrow(units, out);
  } else {
    for_each_character(units, big_endian, [&](uint32_t c) { out = put_utf8(out, c); });
  }
  return block;
}

}  // namespace ndr
