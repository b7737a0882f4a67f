#include "runtime/ndr/security.h"

#include <cinttypes>
#include <cstdio>

#include "runtime/ndr/budget.h"
#include "runtime/ndr/ndr.h"
#include "runtime/ndr/text.h"

namespace ndr {
namespace {

enum class AceBody { Unknown, Basic, Object };

// MS-DTYP 2.4.4.1
AceBody body_of(uint8_t ace_type) {
  constexpr uint8_t basic[] = {0x00, 0x01, 0x02, 0x03, 0x09, 0x0A, 0x0D, 0x0E, 0x11, 0x12, 0x13};
  constexpr uint8_t object[] = {0x05, 0x06, 0x07, 0x08, 0x0B, 0x0C, 0x0F, 0x10};
  if (std::count(std::begin(basic), std::end(basic), ace_type)) return AceBody::Basic;
  return std::count(std::begin(object), std::end(object), ace_type) ? AceBody::Object
                                                                    : AceBody::Unknown;
}

constexpr uint32_t has_object_type = 1, has_inherited_object_type = 2;
constexpr size_t most_sub_authorities = 15;

template <class T>
std::span<const T> first_items(List<T> list, size_t count) {
  require(count <= gavroc::count_of(list.items), Error::ArraySize);
  return {list.items, count};
}

// ---- Writing. Each piece has a Writer of its own, because a piece may start on any byte.

void patch_size(Buffer& out, size_t start) {
  require(out.size() - start <= 0xFFFF, Error::Length);
  poke(&out[start + 2], 2, out.size() - start);
}

void write(Buffer& out, const GUID& guid) {
  ndr_push_struct_blob(out, Described<GUID>::type, &guid);
}

void write(Buffer& out, const security_sid& sid) {
  require(sid.sub_authority_count <= most_sub_authorities, Error::Range);
  Writer writer(out);
  writer.put(1, sid.revision);
  writer.put(1, sid.sub_authority_count);
  writer.bytes(sid.authority);
  for (const uint32_t part : first_items(sid.sub_authorities, sid.sub_authority_count))
    writer.put(4, part);
}

void write(Buffer& out, const security_ace& ace) {
  const size_t start = out.size();
  Writer writer(out);
  writer.put(1, ace.type);
  writer.put(1, ace.flags);
  writer.put(2, 0);
  if (const AceBody body = body_of(ace.type); body != AceBody::Unknown) {
    writer.put(4, ace.access_mask);
    if (body == AceBody::Object) {
      const uint32_t others = ace.object_flags & ~(has_object_type | has_inherited_object_type);
      writer.put(4,
                 others | (ace.object_type ? has_object_type : 0) |
                     (ace.inherited_object_type ? has_inherited_object_type : 0));
      if (ace.object_type) write(out, *ace.object_type);
      if (ace.inherited_object_type) write(out, *ace.inherited_object_type);
    }
    require(ace.trustee, Error::NullPointer);
    write(out, *ace.trustee);
  }
  writer.bytes(gavroc::bytes_of(ace.data.bytes));
  patch_size(out, start);
}

void write(Buffer& out, const security_acl& acl) {
  const size_t start = out.size();
  Writer writer(out);
  writer.put(1, acl.revision);
  writer.put(1, acl.reserved1);
  writer.put(2, 0);
  writer.put(2, acl.ace_count);
  writer.put(2, acl.reserved2);
  for (const security_ace& ace : first_items(acl.aces, acl.ace_count)) write(out, ace);
  writer.bytes(gavroc::bytes_of(acl.spare.bytes));
  patch_size(out, start);
}

void write(Buffer& out, const security_descriptor& descriptor) {
  Writer writer(out);
  writer.put(1, descriptor.revision);
  writer.put(1, descriptor.rm_control);
  writer.put(2, descriptor.control);
  writer.zeroed(16);
  auto part = [&](size_t offset_at, const auto* value) {
    if (!value) return;
    writer.align(4);
    poke(&out[offset_at], 4, out.size());
    write(out, *value);
  };
  part(4, descriptor.owner_sid);
  part(8, descriptor.group_sid);
  part(12, descriptor.sacl);
  part(16, descriptor.dacl);
}

// ---- Reading. Each function returns the bytes that its piece spans.

template <class T>
size_t read_new(Budget& budget, Bytes bytes, T*& slot);

size_t read(Budget&, Bytes bytes, GUID& guid) {
  return ndr_pull_struct_blob(bytes, Described<GUID>::type, &guid);
}

size_t read(Budget& budget, Bytes bytes, security_sid& sid) {
  Reader reader(bytes);
  sid.revision = reader.get(1);
  const size_t count = reader.get(1);
  require(count <= most_sub_authorities, Error::Range);
  std::copy_n(reader.bytes(6).begin(), 6, sid.authority);
  replace(&sid.sub_authorities, budget.array(uint32, count));
  sid.sub_authority_count = count;
  for (size_t i = 0; i < count; ++i) sid.sub_authorities.items[i] = reader.get(4);
  return reader.position();
}

size_t read(Budget& budget, Bytes bytes, security_ace& ace) {
  bytes = slice(bytes, 0, peek(slice(bytes, 2, 2).data(), 2));
  for (const Member& m : Described<security_ace>::type.members)
    clear(m, reinterpret_cast<uint8_t*>(&ace));
  Reader reader(bytes);
  auto next = [&](auto*& slot) {
    reader.bytes(read_new(budget, bytes.subspan(reader.position()), slot));
  };
  ace.type = reader.get(1);
  ace.flags = reader.get(1);
  reader.get(2);
  if (const AceBody body = body_of(ace.type); body != AceBody::Unknown) {
    ace.access_mask = reader.get(4);
    if (body == AceBody::Object) ace.object_flags = reader.get(4);
    if (ace.object_flags & has_object_type) next(ace.object_type);
    if (ace.object_flags & has_inherited_object_type) next(ace.inherited_object_type);
    next(ace.trustee);
  }
  if (reader.remaining()) replace(&ace.data, budget.blob(reader.bytes(reader.remaining())));
  return bytes.size();
}

size_t read(Budget& budget, Bytes bytes, security_acl& acl) {
  bytes = slice(bytes, 0, peek(slice(bytes, 2, 2).data(), 2));
  Reader reader(bytes);
  acl.revision = reader.get(1);
  acl.reserved1 = reader.get(1);
  reader.get(2);
  const size_t count = reader.get(2);
  acl.reserved2 = reader.get(2);
  require(4 * count <= reader.remaining(), Error::Truncated);
  replace(&acl.aces, budget.array(Described<security_ace>::type, count));
  acl.ace_count = count;
  for (size_t i = 0; i < count; ++i) {
    reader.bytes(read(budget, bytes.subspan(reader.position()), acl.aces.items[i]));
  }
  replace(&acl.spare, budget.blob(reader.bytes(reader.remaining())));
  return bytes.size();
}

size_t read(Budget& budget, Bytes bytes, security_descriptor& descriptor) {
  Reader reader(bytes);
  descriptor.revision = reader.get(1);
  descriptor.rm_control = reader.get(1);
  descriptor.control = reader.get(2);
  size_t reach = 0;
  auto part = [&](auto*& slot) {
    replace(&slot, Hold());
    if (const size_t offset = reader.get(4))
      reach = std::max(reach, offset + read_new(budget, tail(bytes, offset), slot));
  };
  part(descriptor.owner_sid);
  part(descriptor.group_sid);
  part(descriptor.sacl);
  part(descriptor.dacl);
  return std::max(reach, reader.position());
}

template <class T>
size_t read_new(Budget& budget, Bytes bytes, T*& slot) {
  replace(&slot, budget.array(Described<T>::type, 1));
  return read(budget, bytes, *slot);
}

// These records are small, so the size is found by writing one.
template <class T>
constexpr Opaque codec{
    [](const void* record) {
      Buffer scratch;
      write(scratch, *static_cast<const T*>(record));
      return scratch.size();
    },
    [](const void* record, std::span<uint8_t> zeroed) {
      Buffer scratch;
      write(scratch, *static_cast<const T*>(record));
      std::copy_n(scratch.data(), scratch.size(), zeroed.begin());
    },
    [](Budget& budget, Bytes bytes, void* record) {
      return read(budget, bytes, *static_cast<T*>(record));
    },
};

// MS-DTYP 2.4.2.1
std::string sid_text(const void* value) {
  const auto& sid = *static_cast<const security_sid*>(value);
  const uint64_t authority = peek(sid.authority, 2, true) << 32 | peek(sid.authority + 2, 4, true);
  char head[32];
  std::snprintf(head,
                sizeof head,
                authority >> 32 ? "S-%u-0x%012" PRIX64 : "S-%u-%" PRIu64,
                sid.revision,
                authority);
  std::string text = head;
  for (const uint32_t part : first_items(sid.sub_authorities, sid.sub_authority_count)) {
    text.append("-").append(std::to_string(part));
  }
  return text;
}

constexpr Traits sid_traits{.is_public = true, .opaque = &codec<security_sid>, .to_text = sid_text};
constexpr Traits descriptor_traits{.is_public = true, .opaque = &codec<security_descriptor>};

}  // namespace
}  // namespace ndr

NDR_DEFINE(security_sid,
           sid_traits,
           number(M(revision)),
           number(M(sub_authority_count)),
           numbers(M(authority)),
           list(M(sub_authorities), M(sub_authority_count)));
NDR_DEFINE(security_ace,
           opaque(codec<security_ace>),
           number(M(type)),
           number(M(flags)),
           number(M(access_mask)),
           number(M(object_flags)),
           record(M(object_type)),
           record(M(inherited_object_type)),
           record(M(trustee)),
           blob(M(data)));
NDR_DEFINE(security_acl,
           opaque(codec<security_acl>),
           number(M(revision)),
           number(M(reserved1)),
           number(M(reserved2)),
           number(M(ace_count)),
           list(M(aces), M(ace_count)),
           blob(M(spare)));
NDR_DEFINE(security_descriptor,
           descriptor_traits,
           number(M(revision)),
           number(M(rm_control)),
           number(M(control)),
           record(M(owner_sid)),
           record(M(group_sid)),
           record(M(sacl)),
           record(M(dacl)));
NDR_DEFINE(sec_desc_buf, Public, number(M(sd_size)), record(M(sd)).measured_by(M(sd_size)));
