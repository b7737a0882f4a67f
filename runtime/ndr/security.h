// Security descriptors in their self-relative form (MS-DTYP 2.4). Sizes and offsets are derived
// on encoding; every other byte of a descriptor has a member, so none is lost on the way back.
#pragma once

#include "runtime/ndr/misc.h"

// MS-DTYP 2.4.2.2
struct security_sid {
  uint8_t revision;
  uint32_t sub_authority_count;
  uint8_t authority[6];
  ndr::List<uint32_t> sub_authorities;
};
NDR_DECLARE(security_sid);

// MS-DTYP 2.4.4. An ACE of an unknown type is `type`, `flags` and `data` alone.
struct security_ace {
  uint8_t type;
  uint8_t flags;
  uint32_t access_mask;
  uint32_t object_flags;  // this and the two GUIDs belong to the object ACEs
  GUID* object_type;
  GUID* inherited_object_type;
  security_sid* trustee;
  ndr::Blob data;  // whatever follows
};
NDR_DECLARE(security_ace);

// MS-DTYP 2.4.5
struct security_acl {
  uint8_t revision;
  uint8_t reserved1;
  uint16_t reserved2;
  uint32_t ace_count;
  ndr::List<security_ace> aces;
  ndr::Blob spare;  // room behind the last ACE
};
NDR_DECLARE(security_acl);

// MS-DTYP 2.4.6
struct security_descriptor {
  uint8_t revision;
  uint8_t rm_control;
  uint16_t control;
  security_sid* owner_sid;
  security_sid* group_sid;
  security_acl* sacl;
  security_acl* dacl;
};
NDR_DECLARE(security_descriptor);

// MS-RPRN 2.2.1.2.13
struct sec_desc_buf {
  uint32_t sd_size;
  security_descriptor* sd;
};
NDR_DECLARE(sec_desc_buf);
