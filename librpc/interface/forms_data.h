// Forms and printer configuration data.
#pragma once

#include "librpc/interface/common.h"
#include "runtime/ndr/winreg.h"

// ---- Forms (MS-RPRN 2.2.2.5, 2.2.1.6)

struct spoolss_FormSize {
  uint32_t width;
  uint32_t height;
};
NDR_STRUCT(spoolss_FormSize, Private, number(M(width)), number(M(height)));

struct spoolss_FormArea {
  uint32_t left;
  uint32_t top;
  uint32_t right;
  uint32_t bottom;
};
NDR_STRUCT(spoolss_FormArea,
           Private,
           number(M(left)),
           number(M(top)),
           number(M(right)),
           number(M(bottom)));

struct spoolss_FormInfo1 {
  uint32_t flags;
  Text form_name;
  spoolss_FormSize size;
  spoolss_FormArea area;
};
NDR_STRUCT(spoolss_FormInfo1,
           Flat,
           number(M(flags), spoolss_FormFlags),
           plain_string(M(form_name)),
           record(M(size)),
           record(M(area)));

struct spoolss_FormInfo2 {
  spoolss_FormInfo1 level1;
  Text keyword;
  uint32_t string_type;
  Text mui_dll;
  uint32_t ressource_id;
  Text display_name;
  uint16_t lang_id;
  uint16_t unused;
};
NDR_STRUCT(spoolss_FormInfo2,
           Flat,
           members_of(M(level1)),
           optional_text(M(keyword), plain_chars),
           number(M(string_type), spoolss_FormStringType),
           plain_string(M(mui_dll)),
           number(M(ressource_id)),
           plain_string(M(display_name)),
           number(M(lang_id)),
           number(M(unused)));

NDR_UNION(spoolss_FormInfo,
          Untagged,
          arm(1, holding<spoolss_FormInfo1>("info1")),
          arm(2, holding<spoolss_FormInfo2>("info2")),
          otherwise(nothing));

struct spoolss_AddFormInfo1 {
  uint32_t flags;
  Text form_name;
  spoolss_FormSize size;
  spoolss_FormArea area;
};
NDR_STRUCT(spoolss_AddFormInfo1,
           Private,
           number(M(flags), spoolss_FormFlags),
           optional_text(M(form_name)),
           record(M(size)),
           record(M(area)));

struct spoolss_AddFormInfo2 {
  spoolss_AddFormInfo1 level1;
  Text keyword;
  uint32_t string_type;
  Text mui_dll;
  uint32_t ressource_id;
  Text display_name;
  uint32_t lang_id;
};
NDR_STRUCT(spoolss_AddFormInfo2,
           Private,
           members_of(M(level1)),
           optional_text(M(keyword), chars),
           number(M(string_type), spoolss_FormStringType),
           optional_text(M(mui_dll)),
           number(M(ressource_id)),
           optional_text(M(display_name)),
           number(M(lang_id), uint32_as<Wire::Fit16>));

NDR_UNION(spoolss_AddFormInfo,
          Tagged,
          arm(1, pointer_to<spoolss_AddFormInfo1>("info1")),
          arm(2, pointer_to<spoolss_AddFormInfo2>("info2")));

struct spoolss_AddFormInfoCtr {
  uint32_t level;
  spoolss_AddFormInfo info;
};
NDR_STRUCT(spoolss_AddFormInfoCtr, Public, number(M(level)), choice(M(info), M(level)));

// ---- Printer data

// Never travels.
NDR_UNION(spoolss_PrinterData,
          Untagged,
          arm(REG_NONE, nothing),
          arm(REG_SZ, text(Arm<Text>("string"), plain_utf16)),
          arm(REG_BINARY, blob(Arm<Blob>("binary"))),
          arm(REG_DWORD, number(Arm<uint32_t>("value"))),
          arm(REG_MULTI_SZ, strings(Arm<Strings>("string_array"))),
          otherwise(blob(Arm<Blob>("data"))));

// MS-RPRN 2.2.2.11
struct spoolss_PrinterEnumValues {
  Text value_name;
  uint32_t value_name_len;
  uint32_t type;
  Blob data;
  uint32_t data_length;
};
NDR_STRUCT(spoolss_PrinterEnumValues,
           Flat,
           plain_string(M(value_name)).measured_by(M(value_name_len)).with(InBytes),
           number(M(value_name_len)),
           number(M(type), winreg_Type),
           blob(M(data)).unique().kept().measured_by(M(data_length)).aligned_for(M(type)),
           number(M(data_length)));

// The level is the number of UTF-16 units that the names travel in.
NDR_UNION(spoolss_KeyNames,
          Untagged,
          arm(0, nothing),
          arm(1, nothing),
          otherwise(strings(Arm<Strings>("string_array"))));

extern const ndr::Codec key_names_codec;

// MS-RPRN 2.2.3.10
struct OSRelease {
  uint32_t major;
  uint32_t minor;
  uint32_t build;
  uint32_t platform_id;
  Text extra_string;
};
NDR_ROWS(OSRelease,
         number(M(major)),
         number(M(minor)),
         number(M(build)),
         number(M(platform_id)),
         text_field(M(extra_string), 128, plain_utf16));

struct spoolss_OSVersion {
  uint32_t _ndr_size;
  OSRelease release;
};
NDR_STRUCT(spoolss_OSVersion, Public, number(M(_ndr_size)).always(276), members_of(M(release)));

struct spoolss_OSVersionEx {
  uint32_t _ndr_size;
  OSRelease release;
  uint16_t service_pack_major;
  uint16_t service_pack_minor;
  uint16_t suite_mask;
  uint8_t product_type;
  uint8_t reserved;
};
NDR_STRUCT(spoolss_OSVersionEx,
           Public,
           number(M(_ndr_size)).always(284),
           members_of(M(release)),
           number(M(service_pack_major)),
           number(M(service_pack_minor)),
           number(M(suite_mask)),
           number(M(product_type)),
           number(M(reserved)));

// ---- Operations

struct spoolss_GetPrinterData {
  policy_handle* in_handle;
  Text in_value_name;
  uint32_t out_type;
  List<uint8_t> out_data;
  uint32_t in_offered;
  uint32_t out_needed;
  WERROR result;
};
NDR_CALL(spoolss_GetPrinterData,
         26,
         record(M(in_handle)).ref(),
         text(M(in_value_name)),
         number(M(out_type), winreg_Type).ref(),
         list(M(out_data), M(in_offered)).ref(),
         number(M(in_offered)),
         number(M(out_needed)).ref());

struct spoolss_SetPrinterData {
  policy_handle* in_handle;
  Text in_value_name;
  uint32_t in_type;
  List<uint8_t> in_data;
  uint32_t in_offered;
  WERROR result;
};
NDR_CALL(spoolss_SetPrinterData,
         27,
         record(M(in_handle)).ref(),
         text(M(in_value_name)),
         number(M(in_type), winreg_Type),
         list(M(in_data), M(in_offered)).ref(),
         number(M(in_offered)));

struct spoolss_AddForm {
  policy_handle* in_handle;
  spoolss_AddFormInfoCtr* in_info_ctr;
  WERROR result;
};
NDR_CALL(spoolss_AddForm, 30, record(M(in_handle)).ref(), record(M(in_info_ctr)).ref());

struct spoolss_DeleteForm {
  policy_handle* in_handle;
  Text in_form_name;
  WERROR result;
};
NDR_CALL(spoolss_DeleteForm, 31, record(M(in_handle)).ref(), text(M(in_form_name)));

struct spoolss_GetForm {
  policy_handle* in_handle;
  Text in_form_name;
  Query<spoolss_FormInfo, ndr::OnlyIfFilled> query;
  WERROR result;
};
NDR_CALL(spoolss_GetForm,
         32,
         record(M(in_handle)).ref(),
         text(M(in_form_name)),
         members_of(M(query)));

struct spoolss_SetForm {
  policy_handle* in_handle;
  Text in_form_name;
  spoolss_AddFormInfoCtr* in_info_ctr;
  WERROR result;
};
NDR_CALL(spoolss_SetForm,
         33,
         record(M(in_handle)).ref(),
         text(M(in_form_name)),
         record(M(in_info_ctr)).ref());

struct spoolss_EnumForms {
  policy_handle* in_handle;
  Enumeration<spoolss_FormInfo, ndr::OnlyIfFilled> query;
  WERROR result;
};
NDR_CALL(spoolss_EnumForms, 34, record(M(in_handle)).ref(), members_of(M(query)));

struct spoolss_EnumPrinterData {
  policy_handle* in_handle;
  uint32_t in_enum_index;
  Text out_value_name;
  uint32_t in_value_offered;
  uint32_t out_value_needed;
  uint32_t out_type;
  List<uint8_t> out_data;
  uint32_t in_data_offered;
  uint32_t out_data_needed;
  WERROR result;
};
NDR_CALL(spoolss_EnumPrinterData,
         72,
         record(M(in_handle)).ref(),
         number(M(in_enum_index)),
         text(M(out_value_name)).counted_by(M(in_value_offered)).with(InBytes),
         number(M(in_value_offered)),
         number(M(out_value_needed)).ref(),
         number(M(out_type), winreg_Type).ref(),
         list(M(out_data), M(in_data_offered)).ref(),
         number(M(in_data_offered)),
         number(M(out_data_needed)).ref());

struct spoolss_DeletePrinterData {
  policy_handle* in_handle;
  Text in_value_name;
  WERROR result;
};
NDR_CALL(spoolss_DeletePrinterData, 73, record(M(in_handle)).ref(), text(M(in_value_name)));

struct spoolss_SetPrinterDataEx {
  policy_handle* in_handle;
  Text in_key_name;
  Text in_value_name;
  uint32_t in_type;
  List<uint8_t> in_data;
  uint32_t in_offered;
  WERROR result;
};
NDR_CALL(spoolss_SetPrinterDataEx,
         77,
         record(M(in_handle)).ref(),
         text(M(in_key_name)),
         text(M(in_value_name)),
         number(M(in_type), winreg_Type),
         list(M(in_data), M(in_offered)).ref(),
         number(M(in_offered)));

struct spoolss_GetPrinterDataEx {
  policy_handle* in_handle;
  Text in_key_name;
  Text in_value_name;
  uint32_t out_type;
  List<uint8_t> out_data;
  uint32_t in_offered;
  uint32_t out_needed;
  WERROR result;
};
NDR_CALL(spoolss_GetPrinterDataEx,
         78,
         record(M(in_handle)).ref(),
         text(M(in_key_name)),
         text(M(in_value_name)),
         number(M(out_type), winreg_Type).ref(),
         list(M(out_data), M(in_offered)).ref(),
         number(M(in_offered)),
         number(M(out_needed)).ref());

struct spoolss_EnumPrinterDataEx {
  policy_handle* in_handle;
  Text in_key_name;
  uint32_t in_offered;
  uint32_t out_count;
  List<spoolss_PrinterEnumValues> out_info;
  uint32_t out_needed;
  WERROR result;
};
NDR_CALL(spoolss_EnumPrinterDataEx,
         79,
         record(M(in_handle)).ref(),
         text(M(in_key_name)),
         number(M(in_offered)),
         number(M(out_count)).ref().sent_after(M(out_needed)),
         list(M(out_info), M(out_count))
             .ref_to_unique()
             .in_buffer(M(in_offered))
             .with(NoPointer)
             .with(OnlyIfFilled),
         number(M(out_needed)).ref());

struct spoolss_EnumPrinterKey {
  policy_handle* in_handle;
  Text in_key_name;
  uint32_t out__ndr_size;
  spoolss_KeyNames out_key_buffer;
  uint32_t in_offered;
  uint32_t out_needed;
  WERROR result;
};
NDR_CALL(spoolss_EnumPrinterKey,
         80,
         record(M(in_handle)).ref(),
         text(M(in_key_name)),
         number(M(out__ndr_size), uint32_as<Wire::Conformance>).ref(),
         choice(M(out_key_buffer), M(out__ndr_size)).ref().with(key_names_codec),
         number(M(in_offered)),
         number(M(out_needed)).ref());

struct spoolss_DeletePrinterDataEx {
  policy_handle* in_handle;
  Text in_key_name;
  Text in_value_name;
  WERROR result;
};
NDR_CALL(spoolss_DeletePrinterDataEx,
         81,
         record(M(in_handle)).ref(),
         text(M(in_key_name)),
         text(M(in_value_name)));

struct spoolss_DeletePrinterKey {
  policy_handle* in_handle;
  Text in_key_name;
  WERROR result;
};
NDR_CALL(spoolss_DeletePrinterKey, 82, record(M(in_handle)).ref(), text(M(in_key_name)));
