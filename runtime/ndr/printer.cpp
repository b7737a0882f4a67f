// Renders described values as an indented tree, for a person to read.
#include <cinttypes>
#include <cstdio>

#include "runtime/ndr/ndr.h"
#include "runtime/ndr/trail.h"

namespace ndr {
namespace {

class Printer {
 public:
  explicit Printer(Buffer& out) : out_(out) {}

  void record(std::string_view name,
              const Type& type,
              const uint8_t* owner,
              Half half = Half::None,
              std::string_view type_name = {}) {
    if (type.to_text) return line(name, type.to_text(owner));
    line(name, "struct ", type_name.empty() ? type.name : type_name);
    ++depth_;
    for (const Member& m : type.members) {
      if (m.half != half) continue;
      within(m, [&] {
        if (is_absent_after_failure(type, m, owner)) {
          line(m.bare_name(), "NULL");
        } else {
          member(m, owner);
        }
      });
    }
    --depth_;
  }

 private:
  void member(const Member& m, const uint8_t* owner) {
    const std::string_view name = m.bare_name();
    const uint8_t* slot = owner + m.offset;
    if (m.shape != Shape::Single) return list(m, owner);
    if (m.kind == Kind::Record) return item(name, m, owner, record_at(m, slot));
    if (!m.is_block) return item(name, m, owner, slot);
    if (!pointee(slot) && (m.is_nullable() || m.kind != Kind::Blob)) return line(name, "NULL");
    switch (m.kind) {
      case Kind::Text: return text(name, text_at(slot));
      case Kind::Strings: return strings(name, strings_at(slot));
      case Kind::Blob: return dump(name, gavroc::bytes_of(pointee(slot)));
      case Kind::Nothing:
      case Kind::Unsigned:
      case Kind::Signed:
      case Kind::Status:
      case Kind::Record:
      case Kind::Union: return item(name, m, owner, pointee(slot));
    }
  }

  void item(std::string_view name, const Member& m, const uint8_t* owner, const uint8_t* slot) {
    if (!slot) return line(name, "NULL");
    if (m.kind == Kind::Record) return record(name, *m.type, slot, Half::None, m.element_name());
    if (m.kind == Kind::Union)
      return choice(name, *m.type, sibling(m, m.selector, owner), union_at(slot));
    if (m.kind != Kind::Nothing) number(name, *m.type, slot);
  }

  void choice(std::string_view name, const Type& type, uint32_t level, const Union& value) {
    const std::string at_level = " (level " + std::to_string(level);
    // A record that is still being filled in can be looked at, though it cannot be sent.
    if (is_unset(value) && !find_arm(type, level))
      return line(name, "union ", type.name, at_level, ", no arm)");
    const ActiveArm active = active_arm(type, level, value);
    line(name, "union ", type.name, at_level, ")");
    ++depth_;
    member(active.arm, active.owner);
    --depth_;
  }

  void list(const Member& m, const uint8_t* owner) {
    const Items items = items_of(m, owner);
    if (!items.first && m.is_nullable()) return line(m.bare_name(), "NULL");
    if (m.kind == Kind::Unsigned && m.type->size == 1)
      return dump(m.bare_name(), {items.first, items.count});
    line(m.bare_name(), "ARRAY(", std::to_string(items.count), ")");
    ++depth_;
    for (size_t i = 0; i < items.count; ++i) {
      at_index(i, [&] { item(index(i), m, owner, items[i]); });
    }
    --depth_;
  }

  void number(std::string_view name, const Type& type, const uint8_t* slot) {
    const uint64_t value = visible_number(type, slot);
    start(name);
    format("0x%0*" PRIx64, 2 * type.size, value);
    if (type.kind == Kind::Signed) {
      format(" (%d)", static_cast<int16_t>(value));
    } else {
      format(" (%" PRIu64 ")", value);
    }
    if (type.to_text) write(" ", type.to_text(slot));
    const char* separator = " ";
    for (const Constant& constant : type.constants) {
      const bool is_set = constant.value && (value & constant.value) == constant.value;
      if (!(type.is_bitmap ? is_set : value == constant.value)) continue;
      write(separator, constant.name);
      separator = " | ";
    }
    write("\n");
  }

  void text(std::string_view name, std::string_view text) {
    start(name);
    write("'");
    // A peer's text must not be able to forge a line, or to steer a terminal with C0 or C1 codes.
    for (size_t i = 0; i < text.size(); ++i) {
      const bool is_c1 = text[i] == '\xC2' && i + 1 < text.size() && (text[i + 1] & 0xE0) == 0x80;
      const uint8_t c = text[i += is_c1];
      if (is_c1 || c < 0x20 || c == 0x7F) {
        format("\\x%02x", c);
      } else {
        *out_.extend(1) = c;
      }
    }
    write("'\n");
  }

  void strings(std::string_view name, std::string_view texts) {
    line(name, "ARRAY(", std::to_string(std::count(texts.begin(), texts.end(), '\0')), ")");
    ++depth_;
    for (size_t i = 0; !texts.empty(); ++i) {
      const std::string_view next = texts.data();
      text(index(i), next);
      texts.remove_prefix(next.size() + 1);
    }
    --depth_;
  }

  // Offered buffers are mostly zeros, so a run of equal rows is shown as "*".
  void dump(std::string_view name, Bytes bytes) {
    constexpr size_t width = 16;
    line(name, std::to_string(bytes.size()), " bytes");
    ++depth_;
    bool in_run = false;
    for (size_t at = 0; at < bytes.size(); at += width) {
      const Bytes row = bytes.subspan(at, std::min(width, bytes.size() - at));
      const bool repeats =
          at && at + width < bytes.size() && !std::memcmp(&bytes[at - width], row.data(), width);
      if (std::exchange(in_run, repeats) && repeats) continue;
      indent();
      if (repeats) {
        write("*\n");
        continue;
      }
      format("%04zx ", at);
      for (const uint8_t byte : row) format(" %02x", byte);
      pad(2 + 3 * (width - row.size()));
      for (const uint8_t byte : row) *out_.extend(1) = byte >= 0x20 && byte < 0x7F ? byte : '.';
      write("\n");
    }
    --depth_;
  }

  static std::string index(size_t i) { return '[' + std::to_string(i) + ']'; }

  template <class... Pieces>
  void write(const Pieces&... pieces) {
    for (const std::string_view piece : {std::string_view(pieces)...}) {
      piece.copy(reinterpret_cast<char*>(out_.extend(piece.size())), piece.size());
    }
  }
  template <class... Numbers>
  void format(const char* pattern, Numbers... numbers) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, numbers...);
    write(text);
  }
  void pad(size_t spaces) { std::memset(out_.extend(spaces), ' ', spaces); }
  void indent() { pad(4 * depth_); }
  void start(std::string_view name) {
    indent();
    write(name, ": ");
  }
  template <class... Pieces>
  void line(std::string_view name, const Pieces&... pieces) {
    start(name);
    write(pieces..., "\n");
  }

  Buffer& out_;
  size_t depth_ = 0;
};

}  // namespace

void ndr_print_struct_string(Buffer& out, const Type& type, const void* record) {
  walking({trail::Doing::Printing, type, Half::None, record},
          [&] { Printer(out).record(type.name, type, static_cast<const uint8_t*>(record)); });
}

void ndr_print_function_string(Buffer& out, const Type& call, Half half, const void* record) {
  const std::string name = std::string(call.name) + (half == Half::In ? "_in" : "_out");
  walking({trail::Doing::Printing, call, half, record},
          [&] { Printer(out).record(name, call, static_cast<const uint8_t*>(record), half); });
}

}  // namespace ndr
