#include "librpc/interface/ports.h"

#include "runtime/ndr/decoder.h"
#include "runtime/ndr/encoder.h"
#include "runtime/ndr/layout.h"

using namespace ndr;

namespace {

// MS-RPRN 2.2.1.2.7: level 255 travels as 0xFFFFFFFF, and its tag as the low 24 bits of that.
uint32_t wire_level(uint32_t level) { return level == 0xFF ? 0xFFFFFFFF : level; }
uint32_t wire_tag(uint32_t level) { return wire_level(level) & 0x00FFFFFF; }

void push_tag(Encoder& encoder, const Member& m, uint32_t tag) {
  encoder.align(alignment(*m.type, encoder.syntax));
  encoder.put(4, tag);
}

void pull_tag(Decoder& decoder, const Member& m, uint32_t tag) {
  decoder.align(alignment(*m.type, decoder.syntax));
  require(decoder.get(4) == tag, Error::BadSwitch);
}

ActiveArm arm_of(const Member& m, const uint8_t* owner) {
  return active_arm(*m.type, sibling(m, m.selector, owner), union_at(owner + m.offset));
}

}  // namespace

constinit const Codec port_level_codec{
    [](Encoder& encoder, const Member& m, const uint8_t* owner) {
      encoder.put(4, wire_level(load<uint32_t>(owner + m.offset)));
    },
    [](Decoder& decoder, const Member& m, uint8_t* owner) {
      const uint32_t level = decoder.get(4);
      store<uint32_t>(owner + m.offset, level == wire_level(0xFF) ? 0xFF : level);
    },
};

constinit const Codec port_info_codec{
    [](Encoder& encoder, const Member& m, const uint8_t* owner) {
      push_tag(encoder, m, wire_tag(sibling(m, m.selector, owner)));
      encoder.arm(*m.type, arm_of(m, owner));
    },
    [](Decoder& decoder, const Member& m, uint8_t* owner) {
      pull_tag(decoder, m, wire_tag(sibling(m, m.selector, owner)));
      decoder.arm(m, owner, union_at(owner + m.offset));
    },
};

// MS-RPRN 2.2.1.9.4: a count and a pointer to one single byte, both of which receivers ignore. So
// a request carries 0 and NULL. Outside a request the bytes travel as an array, and survive.
constinit const Codec monitor_data_codec{
    [](Encoder& encoder, const Member& m, const uint8_t* owner) {
      const size_t size = encoder.in_message() ? 0 : gavroc::count_of(pointee(owner + m.offset));
      encoder.put(4, size);
      if (size == 0) return encoder.null_pointer();
      auto array = [](Encoder& encoder, const Member& m, const uint8_t* owner) {
        encoder.byte_array(gavroc::bytes_of(pointee(owner + m.offset)));
      };
      encoder.pointer(array, m, owner);
    },
    [](Decoder& decoder, const Member& m, uint8_t* owner) {
      auto target = [](Decoder& decoder, const Member& m, uint8_t* owner) {
        if (decoder.in_message()) {
          decoder.get(1);
        } else {
          replace(owner + m.offset, decoder.budget.blob(decoder.byte_array()));
        }
      };
      clear(m, owner);
      decoder.get(4);
      decoder.pointer(target, m, owner);
    },
};

// MS-RPRN 2.2.1.2.6: the arms lie in the union, but travel behind a pointer.
constinit const Codec monitor_info_codec{
    [](Encoder& encoder, const Member& m, const uint8_t* owner) {
      auto record = [](Encoder& encoder, const Member& arm, const uint8_t* value) {
        encoder.record(*arm.type, record_at(arm, value));
      };
      const ActiveArm active = arm_of(m, owner);
      push_tag(encoder, m, sibling(m, m.selector, owner));
      if (active.arm.kind == Kind::Record) encoder.pointer(record, active.arm, active.owner);
    },
    [](Decoder& decoder, const Member& m, uint8_t* owner) {
      auto record = [](Decoder& decoder, const Member& arm, uint8_t* value) {
        decoder.record(*arm.type, pointee(value));
      };
      Union& value = union_at(owner + m.offset);
      pull_tag(decoder, m, sibling(m, m.selector, owner));
      const Member& arm = decoder.select_arm(m, owner, value);
      if (arm.kind == Kind::Record) decoder.pointer(record, arm, value.value);
    },
};
