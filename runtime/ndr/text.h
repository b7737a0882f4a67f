// Between the UTF-8 that records hold and the UTF-16 that travels.
#pragma once

#include <string_view>

#include "runtime/ndr/stream.h"

namespace ndr {

// Throws unless the text is valid UTF-8.
size_t utf16_length(std::string_view text);

// Writes as many whole characters as fit, and returns how much of the text that was.
size_t write_utf16(std::string_view text, std::span<uint8_t> out, bool big_endian = false);

// The same two for a text whose characters travel as `unit` bytes.
size_t wire_length(std::string_view text, size_t unit);
size_t write_text(std::string_view text,
                  size_t unit,
                  std::span<uint8_t> out,
                  bool big_endian = false);

// Fills a fixed field, leaving room for the terminator.
void write_text_field(const Member& m,
                      std::string_view text,
                      uint8_t* zeroed,
                      bool big_endian = false);

// What precedes the first NUL, or all whole characters if there is none.
Bytes before_nul(Bytes text, size_t unit = 2);
// The same, where the NUL must be there.
Bytes terminated(Bytes text, size_t unit = 2);
// The strings of a multi-string with their NULs, up to the first empty one or the end.
Bytes before_empty_string(Bytes texts);

}  // namespace ndr
