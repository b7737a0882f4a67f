// The records that every DCE/RPC interface uses.
#pragma once

#include "runtime/ndr/describe.h"

// C706 appendix A.
struct GUID {
  uint32_t time_low;
  uint16_t time_mid;
  uint16_t time_hi_and_version;
  uint8_t clock_seq[2];
  uint8_t node[6];

  bool operator==(const GUID&) const = default;
};
NDR_DECLARE(GUID);

// A context handle.
struct policy_handle {
  uint32_t handle_type;
  GUID uuid;
};
NDR_DECLARE(policy_handle);

struct ndr_syntax_id {
  GUID uuid;
  uint32_t if_version;  // the major version in the low half, the minor in the high

  bool operator==(const ndr_syntax_id&) const = default;
};
NDR_DECLARE(ndr_syntax_id);
