// Printer information and printer management.
#pragma once

#include "librpc/interface/handles.h"

// All of level 0 but the two names.
struct PrinterCounters {
  uint32_t cjobs;
  uint32_t total_jobs;
  uint32_t total_bytes;
  spoolss_Time time;
  uint32_t global_counter;
  uint32_t total_pages;
  uint32_t version;
  uint32_t free_build;
  uint32_t spooling;
  uint32_t max_spooling;
  uint32_t session_counter;
  uint32_t num_error_out_of_paper;
  uint32_t num_error_not_ready;
  uint32_t job_error;
  uint32_t number_of_processors;
  uint32_t processor_type;
  uint32_t high_part_total_bytes;
  uint32_t change_id;
  WERROR last_error;
  uint32_t status;
  uint32_t enumerate_network_printers;
  uint32_t c_setprinter;
  uint32_t processor_architecture;
  uint16_t processor_level;
  uint32_t ref_ic;
  uint32_t reserved2;
  uint32_t reserved3;
};
NDR_ROWS(PrinterCounters,
         number(M(cjobs)),
         number(M(total_jobs)),
         number(M(total_bytes)),
         record(M(time)),
         number(M(global_counter)),
         number(M(total_pages)),
         number(M(version)),
         number(M(free_build), spoolss_Build),
         number(M(spooling)),
         number(M(max_spooling)),
         number(M(session_counter)),
         number(M(num_error_out_of_paper)),
         number(M(num_error_not_ready)),
         number(M(job_error), spoolss_JobStatus),
         number(M(number_of_processors)),
         number(M(processor_type), spoolss_ProcessorType),
         number(M(high_part_total_bytes)),
         number(M(change_id)),
         number(M(last_error)),
         number(M(status), spoolss_PrinterStatus),
         number(M(enumerate_network_printers)),
         number(M(c_setprinter)),
         number(M(processor_architecture), spoolss_ProcessorArchitecture),
         number(M(processor_level)),
         number(M(ref_ic)),
         number(M(reserved2)),
         number(M(reserved3)));

// The numbers of level 2.
struct PrinterState {
  uint32_t attributes;
  uint32_t priority;
  uint32_t defaultpriority;
  uint32_t starttime;
  uint32_t untiltime;
  uint32_t status;
  uint32_t cjobs;
  uint32_t averageppm;
};
NDR_ROWS(PrinterState,
         number(M(attributes), spoolss_PrinterAttributes),
         number(M(priority)),
         number(M(defaultpriority)),
         number(M(starttime)),
         number(M(untiltime)),
         number(M(status), spoolss_PrinterStatus),
         number(M(cjobs)),
         number(M(averageppm)));

// ---- What a server reports (MS-RPRN 2.2.2.9)

inline constexpr ndr::Traits FlatPrinter{.layout = ndr::Layout::Flat,
                                         .is_public = true,
                                         .granule = 4};

struct spoolss_PrinterInfo0 {
  Text printername;
  Text servername;
  PrinterCounters counters;
};
NDR_STRUCT(spoolss_PrinterInfo0,
           FlatPrinter,
           plain_string(M(printername)),
           plain_string(M(servername)),
           members_of(M(counters)));

struct spoolss_PrinterInfo1 {
  uint32_t flags;
  Text description;
  Text name;
  Text comment;
};
NDR_STRUCT(spoolss_PrinterInfo1,
           FlatPrinter,
           number(M(flags), spoolss_EnumPrinterFlags),
           plain_string(M(description)),
           plain_string(M(name)),
           plain_string(M(comment)));

struct spoolss_PrinterInfo2 {
  Text servername;
  Text printername;
  Text sharename;
  Text portname;
  Text drivername;
  Text comment;
  Text location;
  spoolss_DeviceMode* devmode;
  Text sepfile;
  Text printprocessor;
  Text datatype;
  Text parameters;
  security_descriptor* secdesc;
  PrinterState state;
};
NDR_STRUCT(spoolss_PrinterInfo2,
           FlatPrinter,
           plain_string(M(servername)),
           plain_string(M(printername)),
           plain_string(M(sharename)),
           plain_string(M(portname)),
           plain_string(M(drivername)),
           plain_string(M(comment)),
           plain_string(M(location)),
           record(M(devmode)),
           plain_string(M(sepfile)),
           plain_string(M(printprocessor)),
           plain_string(M(datatype)),
           plain_string(M(parameters)),
           spoolss_security_descriptor(M(secdesc)),
           members_of(M(state)));

struct spoolss_PrinterInfo3 {
  security_descriptor* secdesc;
};
NDR_STRUCT(spoolss_PrinterInfo3, FlatPrinter, spoolss_security_descriptor(M(secdesc)));

struct spoolss_PrinterInfo4 {
  Text printername;
  Text servername;
  uint32_t attributes;
};
NDR_STRUCT(spoolss_PrinterInfo4,
           FlatPrinter,
           plain_string(M(printername)),
           plain_string(M(servername)),
           number(M(attributes), spoolss_PrinterAttributes));

struct spoolss_PrinterInfo5 {
  Text printername;
  Text portname;
  uint32_t attributes;
  uint32_t device_not_selected_timeout;
  uint32_t transmission_retry_timeout;
};
NDR_STRUCT(spoolss_PrinterInfo5,
           FlatPrinter,
           plain_string(M(printername)),
           plain_string(M(portname)),
           number(M(attributes), spoolss_PrinterAttributes),
           number(M(device_not_selected_timeout)),
           number(M(transmission_retry_timeout)));

struct spoolss_PrinterInfo6 {
  uint32_t status;
};
NDR_STRUCT(spoolss_PrinterInfo6, FlatPrinter, number(M(status), spoolss_PrinterStatus));

struct spoolss_PrinterInfo7 {
  Text guid;
  uint32_t action;
};
NDR_STRUCT(spoolss_PrinterInfo7,
           FlatPrinter,
           plain_string(M(guid)),
           number(M(action), spoolss_DsPrintAction));

struct spoolss_DeviceModeInfo {
  spoolss_DeviceMode* devmode;
};
NDR_STRUCT(spoolss_DeviceModeInfo, Private, record(M(devmode)));

NDR_UNION(spoolss_PrinterInfo,
          Untagged,
          arm(0, holding<spoolss_PrinterInfo0>("info0")),
          arm(1, holding<spoolss_PrinterInfo1>("info1")),
          arm(2, holding<spoolss_PrinterInfo2>("info2")),
          arm(3, holding<spoolss_PrinterInfo3>("info3")),
          arm(4, holding<spoolss_PrinterInfo4>("info4")),
          arm(5, holding<spoolss_PrinterInfo5>("info5")),
          arm(6, holding<spoolss_PrinterInfo6>("info6")),
          arm(7, holding<spoolss_PrinterInfo7>("info7")),
          arm(8, holding<spoolss_DeviceModeInfo>("info8")),
          arm(9, holding<spoolss_DeviceModeInfo>("info9")),
          otherwise(nothing));

// ---- What a client sends (MS-RPRN 2.2.1.10)

struct spoolss_SetPrinterInfo0 {
  Text servername;
  Text printername;
  PrinterCounters counters;
};
NDR_STRUCT(spoolss_SetPrinterInfo0,
           Private,
           optional_text(M(servername)).sent_after(M(printername)),
           optional_text(M(printername)),
           members_of(M(counters)));

struct spoolss_SetPrinterInfo1 {
  uint32_t flags;
  Text description;
  Text name;
  Text comment;
};
NDR_STRUCT(spoolss_SetPrinterInfo1,
           Private,
           number(M(flags), spoolss_PrinterAttributes),
           optional_text(M(description)),
           optional_text(M(name)),
           optional_text(M(comment)));

struct spoolss_SetPrinterInfo2 {
  Text servername;
  Text printername;
  Text sharename;
  Text portname;
  Text drivername;
  Text comment;
  Text location;
  uint32_t devmode_ptr;
  Text sepfile;
  Text printprocessor;
  Text datatype;
  Text parameters;
  uint32_t secdesc_ptr;
  PrinterState state;
};
NDR_STRUCT(spoolss_SetPrinterInfo2,
           Private,
           optional_text(M(servername)),
           optional_text(M(printername)),
           optional_text(M(sharename)),
           optional_text(M(portname)),
           optional_text(M(drivername)),
           optional_text(M(comment)),
           optional_text(M(location)),
           number(M(devmode_ptr), uint3264),
           optional_text(M(sepfile)),
           optional_text(M(printprocessor)),
           optional_text(M(datatype)),
           optional_text(M(parameters)),
           number(M(secdesc_ptr), uint3264),
           members_of(M(state)));

struct spoolss_SetPrinterInfo3 {
  uint32_t sec_desc_ptr;
};
NDR_STRUCT(spoolss_SetPrinterInfo3, Private, number(M(sec_desc_ptr), uint3264));

struct spoolss_SetPrinterInfo4 {
  Text printername;
  Text servername;
  uint32_t attributes;
};
NDR_STRUCT(spoolss_SetPrinterInfo4,
           Private,
           optional_text(M(printername)),
           optional_text(M(servername)),
           number(M(attributes), spoolss_PrinterAttributes));

struct spoolss_SetPrinterInfo5 {
  Text printername;
  Text portname;
  uint32_t attributes;
  uint32_t device_not_selected_timeout;
  uint32_t transmission_retry_timeout;
};
NDR_STRUCT(spoolss_SetPrinterInfo5,
           Private,
           optional_text(M(printername)),
           optional_text(M(portname)),
           number(M(attributes), spoolss_PrinterAttributes),
           number(M(device_not_selected_timeout)),
           number(M(transmission_retry_timeout)));

struct spoolss_SetPrinterInfo6 {
  uint32_t status;
};
NDR_STRUCT(spoolss_SetPrinterInfo6, Private, number(M(status), spoolss_PrinterStatus));

struct spoolss_SetPrinterInfo7 {
  Text guid;
  uint32_t action;
};
NDR_STRUCT(spoolss_SetPrinterInfo7,
           Private,
           optional_text(M(guid)),
           number(M(action), spoolss_DsPrintAction));

struct spoolss_SetPrinterInfo8 {
  uint32_t devmode_ptr;
};
NDR_STRUCT(spoolss_SetPrinterInfo8, Private, number(M(devmode_ptr), uint3264));

struct spoolss_SetPrinterInfo9 {
  uint32_t devmode_ptr;
};
NDR_STRUCT(spoolss_SetPrinterInfo9, Private, number(M(devmode_ptr), uint3264));

NDR_UNION(spoolss_SetPrinterInfo,
          Tagged,
          arm(0, pointer_to<spoolss_SetPrinterInfo0>("info0")),
          arm(1, pointer_to<spoolss_SetPrinterInfo1>("info1")),
          arm(2, pointer_to<spoolss_SetPrinterInfo2>("info2")),
          arm(3, pointer_to<spoolss_SetPrinterInfo3>("info3")),
          arm(4, pointer_to<spoolss_SetPrinterInfo4>("info4")),
          arm(5, pointer_to<spoolss_SetPrinterInfo5>("info5")),
          arm(6, pointer_to<spoolss_SetPrinterInfo6>("info6")),
          arm(7, pointer_to<spoolss_SetPrinterInfo7>("info7")),
          arm(8, pointer_to<spoolss_SetPrinterInfo8>("info8")),
          arm(9, pointer_to<spoolss_SetPrinterInfo9>("info9")),
          otherwise(nothing));

struct spoolss_SetPrinterInfoCtr {
  uint32_t level;
  spoolss_SetPrinterInfo info;
};
NDR_STRUCT(spoolss_SetPrinterInfoCtr, Public, number(M(level)), choice(M(info), M(level)));

// ---- Operations

struct PrinterContainers {
  spoolss_SetPrinterInfoCtr* in_info_ctr;
  spoolss_DevmodeContainer* in_devmode_ctr;
  sec_desc_buf* in_secdesc_ctr;
};
NDR_ROWS(PrinterContainers,
         record(M(in_info_ctr)).ref(),
         record(M(in_devmode_ctr)).ref(),
         record(M(in_secdesc_ctr)).ref());

struct spoolss_EnumPrinters {
  uint32_t in_flags;
  Text in_server;
  Enumeration<spoolss_PrinterInfo> query;
  WERROR result;
};
NDR_CALL(spoolss_EnumPrinters,
         0,
         number(M(in_flags), spoolss_EnumPrinterFlags),
         optional_text(M(in_server)),
         members_of(M(query)));

struct spoolss_AddPrinter {
  Text in_server;
  PrinterContainers containers;
  policy_handle* out_handle;
  WERROR result;
};
NDR_CALL(spoolss_AddPrinter,
         5,
         optional_text(M(in_server)),
         members_of(M(containers)),
         record(M(out_handle)).ref());

struct spoolss_DeletePrinter {
  policy_handle* in_handle;
  WERROR result;
};
NDR_CALL(spoolss_DeletePrinter, 6, record(M(in_handle)).ref());

struct spoolss_SetPrinter {
  policy_handle* in_handle;
  PrinterContainers containers;
  uint32_t in_command;
  WERROR result;
};
NDR_CALL(spoolss_SetPrinter,
         7,
         record(M(in_handle)).ref(),
         members_of(M(containers)),
         number(M(in_command), spoolss_PrinterControl));

struct spoolss_GetPrinter {
  policy_handle* in_handle;
  Query<spoolss_PrinterInfo> query;
  WERROR result;
};
NDR_CALL(spoolss_GetPrinter, 8, record(M(in_handle)).ref(), members_of(M(query)));

struct spoolss_ResetPrinter {
  policy_handle* in_handle;
  Text in_data_type;
  spoolss_DevmodeContainer* in_devmode_ctr;
  WERROR result;
};
NDR_CALL(spoolss_ResetPrinter,
         52,
         record(M(in_handle)).ref(),
         optional_text(M(in_data_type)),
         record(M(in_devmode_ctr)).ref());

struct spoolss_AddPrinterEx {
  Text in_server;
  PrinterContainers containers;
  spoolss_UserLevelCtr* in_userlevel_ctr;
  policy_handle* out_handle;
  WERROR result;
};
NDR_CALL(spoolss_AddPrinterEx,
         70,
         optional_text(M(in_server)),
         members_of(M(containers)),
         record(M(in_userlevel_ctr)).ref(),
         record(M(out_handle)).ref());
