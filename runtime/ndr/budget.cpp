#include "runtime/ndr/budget.h"

namespace ndr {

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

Hold Budget::scratch(size_t size) { return array(gavroc::blob_kind, size); }

}  // namespace ndr
