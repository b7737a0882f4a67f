// Printer drivers.
#pragma once

#include "librpc/interface/common.h"

// ---- What a server reports (MS-RPRN 2.2.2.4)

struct DriverRelease {
  uint64_t driver_date;
  uint64_t driver_version;
  Text manufacturer_name;
  Text manufacturer_url;
  Text hardware_id;
  Text provider;
};
NDR_ROWS(DriverRelease,
         number(M(driver_date), NTTIME),
         number(M(driver_version)),
         plain_string(M(manufacturer_name)),
         plain_string(M(manufacturer_url)),
         plain_string(M(hardware_id)),
         plain_string(M(provider)));

struct spoolss_DriverInfo1 {
  Text driver_name;
};
NDR_STRUCT(spoolss_DriverInfo1, Flat, plain_string(M(driver_name)));

struct spoolss_DriverInfo2 {
  uint32_t version;
  Text driver_name;
  Text architecture;
  Text driver_path;
  Text data_file;
  Text config_file;
};
NDR_STRUCT(spoolss_DriverInfo2,
           Flat,
           number(M(version), spoolss_DriverOSVersion),
           plain_string(M(driver_name)),
           plain_string(M(architecture)),
           plain_string(M(driver_path)),
           plain_string(M(data_file)),
           plain_string(M(config_file)));

struct spoolss_DriverInfo3 {
  spoolss_DriverInfo2 level2;
  Text help_file;
  Strings dependent_files;
  Text monitor_name;
  Text default_datatype;
};
NDR_STRUCT(spoolss_DriverInfo3,
           Flat,
           members_of(M(level2)),
           plain_string(M(help_file)),
           strings(M(dependent_files)).unique(),
           plain_string(M(monitor_name)),
           plain_string(M(default_datatype)));

struct spoolss_DriverInfo4 {
  spoolss_DriverInfo3 level3;
  Strings previous_names;
};
NDR_STRUCT(spoolss_DriverInfo4, Flat, members_of(M(level3)), strings(M(previous_names)).unique());

struct spoolss_DriverInfo5 {
  spoolss_DriverInfo2 level2;
  uint32_t driver_attributes;
  uint32_t config_version;
  uint32_t driver_version;
};
NDR_STRUCT(spoolss_DriverInfo5,
           Flat,
           members_of(M(level2)),
           number(M(driver_attributes), spoolss_DriverAttributes),
           number(M(config_version)),
           number(M(driver_version)));

struct spoolss_DriverInfo6 {
  spoolss_DriverInfo4 level4;
  DriverRelease release;
};
NDR_STRUCT(spoolss_DriverInfo6, Flat, members_of(M(level4)), members_of(M(release)));

struct spoolss_DriverInfo7 {
  uint32_t size;
  uint32_t version;
  Text driver_name;
  Text inf_name;
  Text install_source_root;
};
NDR_STRUCT(spoolss_DriverInfo7,
           Flat,
           number(M(size)),
           number(M(version), spoolss_DriverOSVersion),
           plain_string(M(driver_name)),
           plain_string(M(inf_name)),
           plain_string(M(install_source_root)));

struct spoolss_DriverInfo8 {
  spoolss_DriverInfo6 level6;
  Text print_processor;
  Text vendor_setup;
  Strings color_profiles;
  Text inf_path;
  uint32_t printer_driver_attributes;
  Strings core_driver_dependencies;
  uint64_t min_inbox_driver_ver_date;
  uint64_t min_inbox_driver_ver_version;
};
NDR_STRUCT(spoolss_DriverInfo8,
           Flat,
           members_of(M(level6)),
           plain_string(M(print_processor)),
           plain_string(M(vendor_setup)),
           strings(M(color_profiles)).unique(),
           plain_string(M(inf_path)),
           number(M(printer_driver_attributes), spoolss_DriverAttributes),
           strings(M(core_driver_dependencies)).unique(),
           number(M(min_inbox_driver_ver_date), NTTIME),
           number(M(min_inbox_driver_ver_version)));

struct spoolss_DriverFileInfo {
  Text file_name;
  uint32_t file_type;
  uint32_t file_version;
};
NDR_STRUCT(spoolss_DriverFileInfo,
           Flat,
           plain_string(M(file_name)),
           number(M(file_type), spoolss_DriverFileType),
           number(M(file_version)));

struct spoolss_DriverInfo101 {
  uint32_t version;
  Text driver_name;
  Text architecture;
  List<spoolss_DriverFileInfo> file_info;
  uint32_t file_count;
  Text monitor_name;
  Text default_datatype;
  Strings previous_names;
  DriverRelease release;
};
NDR_STRUCT(spoolss_DriverInfo101,
           Flat,
           number(M(version), spoolss_DriverOSVersion),
           plain_string(M(driver_name)),
           plain_string(M(architecture)),
           list(M(file_info), M(file_count)).unique(),
           number(M(file_count)),
           plain_string(M(monitor_name)),
           plain_string(M(default_datatype)),
           strings(M(previous_names)).unique(),
           members_of(M(release)));

NDR_UNION(spoolss_DriverInfo,
          Untagged,
          arm(1, holding<spoolss_DriverInfo1>("info1")),
          arm(2, holding<spoolss_DriverInfo2>("info2")),
          arm(3, holding<spoolss_DriverInfo3>("info3")),
          arm(4, holding<spoolss_DriverInfo4>("info4")),
          arm(5, holding<spoolss_DriverInfo5>("info5")),
          arm(6, holding<spoolss_DriverInfo6>("info6")),
          arm(7, holding<spoolss_DriverInfo7>("info7")),
          arm(8, holding<spoolss_DriverInfo8>("info8")),
          arm(101, holding<spoolss_DriverInfo101>("info101")),
          otherwise(nothing));

// MS-RPRN 3.1.4.1.7
struct spoolss_DriverDirectoryInfo1 {
  Text directory_name;
};
NDR_STRUCT(spoolss_DriverDirectoryInfo1, opaque(bare_text), text(M(directory_name), plain_utf16));

NDR_UNION(spoolss_DriverDirectoryInfo,
          Untagged,
          otherwise(holding<spoolss_DriverDirectoryInfo1>("info1")));

// MS-RPRN 2.2.2.13
struct spoolss_CorePrinterDriver {
  GUID core_driver_guid;
  uint64_t driver_date;
  uint64_t driver_version;
  Text szPackageID;
};
NDR_STRUCT(spoolss_CorePrinterDriver,
           Public,
           record(M(core_driver_guid)),
           number(M(driver_date), NTTIME),
           number(M(driver_version)),
           text_field(M(szPackageID), 260));

// ---- What a client sends (MS-RPRN 2.2.1.5)

struct spoolss_StringArray {
  uint32_t _ndr_size;
  Strings string;
};
NDR_STRUCT(spoolss_StringArray,
           Public,
           number(M(_ndr_size), uint32_as<Wire::Conformance>),
           strings(M(string)).measured_by(M(_ndr_size)).with(NoConformance));

struct spoolss_AddDriverInfo1 {
  Text driver_name;
};
NDR_STRUCT(spoolss_AddDriverInfo1, Private, optional_text(M(driver_name)));

struct spoolss_AddDriverInfo2 {
  uint32_t version;
  Text driver_name;
  Text architecture;
  Text driver_path;
  Text data_file;
  Text config_file;
};
NDR_STRUCT(spoolss_AddDriverInfo2,
           Private,
           number(M(version), spoolss_DriverOSVersion),
           optional_text(M(driver_name)),
           optional_text(M(architecture)),
           optional_text(M(driver_path)),
           optional_text(M(data_file)),
           optional_text(M(config_file)));

struct spoolss_AddDriverInfo3 {
  spoolss_AddDriverInfo2 level2;
  Text help_file;
  Text monitor_name;
  Text default_datatype;
  uint32_t _ndr_size_dependent_files;
  spoolss_StringArray* dependent_files;
};
NDR_STRUCT(spoolss_AddDriverInfo3,
           Private,
           members_of(M(level2)),
           optional_text(M(help_file)),
           optional_text(M(monitor_name)),
           optional_text(M(default_datatype)),
           number(M(_ndr_size_dependent_files)),
           record(M(dependent_files)).measured_by(M(_ndr_size_dependent_files)));

struct spoolss_AddDriverInfo4 {
  spoolss_AddDriverInfo3 level3;
  uint32_t _ndr_size_previous_names;
  spoolss_StringArray* previous_names;
};
NDR_STRUCT(spoolss_AddDriverInfo4,
           Private,
           members_of(M(level3)),
           number(M(_ndr_size_previous_names)),
           record(M(previous_names)).measured_by(M(_ndr_size_previous_names)));

// No container takes this level.
struct spoolss_AddDriverInfo5 {
  spoolss_AddDriverInfo2 level2;
  uint32_t driver_attributes;
  uint32_t config_version;
  uint32_t driver_version;
};
NDR_STRUCT(spoolss_AddDriverInfo5,
           Private,
           members_of(M(level2)),
           number(M(driver_attributes), spoolss_DriverAttributes),
           number(M(config_version)),
           number(M(driver_version)));

struct spoolss_AddDriverInfo6 {
  spoolss_AddDriverInfo4 level4;
  uint64_t driver_date;
  uint64_t driver_version;
  Text manufacturer_name;
  Text manufacturer_url;
  Text hardware_id;
  Text provider;
};
NDR_STRUCT(spoolss_AddDriverInfo6,
           Private,
           members_of(M(level4)),
           number(M(driver_date), NTTIME),
           number(M(driver_version)),
           optional_text(M(manufacturer_name)),
           optional_text(M(manufacturer_url)),
           optional_text(M(hardware_id)),
           optional_text(M(provider)));

struct spoolss_AddDriverInfo8 {
  spoolss_AddDriverInfo6 level6;
  Text print_processor;
  Text vendor_setup;
  uint32_t _ndr_size_color_profiles;
  spoolss_StringArray* color_profiles;
  Text inf_path;
  uint32_t printer_driver_attributes;
  uint32_t _ndr_size_core_driver_dependencies;
  spoolss_StringArray* core_driver_dependencies;
  uint64_t min_inbox_driver_ver_date;
  uint64_t min_inbox_driver_ver_version;
};
NDR_STRUCT(spoolss_AddDriverInfo8,
           Private,
           members_of(M(level6)),
           optional_text(M(print_processor)),
           optional_text(M(vendor_setup)),
           number(M(_ndr_size_color_profiles)),
           record(M(color_profiles)).measured_by(M(_ndr_size_color_profiles)),
           optional_text(M(inf_path)),
           number(M(printer_driver_attributes), spoolss_DriverAttributes),
           number(M(_ndr_size_core_driver_dependencies)),
           record(M(core_driver_dependencies)).measured_by(M(_ndr_size_core_driver_dependencies)),
           number(M(min_inbox_driver_ver_date), NTTIME),
           number(M(min_inbox_driver_ver_version)));

NDR_UNION(spoolss_AddDriverInfo,
          Tagged,
          arm(1, pointer_to<spoolss_AddDriverInfo1>("info1")),
          arm(2, pointer_to<spoolss_AddDriverInfo2>("info2")),
          arm(3, pointer_to<spoolss_AddDriverInfo3>("info3")),
          arm(4, pointer_to<spoolss_AddDriverInfo4>("info4")),
          arm(6, pointer_to<spoolss_AddDriverInfo6>("info6")),
          arm(8, pointer_to<spoolss_AddDriverInfo8>("info8")));

struct spoolss_AddDriverInfoCtr {
  uint32_t level;
  spoolss_AddDriverInfo info;
};
NDR_STRUCT(spoolss_AddDriverInfoCtr, Public, number(M(level)), choice(M(info), M(level)));

// ---- Operations

struct spoolss_AddPrinterDriver {
  Text in_servername;
  spoolss_AddDriverInfoCtr* in_info_ctr;
  WERROR result;
};
NDR_CALL(spoolss_AddPrinterDriver,
         9,
         optional_text(M(in_servername)),
         record(M(in_info_ctr)).ref());

struct spoolss_EnumPrinterDrivers {
  Text in_server;
  Text in_environment;
  Enumeration<spoolss_DriverInfo> query;
  WERROR result;
};
NDR_CALL(spoolss_EnumPrinterDrivers,
         10,
         optional_text(M(in_server)),
         optional_text(M(in_environment)),
         members_of(M(query)));

struct spoolss_GetPrinterDriver {
  policy_handle* in_handle;
  Text in_architecture;
  Query<spoolss_DriverInfo> query;
  WERROR result;
};
NDR_CALL(spoolss_GetPrinterDriver,
         11,
         record(M(in_handle)).ref(),
         optional_text(M(in_architecture)),
         members_of(M(query)));

struct spoolss_GetPrinterDriverDirectory {
  Text in_server;
  Text in_environment;
  Query<spoolss_DriverDirectoryInfo> query;
  WERROR result;
};
NDR_CALL(spoolss_GetPrinterDriverDirectory,
         12,
         optional_text(M(in_server)),
         optional_text(M(in_environment)),
         members_of(M(query)));

struct spoolss_DeletePrinterDriver {
  Text in_server;
  Text in_architecture;
  Text in_driver;
  WERROR result;
};
NDR_CALL(spoolss_DeletePrinterDriver,
         13,
         optional_text(M(in_server)),
         text(M(in_architecture)),
         text(M(in_driver)));

struct spoolss_GetPrinterDriver2 {
  policy_handle* in_handle;
  Text in_architecture;
  uint32_t in_level;
  Blob in_buffer;
  uint32_t in_offered;
  uint32_t in_client_major_version;
  uint32_t in_client_minor_version;
  spoolss_DriverInfo* out_info;
  uint32_t out_needed;
  uint32_t out_server_major_version;
  uint32_t out_server_minor_version;
  WERROR result;
};
NDR_CALL(spoolss_GetPrinterDriver2,
         53,
         record(M(in_handle)).ref(),
         optional_text(M(in_architecture)),
         number(M(in_level)),
         blob(M(in_buffer)).unique(),
         number(M(in_offered)),
         number(M(in_client_major_version)),
         number(M(in_client_minor_version)),
         choice(M(out_info), M(in_level)).in_buffer(M(in_offered)),
         number(M(out_needed)).ref(),
         number(M(out_server_major_version)).ref(),
         number(M(out_server_minor_version)).ref());

struct spoolss_DeletePrinterDriverEx {
  Text in_server;
  Text in_architecture;
  Text in_driver;
  uint32_t in_delete_flags;
  uint32_t in_version;
  WERROR result;
};
NDR_CALL(spoolss_DeletePrinterDriverEx,
         84,
         optional_text(M(in_server)),
         text(M(in_architecture)),
         text(M(in_driver)),
         number(M(in_delete_flags), spoolss_DeleteDriverFlags),
         number(M(in_version)));

struct spoolss_AddPrinterDriverEx {
  Text in_servername;
  spoolss_AddDriverInfoCtr* in_info_ctr;
  uint32_t in_flags;
  WERROR result;
};
NDR_CALL(spoolss_AddPrinterDriverEx,
         89,
         optional_text(M(in_servername)),
         record(M(in_info_ctr)).ref(),
         number(M(in_flags), spoolss_AddPrinterDriverExFlags));

struct spoolss_GetCorePrinterDrivers {
  Text in_servername;
  Text in_architecture;
  uint32_t in_core_driver_size;
  List<uint16_t> in_core_driver_dependencies;
  uint32_t in_core_printer_driver_count;
  List<spoolss_CorePrinterDriver> out_core_printer_drivers;
  HRESULT result;
};
NDR_CALL(
    spoolss_GetCorePrinterDrivers,
    102,
    optional_text(M(in_servername)),
    text(M(in_architecture)).ref(),
    number(M(in_core_driver_size)),
    list(M(in_core_driver_dependencies), M(in_core_driver_size)).ref(),
    number(M(in_core_printer_driver_count)),
    list(M(out_core_printer_drivers), M(in_core_printer_driver_count)).ref().with(PaddedWhenEmpty));

// The request's `driver_package_cab` only sets the room for the answer (MS-RPRN 3.1.4.4.10).
struct spoolss_GetPrinterDriverPackagePath {
  Text in_servername;
  Text in_architecture;
  Text in_language;
  Text in_package_id;
  Text in_driver_package_cab;
  Text out_driver_package_cab;
  uint32_t in_driver_package_cab_size;
  uint32_t out_required;
  HRESULT result;
};
NDR_CALL(spoolss_GetPrinterDriverPackagePath,
         104,
         optional_text(M(in_servername)),
         text(M(in_architecture)).ref(),
         optional_text(M(in_language)),
         text(M(in_package_id)).ref(),
         optional_text(M(in_driver_package_cab)).counted_by(M(in_driver_package_cab_size)),
         optional_text(M(out_driver_package_cab)).counted_by(M(in_driver_package_cab_size)),
         number(M(in_driver_package_cab_size)),
         number(M(out_required)).ref());
