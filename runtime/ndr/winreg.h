// The types of registry values, which printer data shares (MS-RPRN 2.2.3.9).
#pragma once

#include "runtime/ndr/describe.h"

enum : uint32_t {
  REG_NONE,
  REG_SZ,
  REG_EXPAND_SZ,
  REG_BINARY,
  REG_DWORD,
  REG_DWORD_BIG_ENDIAN,
  REG_LINK,
  REG_MULTI_SZ,
  REG_RESOURCE_LIST,
  REG_FULL_RESOURCE_DESCRIPTOR,
  REG_RESOURCE_REQUIREMENTS_LIST,
  REG_QWORD,
};

NDR_ENUM(winreg_Type,
         Natural,
         {"REG_NONE", REG_NONE},
         {"REG_SZ", REG_SZ},
         {"REG_EXPAND_SZ", REG_EXPAND_SZ},
         {"REG_BINARY", REG_BINARY},
         {"REG_DWORD", REG_DWORD},
         {"REG_DWORD_BIG_ENDIAN", REG_DWORD_BIG_ENDIAN},
         {"REG_LINK", REG_LINK},
         {"REG_MULTI_SZ", REG_MULTI_SZ},
         {"REG_RESOURCE_LIST", REG_RESOURCE_LIST},
         {"REG_FULL_RESOURCE_DESCRIPTOR", REG_FULL_RESOURCE_DESCRIPTOR},
         {"REG_RESOURCE_REQUIREMENTS_LIST", REG_RESOURCE_REQUIREMENTS_LIST},
         {"REG_QWORD", REG_QWORD});
