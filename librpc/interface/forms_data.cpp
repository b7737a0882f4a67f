#include "librpc/interface/forms_data.h"

#include "runtime/ndr/decoder.h"
#include "runtime/ndr/encoder.h"

using namespace ndr;

// The names, then unused room. The units travel also at the levels that are too short for a name.
constinit const Codec key_names_codec{
    [](Encoder& encoder, const Member& m, const uint8_t* owner) {
      const uint32_t units = sibling(m, m.selector, owner);
      const std::string_view names =
          strings_at(active_arm(*m.type, units, union_at(owner + m.offset)).owner);
      // The NUL that ends the list must fit as well.
      require(names.empty() || utf16_length(names) < units, Error::NoRoom);
      encoder.padded_text(names, units);
    },
    [](Decoder& decoder, const Member& m, uint8_t* owner) {
      Union& value = union_at(owner + m.offset);
      Hold names = decoder.strings(sibling(m, m.selector, owner));
      if (decoder.select_arm(m, owner, value).kind == Kind::Strings)
        replace(value.value, std::move(names));
    },
};
