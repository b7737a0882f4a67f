#include "runtime/ndr/misc.h"

#include <cstdio>

namespace {

std::string guid_text(const void* value) {
  const auto& guid = *static_cast<const GUID*>(value);
  char text[37];
  int at = std::snprintf(text,
                         sizeof text,
                         "%08x-%04x-%04x-%02x%02x-",
                         guid.time_low,
                         guid.time_mid,
                         guid.time_hi_and_version,
                         guid.clock_seq[0],
                         guid.clock_seq[1]);
  for (const uint8_t byte : guid.node) at += std::snprintf(text + at, 3, "%02x", byte);
  return text;
}

constexpr ndr::Traits guid_traits{.is_public = true, .to_text = guid_text};

}  // namespace

NDR_DEFINE(GUID,
           guid_traits,
           number(M(time_low)),
           number(M(time_mid)),
           number(M(time_hi_and_version)),
           numbers(M(clock_seq)),
           numbers(M(node)));
NDR_DEFINE(policy_handle, Public, number(M(handle_type)), record(M(uuid)));
NDR_DEFINE(ndr_syntax_id, Public, record(M(uuid)), number(M(if_version)));
