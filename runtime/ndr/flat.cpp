#include "runtime/ndr/flat.h"

#include "runtime/ndr/layout.h"
#include "runtime/ndr/trail.h"
#include "runtime/ndr/winreg.h"

namespace ndr {
namespace {

size_t data_alignment(uint32_t registry_type) {
  switch (registry_type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ: return 2;
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: return 4;
    case REG_QWORD: return 8;
    default: return 1;
  }
}

// Once the buffer has proved too small it writes no more, but goes on adding up the data.
class FlatWriter {
 public:
  FlatWriter(std::span<uint8_t> zeroed, size_t fixed_parts)
      : buffer_(zeroed), floor_(fixed_parts), top_(zeroed.size()), fits_(floor_ <= top_) {}

  bool fits() const { return fits_; }
  size_t data_size() const { return data_size_; }

  // Offsets count from `base`: the record's own start, or that of the record it belongs to.
  void record(const Type& type, const uint8_t* owner, size_t start, size_t base) {
    size_t position = 0;
    for (const Member& m : type.members) {
      const Place place = place_of(m, position);
      const size_t at = start + place.at;
      const uint8_t* slot = owner + m.offset;
      position = place.end();
      within(m, [&] {
        if (is_number(m.kind)) {
          put(at, place.size, outgoing_number(m, owner));
        } else if (!m.is_block) {
          record(*m.type, slot, at, base);
        } else if (m.is_nullable()) {
          if (m.shape == Shape::List) check_items(m, owner);  // a null list must not have a count
          if (pointee(slot)) put(at, 4, data(m, owner, base) - base);
        } else if (m.kind == Kind::Text) {
          if (fits_) write_text_field(m, text_at(slot), &buffer_[at]);
        } else if (const Bytes blob = gavroc::bytes_of(pointee(slot));
                   place.size && !blob.empty()) {
          put(at, 4, blob.size());
          put(at + 4, 4, bytes(blob, 2) - base);
        }
      });
    }
  }

 private:
  void put(size_t at, size_t size, uint64_t value) {
    if (fits_) poke(&buffer_[at], size, value);
  }

  // Takes room from the end; `fill` is given it if it was there.
  template <class Fill>
  size_t take(size_t size, size_t alignment, Fill fill) {
    data_size_ += size;
    fits_ = fits_ && size <= top_ && ((top_ - size) & -alignment) >= floor_;
    if (!fits_) return 0;
    top_ = (top_ - size) & -alignment;
    fill(buffer_.subspan(top_, size));
    return top_;
  }

  size_t bytes(Bytes blob, size_t alignment) {
    return take(blob.size(), alignment, [&](auto room) {
      std::copy(blob.begin(), blob.end(), room.begin());
    });
  }

  size_t data(const Member& m, const uint8_t* owner, size_t base) {
    const uint8_t* slot = owner + m.offset;
    const Type& type = *m.type;
    if (m.kind == Kind::Blob) {
      return bytes(gavroc::bytes_of(pointee(slot)), data_alignment(sibling(m, m.selector, owner)));
    }
    if (m.kind != Kind::Record) {
      const std::string_view text = m.kind == Kind::Text ? text_at(slot) : strings_at(slot);
      const size_t size = (wire_length(text, type.unit) + 1) * type.unit;
      return take(size, type.unit, [&](auto room) { write_text(text, type.unit, room); });
    }
    if (type.opaque) {
      return take(type.opaque->size(pointee(slot)), 4, [&](auto room) {
        type.opaque->write(pointee(slot), room);
      });
    }
    const Items items = items_of(m, owner);
    const size_t size = fixed_size(type);
    const size_t start = take(items.count * size, 4, [](auto) {});
    for (size_t i = 0; i < items.count; ++i) {
      at_index(i, [&] { record(type, items[i], start + i * size, base); });
    }
    return start;
  }

  const std::span<uint8_t> buffer_;
  const size_t floor_;
  size_t top_;
  bool fits_;
  size_t data_size_ = 0;
};

class FlatReader {
 public:
  FlatReader(Budget& budget, Bytes buffer) : budget_(budget), buffer_(buffer) {}

  size_t reach() const { return reach_; }

  // Checks that `size` bytes lie at `start`.
  Bytes claim(size_t start, size_t size) {
    const Bytes bytes = slice(buffer_, start, size);
    reach_ = std::max(reach_, start + size);
    return bytes;
  }

  // `fixed` has been claimed. Offsets count from `base`.
  void record(const Type& type, uint8_t* owner, const uint8_t* fixed, size_t base) {
    size_t position = 0;
    for (const Member& m : type.members) {
      const Place place = place_of(m, position);
      const uint8_t* at = fixed + place.at;
      uint8_t* slot = owner + m.offset;
      position = place.end();
      within(m, at, [&] {
        if (is_number(m.kind)) {
          store_number(slot, m.type->size, peek(at, place.size));
        } else if (!m.is_block) {
          record(*m.type, slot, at, base);
        } else if (m.is_nullable()) {
          const size_t offset = peek(at, 4);
          const size_t count = m.count ? peek(at + 4, 4) : 0;
          require(offset || !count || m.shape != Shape::List, Error::BadOffset);
          replace(slot, offset ? data(m, base + offset, count, base) : Hold());
        } else if (m.kind == Kind::Text) {
          replace(slot, budget_.text(before_nul({at, place.size})));
        } else if (place.size) {
          const size_t size = peek(at, 4), offset = peek(at + 4, 4);
          require(offset || !size, Error::BadOffset);
          replace(slot, offset ? data(m, base + offset, size, base) : Hold());
        }
      });
    }
  }

 private:
  // Each offset is read on its own, even where another named the same bytes: what it names may
  // count its own offsets from the record that names it, and a value read twice is two values, each
  // charged. So a thousand names of one long text cost a thousand copies, which the budget bounds.
  Hold data(const Member& m, size_t start, size_t count, size_t base) {
    const Type& type = *m.type;
    const Bytes rest = tail(buffer_, start);
    if (m.kind == Kind::Text) {
      const Bytes text = terminated(rest, type.unit);
      claim(start, std::max(text.size() + type.unit, count));
      return budget_.text(text, type.unit);
    }
    if (m.kind == Kind::Strings) {
      const Bytes texts = before_empty_string(rest);
      // An empty list may be one NUL or two.
      const bool doubled = texts.empty() && rest.size() >= 4 && peek(rest.data(), 4) == 0;
      claim(start, texts.size() + (doubled ? 4 : 2));
      return budget_.strings(texts);
    }
    if (m.kind == Kind::Blob) return budget_.blob(claim(start, count));
    if (type.opaque) {
      Hold block = budget_.array(type, 1);
      claim(start, type.opaque->read(budget_, rest, block.get()));
      return block;
    }
    const size_t size = fixed_size(type);
    const Bytes fixed = claim(start, count * size);
    Hold block = budget_.array(type, count);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* at = &fixed[i * size];
      at_index(i, at, [&] { record(type, block.get() + i * type.size, at, base); });
    }
    return block;
  }

  Budget& budget_;
  const Bytes buffer_;
  size_t reach_ = 0;
};

// What the items of a query are, at the level of its request.
struct QueryItem {
  QueryItem(const Member& info, const uint8_t* owner)
      : type(info.type), is_listed(info.shape == Shape::List) {
    if (info.kind == Kind::Union) {
      arm = find_arm(*info.type, sibling(info, info.selector, owner));
      require(arm, Error::BadSwitch);
      type = arm->type;
    }
    if (type->kind == Kind::Record && !type->opaque) size = fixed_size(*type);
    // An item without a fixed part is charged four bytes, the least that a record of any level
    // takes, so that the buffer bounds the length of every list and the memory of its items.
    room = size || !is_listed ? size : 4;
  }

  // Runs `work` for item `i`, which the path names only in a list, where it also places the
  // item at `at` in the message.
  template <class Work>
  void listed(size_t i, const uint8_t* at, Work work) const {
    if (is_listed) return at_index(i, at, work);
    work();
  }

  const Type* type;
  const Member* arm = nullptr;
  size_t size = 0;  // of its fixed part, if it has one
  size_t room;
  bool is_listed;
};

size_t bare_text_size(const void* record) { return 2 * (utf16_length(text_at(record)) + 1); }

void write_bare_text(const void* record, std::span<uint8_t> zeroed) {
  write_utf16(text_at(record), zeroed);
}

size_t read_bare_text(Budget& budget, Bytes bytes, void* record) {
  const Bytes text = terminated(bytes);
  replace(record, budget.text(text));
  return text.size() + 2;
}

}  // namespace

constinit const Opaque bare_text{bare_text_size, write_bare_text, read_bare_text};

void write_flat_record(const Type& type, const void* record, std::span<uint8_t> zeroed) {
  FlatWriter writer(zeroed, fixed_size(type));
  writer.record(type, static_cast<const uint8_t*>(record), 0, 0);
  require(writer.fits(), Error::NoRoom);
}

void append_flat_record(const Type& type, const void* record, Buffer& out) {
  const size_t start = out.size(), fixed = fixed_size(type);
  // The padding depends on where the buffer ends. The first try gives the size without any, and
  // the smallest size that works lies a few bytes above that.
  for (size_t size = fixed;; out.truncate(start)) {
    FlatWriter writer(Writer(out).zeroed(size), fixed);
    writer.record(type, static_cast<const uint8_t*>(record), 0, 0);
    if (writer.fits()) return;
    size = round_up(std::max(size + 1, fixed + writer.data_size()), type.granule);
  }
}

size_t read_flat_record(Budget& budget, const Type& type, Bytes buffer, void* record) {
  FlatReader reader(budget, buffer);
  reader.record(type, static_cast<uint8_t*>(record), reader.claim(0, fixed_size(type)).data(), 0);
  return std::min(round_up(reader.reach(), type.granule), buffer.size());
}

void write_query(const Member& info, const uint8_t* owner, std::span<uint8_t> zeroed) {
  const Items items = items_of(info, owner);
  const QueryItem item(info, owner);
  FlatWriter writer(zeroed, items.count * item.room);
  for (size_t i = 0; i < items.count; ++i) {
    item.listed(i, nullptr, [&] {
      const uint8_t* record = items[i];
      if (item.arm) {
        const uint32_t level = sibling(info, info.selector, owner);
        record = record_at(*item.arm, active_arm(*info.type, level, union_at(record)).owner);
      }
      if (item.size) {
        writer.record(*item.type, record, i * item.size, i * item.size);
      } else if (const Opaque* opaque = item.type->opaque) {
        require(opaque->size(record) <= zeroed.size(), Error::NoRoom);
        opaque->write(record, zeroed);
      }
    });
  }
  require(writer.fits(), Error::NoRoom);
}

void read_query(Budget& budget, const Member& info, uint8_t* owner, Bytes buffer) {
  const size_t count = info.shape == Shape::List ? sibling(info, info.count, owner) : 1;
  const QueryItem item(info, owner);
  FlatReader reader(budget, buffer);
  reader.claim(0, count * item.room);

  uint8_t* slot = replace(owner + info.offset, budget.array(*info.type, count));
  for (size_t i = 0; i < count; ++i, slot += info.type->size) {
    item.listed(i, buffer.data() + i * item.room, [&] {
      uint8_t* record = slot;
      if (item.arm) {
        budget.set_arm(union_at(slot), *item.arm);
        record = pointee(union_at(slot).value);
      }
      if (item.size) {
        reader.record(*item.type, record, &buffer[i * item.size], i * item.size);
      } else if (const Opaque* opaque = item.type->opaque) {
        opaque->read(budget, buffer, record);
      }
    });
  }
}

}  // namespace ndr
