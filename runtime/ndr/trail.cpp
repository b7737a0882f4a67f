#include "runtime/ndr/trail.h"

#include <exception>
#include <vector>

#include "runtime/ndr/value.h"

namespace ndr::trail {
namespace {

struct Piece {
  const char* name;  // null for an index
  size_t index = 0;
};
using Path = std::vector<Piece>;

// Stands for a piece of the path that could not be found, rather than leave out a step.
constexpr const char* lost = "?";

// What is known of the Error in `error`, innermost first.
struct Trail {
  std::exception_ptr error;
  Path path;
  std::vector<const uint8_t*> marks;
  size_t inner = 0;  // pieces that a nested walk placed in a root of its own
  // A pointee whose path is known from its member on; what leads to the member is still to come.
  const Member* waiting = nullptr;
  const uint8_t* waiting_owner = nullptr;
  const char* doing = nullptr;  // set once a walk has closed
  std::string root;
  size_t offset = 0;
  bool has_offset = false;
  bool broken = false;  // out of memory on the way; better no note than a wrong one
};

thread_local Trail current;

Trail& trail() {
  std::exception_ptr now = std::current_exception();
  if (current.error != now) {
    current = Trail();
    current.error = std::move(now);
  }
  return current;
}

template <class Work>
void attempt(Work work) noexcept {
  try {
    work();
  } catch (...) {
    current.broken = true;
  }
}

// Finding where a deferred pointee was. The walk that deferred it has unwound, but the records that
// it walked in line are still in memory, so the owner of the pointee's member lies among them.

bool belongs(const Member& m, const Type& type) {
  return &m >= type.members.data() && &m < type.members.data() + type.members.size();
}

bool in_value(const Member& m,
              const uint8_t* value,
              const uint8_t* owner,
              const Member& child,
              Path& path);

// Where a member's value lies: in its slot, or in the block that the slot points to.
const uint8_t* value_of(const Member& m, const uint8_t* owner) {
  const uint8_t* slot = owner + m.offset;
  return m.is_block ? pointee(slot) : slot;
}

bool in_record(const Type& type,
               const uint8_t* record,
               const uint8_t* owner,
               const Member& child,
               Path& path) {
  if (record == owner && belongs(child, type)) {
    path.push_back({child.bare_name()});
    return true;
  }
  if (type.opaque) return false;
  for (const Member& m : type.members) {
    // What lies behind a pointer was walked later, as a pointee of its own.
    if (m.has_referent() || !in_value(m, value_of(m, record), owner, child, path)) continue;
    path.push_back({m.bare_name()});
    return true;
  }
  return false;
}

bool in_union(const Type& type,
              const Union& value,
              const uint8_t* owner,
              const Member& child,
              Path& path) {
  // An arm is not a step of the path: a program reads the union as the arm's value.
  if (belongs(child, type) && (owner == value.value || (owner == zeros && is_unset(value))))
    return true;
  const Member* arm = value.arm;
  return arm && !arm->has_referent() &&
         in_value(*arm, value_of(*arm, value.value), owner, child, path);
}

bool in_value(const Member& m,
              const uint8_t* value,
              const uint8_t* owner,
              const Member& child,
              Path& path) {
  if (!value || (m.kind != Kind::Record && m.kind != Kind::Union)) return false;
  auto in_item = [&](const uint8_t* item) {
    if (!item) return false;
    if (m.kind == Kind::Union) return in_union(*m.type, union_at(item), owner, child, path);
    return in_record(*m.type, item, owner, child, path);
  };
  if (m.shape != Shape::List) return in_item(value);
  const size_t stride = item_kind(m).size;
  for (size_t i = 0, count = gavroc::count_of(value); i < count; ++i) {
    const uint8_t* item = value + i * stride;
    if (!in_item(m.has(Shared) ? pointee(item) : item)) continue;
    path.push_back({nullptr, i});
    return true;
  }
  return false;
}

// Finds the owner of the waiting pointee in what `found` searches, and places the pointee there.
template <class Search>
void settle(Trail& t, Search found) {
  if (!t.waiting) return;
  if (!found(t.waiting_owner, *t.waiting)) t.path.push_back({lost});
  t.waiting = nullptr;
}

}  // namespace

void member(const Member& m, const uint8_t* at) noexcept {
  attempt([&] {
    Trail& t = trail();
    if (at) t.marks.push_back(at);
    t.path.push_back({m.bare_name()});
  });
}

void index(size_t i) noexcept {
  attempt([&] { trail().path.push_back({nullptr, i}); });
}

void in_pointee(const Member& m, const uint8_t* owner) noexcept {
  attempt([&] {
    Trail& t = trail();
    settle(t, [&](const uint8_t* inner, const Member& child) {
      return in_value(m, value_of(m, owner), inner, child, t.path);
    });
    t.waiting = &m;
    t.waiting_owner = owner;
  });
}

void mark(const uint8_t* at) noexcept {
  attempt([&] { trail().marks.push_back(at); });
}

void close(const Walk& walk) noexcept {
  attempt([&] {
    Trail& t = trail();
    // What a walk nested in this one found is relative to a root that this one does not know.
    if (t.doing) t.path.erase(t.path.begin(), t.path.begin() + t.inner);
    settle(t, [&](const uint8_t* owner, const Member& child) {
      const auto* record = static_cast<const uint8_t*>(walk.record);
      return record && in_record(walk.root, record, owner, child, t.path);
    });
    if (walk.reader) t.marks.push_back(walk.reader->here());
    t.has_offset = false;
    const Bytes in = walk.message;
    for (const uint8_t* at : t.marks) {
      // A codec may have decoded a copy of its bytes; a place in that is no place in the message.
      if (walk.doing != Doing::Decoding || at < in.data() || at > in.data() + in.size()) continue;
      t.offset = at - in.data();
      t.has_offset = true;
      break;
    }
    t.root = walk.root.name;
    if (walk.half != Half::None) t.root += walk.half == Half::In ? ".in" : ".out";
    t.doing = walk.doing == Doing::Encoding   ? "encoding"
              : walk.doing == Doing::Decoding ? "decoding"
                                              : "printing";
    t.inner = t.path.size();
  });
}

}  // namespace ndr::trail

namespace ndr {

std::string failure_note() {
  trail::Trail& t = trail::current;
  std::string note;
  if (t.doing && !t.broken && t.error == std::current_exception()) {
    note.append("while ").append(t.doing).append(" ").append(t.root);
    for (auto piece = t.path.rbegin(); piece != t.path.rend(); ++piece) {
      if (piece->name) {
        note.append(".").append(piece->name);
      } else {
        note.append("[").append(std::to_string(piece->index)).append("]");
      }
    }
    if (t.has_offset) note.append(" at offset ").append(std::to_string(t.offset));
  }
  t = trail::Trail();
  return note;
}

}  // namespace ndr
