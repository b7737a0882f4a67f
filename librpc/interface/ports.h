// Ports, monitors, print processors and per-machine connections.
#pragma once

#include "librpc/interface/printers.h"

// ---- Ports as a server reports them (MS-RPRN 2.2.2.8)

struct spoolss_PortInfo1 {
  Text port_name;
};
NDR_STRUCT(spoolss_PortInfo1, Flat, plain_string(M(port_name)));

struct spoolss_PortInfo2 {
  Text port_name;
  Text monitor_name;
  Text description;
  uint32_t port_type;
  uint32_t reserved;
};
NDR_STRUCT(spoolss_PortInfo2,
           Flat,
           plain_string(M(port_name)),
           plain_string(M(monitor_name)),
           plain_string(M(description)),
           number(M(port_type), spoolss_PortType),
           number(M(reserved)));

// The protocol has no flat form of the next two; theirs follows the rules of MS-RPRN 2.2.2.2.
struct spoolss_PortInfo3 {
  uint32_t status;
  Text status_string;
  uint32_t severity;
};
NDR_STRUCT(spoolss_PortInfo3,
           Flat,
           number(M(status), spoolss_PortStatus),
           plain_string(M(status_string)),
           number(M(severity), spoolss_PortSeverity));

struct spoolss_PortInfoFF {
  Text port_name;
  Blob monitor_data;
};
NDR_STRUCT(spoolss_PortInfoFF, Flat, plain_string(M(port_name)), blob(M(monitor_data)));

NDR_UNION(spoolss_PortInfo,
          Untagged,
          arm(1, holding<spoolss_PortInfo1>("info1")),
          arm(2, holding<spoolss_PortInfo2>("info2")),
          arm(3, holding<spoolss_PortInfo3>("info3")),
          arm(0xFF, holding<spoolss_PortInfoFF>("infoFF")),
          otherwise(nothing));

// ---- Ports as a client sends them (MS-RPRN 2.2.1.9)

extern const ndr::Codec port_level_codec, port_info_codec, monitor_data_codec;

struct spoolss_SetPortInfo1 {
  Text port_name;
};
NDR_STRUCT(spoolss_SetPortInfo1, Public, optional_text(M(port_name)));

struct spoolss_SetPortInfo2 {
  Text port_name;
  Text monitor_name;
  Text description;
  uint32_t port_type;
  uint32_t reserved;
};
NDR_STRUCT(spoolss_SetPortInfo2,
           Public,
           optional_text(M(port_name)),
           optional_text(M(monitor_name)),
           optional_text(M(description)),
           number(M(port_type), spoolss_PortType),
           number(M(reserved)));

struct spoolss_SetPortInfo3 {
  uint32_t status;
  Text status_string;
  uint32_t severity;
};
NDR_STRUCT(spoolss_SetPortInfo3,
           Public,
           number(M(status), spoolss_PortStatus),
           optional_text(M(status_string)),
           number(M(severity), spoolss_PortSeverity));

struct spoolss_SetPortInfoFF {
  Text port_name;
  Blob monitor_data;
};
NDR_STRUCT(spoolss_SetPortInfoFF,
           Public,
           optional_text(M(port_name)),
           blob(M(monitor_data)).with(monitor_data_codec));

NDR_UNION(spoolss_SetPortInfo,
          Tagged,
          arm(1, pointer_to<spoolss_SetPortInfo1>("info1")),
          arm(2, pointer_to<spoolss_SetPortInfo2>("info2")),
          arm(3, pointer_to<spoolss_SetPortInfo3>("info3")),
          arm(0xFF, pointer_to<spoolss_SetPortInfoFF>("infoFF")));

struct spoolss_SetPortInfoContainer {
  uint32_t level;
  spoolss_SetPortInfo info;
};
NDR_STRUCT(spoolss_SetPortInfoContainer,
           Public,
           number(M(level)).with(port_level_codec),
           choice(M(info), M(level)).with(port_info_codec).with(Unfilled));

struct spoolss_PortVarContainer {
  uint32_t monitor_data_size;
  List<uint8_t> monitor_data;
};
NDR_STRUCT(spoolss_PortVarContainer,
           Public,
           number(M(monitor_data_size)),
           list(M(monitor_data), M(monitor_data_size)).unique());

// ---- What passes through the monitor channel (MS-RPRN 2.2.2.14, 3.1.4.11)

struct PortDataHead {
  Text portname;
  uint32_t version;
  uint32_t protocol;
  uint32_t size;
  uint32_t reserved;
};
NDR_ROWS(PortDataHead,
         text_field(M(portname), 64),
         number(M(version)),
         number(M(protocol), spoolss_PortProtocol),
         number(M(size)),
         number(M(reserved)));

struct PortDataTail {
  Text device_type;
  uint32_t port_number;
  uint32_t snmp_enabled;
  uint32_t snmp_dev_index;
};
NDR_ROWS(PortDataTail,
         text_field(M(device_type), 257),
         number(M(port_number)),
         number(M(snmp_enabled)),
         number(M(snmp_dev_index)));

struct spoolss_PortData1 {
  PortDataHead head;
  Text hostaddress;
  Text snmpcommunity;
  uint32_t dblspool;
  Text queue;
  Text ip_address;
  Text hardware_address;
  PortDataTail tail;
};
NDR_STRUCT(spoolss_PortData1,
           Public,
           members_of(M(head)),
           text_field(M(hostaddress), 49),
           text_field(M(snmpcommunity), 33),
           number(M(dblspool)),
           text_field(M(queue), 33),
           text_field(M(ip_address), 16),
           text_field(M(hardware_address), 13),
           members_of(M(tail)));

struct spoolss_PortData2 {
  PortDataHead head;
  Text hostaddress;
  Text snmpcommunity;
  uint32_t dblspool;
  Text queue;
  PortDataTail tail;
  uint32_t port_monitor_mib_index;
};
NDR_STRUCT(spoolss_PortData2,
           Public,
           members_of(M(head)),
           text_field(M(hostaddress), 128),
           text_field(M(snmpcommunity), 33),
           number(M(dblspool)),
           text_field(M(queue), 33),
           members_of(M(tail)),
           number(M(port_monitor_mib_index)));

struct spoolss_MonitorUi {
  Text dll_name;
};
NDR_STRUCT(spoolss_MonitorUi, opaque(bare_text), text(M(dll_name), plain_utf16));

// ---- Monitors (MS-RPRN 2.2.2.7, 2.2.1.8)

struct spoolss_MonitorInfo1 {
  Text monitor_name;
};
NDR_STRUCT(spoolss_MonitorInfo1, Flat, plain_string(M(monitor_name)));

struct spoolss_MonitorInfo2 {
  Text monitor_name;
  Text environment;
  Text dll_name;
};
NDR_STRUCT(spoolss_MonitorInfo2,
           Flat,
           plain_string(M(monitor_name)),
           plain_string(M(environment)),
           plain_string(M(dll_name)));

NDR_UNION(spoolss_MonitorInfo,
          Tagged,
          arm(1, holding<spoolss_MonitorInfo1>("info1")),
          arm(2, holding<spoolss_MonitorInfo2>("info2")),
          otherwise(nothing));

extern const ndr::Codec monitor_info_codec;

struct spoolss_MonitorContainer {
  uint32_t level;
  spoolss_MonitorInfo info;
};
NDR_STRUCT(spoolss_MonitorContainer,
           Public,
           number(M(level)),
           choice(M(info), M(level)).with(monitor_info_codec));

struct spoolss_AddMonitorInfo1 {
  Text monitor_name;
};
NDR_STRUCT(spoolss_AddMonitorInfo1, Private, optional_text(M(monitor_name)));

struct spoolss_AddMonitorInfo2 {
  Text monitor_name;
  Text environment;
  Text dll_name;
};
NDR_STRUCT(spoolss_AddMonitorInfo2,
           Private,
           optional_text(M(monitor_name)),
           optional_text(M(environment)),
           optional_text(M(dll_name)));

NDR_UNION(spoolss_AddMonitorInfo,
          Tagged,
          arm(1, pointer_to<spoolss_AddMonitorInfo1>("info1")),
          arm(2, pointer_to<spoolss_AddMonitorInfo2>("info2")));

// ---- Print processors (MS-RPRN 2.2.2.10, 2.2.2.3)

struct spoolss_PrintProcessorInfo1 {
  Text print_processor_name;
};
NDR_STRUCT(spoolss_PrintProcessorInfo1, Flat, plain_string(M(print_processor_name)));

NDR_UNION(spoolss_PrintProcessorInfo,
          Untagged,
          arm(1, holding<spoolss_PrintProcessorInfo1>("info1")),
          otherwise(nothing));

struct spoolss_PrintProcDataTypesInfo1 {
  Text name_array;
};
NDR_STRUCT(spoolss_PrintProcDataTypesInfo1, Flat, plain_string(M(name_array)));

NDR_UNION(spoolss_PrintProcDataTypesInfo,
          Untagged,
          arm(1, holding<spoolss_PrintProcDataTypesInfo1>("info1")),
          otherwise(nothing));

struct spoolss_PrintProcessorDirectoryInfo1 {
  Text directory_name;
};
NDR_STRUCT(spoolss_PrintProcessorDirectoryInfo1,
           opaque(bare_text),
           text(M(directory_name), plain_utf16));

NDR_UNION(spoolss_PrintProcessorDirectoryInfo,
          Untagged,
          otherwise(holding<spoolss_PrintProcessorDirectoryInfo1>("info1")));

// ---- Operations

struct spoolss_AddPrintProcessor {
  Text in_server;
  Text in_architecture;
  Text in_path_name;
  Text in_print_processor_name;
  WERROR result;
};
NDR_CALL(spoolss_AddPrintProcessor,
         14,
         optional_text(M(in_server)),
         text(M(in_architecture)),
         text(M(in_path_name)),
         text(M(in_print_processor_name)));

struct spoolss_EnumPrintProcessors {
  Text in_servername;
  Text in_environment;
  Enumeration<spoolss_PrintProcessorInfo> query;
  WERROR result;
};
NDR_CALL(spoolss_EnumPrintProcessors,
         15,
         optional_text(M(in_servername)),
         optional_text(M(in_environment)),
         members_of(M(query)));

struct spoolss_GetPrintProcessorDirectory {
  Text in_server;
  Text in_environment;
  Query<spoolss_PrintProcessorDirectoryInfo> query;
  WERROR result;
};
NDR_CALL(spoolss_GetPrintProcessorDirectory,
         16,
         optional_text(M(in_server)),
         optional_text(M(in_environment)),
         members_of(M(query)));

struct spoolss_EnumPorts {
  Text in_servername;
  Enumeration<spoolss_PortInfo> query;
  WERROR result;
};
NDR_CALL(spoolss_EnumPorts, 35, optional_text(M(in_servername)), members_of(M(query)));

struct spoolss_EnumMonitors {
  Text in_servername;
  Enumeration<spoolss_MonitorInfo> query;
  WERROR result;
};
NDR_CALL(spoolss_EnumMonitors, 36, optional_text(M(in_servername)), members_of(M(query)));

// The protocol reserves this opnum for local use, so servers refuse it.
struct spoolss_AddPort {
  Text in_server_name;
  uint32_t in_unknown;
  Text in_monitor_name;
  WERROR result;
};
NDR_CALL(spoolss_AddPort,
         37,
         optional_text(M(in_server_name)),
         number(M(in_unknown)),
         text(M(in_monitor_name)));

struct spoolss_DeletePort {
  Text in_server_name;
  uint32_t in_ptr;
  Text in_port_name;
  WERROR result;
};
NDR_CALL(spoolss_DeletePort,
         39,
         optional_text(M(in_server_name)),
         number(M(in_ptr), uint3264),
         text(M(in_port_name)).ref());

struct spoolss_DeletePrintProcessor {
  Text in_server;
  Text in_architecture;
  Text in_print_processor_name;
  WERROR result;
};
NDR_CALL(spoolss_DeletePrintProcessor,
         48,
         optional_text(M(in_server)),
         optional_text(M(in_architecture)),
         text(M(in_print_processor_name)));

struct spoolss_EnumPrintProcessorDataTypes {
  Text in_servername;
  Text in_print_processor_name;
  Enumeration<spoolss_PrintProcDataTypesInfo> query;
  WERROR result;
};
NDR_CALL(spoolss_EnumPrintProcessorDataTypes,
         51,
         optional_text(M(in_servername)),
         optional_text(M(in_print_processor_name)),
         members_of(M(query)));

struct spoolss_AddPortEx {
  Text in_servername;
  spoolss_SetPortInfoContainer* in_port_ctr;
  spoolss_PortVarContainer* in_port_var_ctr;
  Text in_monitor_name;
  WERROR result;
};
NDR_CALL(spoolss_AddPortEx,
         61,
         optional_text(M(in_servername)),
         record(M(in_port_ctr)).ref(),
         record(M(in_port_var_ctr)).ref(),
         optional_text(M(in_monitor_name)).with(NoPointer));

struct spoolss_SetPort {
  Text in_servername;
  Text in_port_name;
  spoolss_SetPortInfoContainer* in_port_ctr;
  WERROR result;
};
NDR_CALL(spoolss_SetPort,
         71,
         optional_text(M(in_servername)),
         optional_text(M(in_port_name)),
         record(M(in_port_ctr)).ref());

struct spoolss_AddPerMachineConnection {
  Text in_server;
  Text in_printername;
  Text in_printserver;
  Text in_provider;
  WERROR result;
};
NDR_CALL(spoolss_AddPerMachineConnection,
         85,
         optional_text(M(in_server)),
         text(M(in_printername)).ref(),
         text(M(in_printserver)).ref(),
         text(M(in_provider)).ref());

struct spoolss_DeletePerMachineConnection {
  Text in_server;
  Text in_printername;
  WERROR result;
};
NDR_CALL(spoolss_DeletePerMachineConnection,
         86,
         optional_text(M(in_server)),
         text(M(in_printername)).ref());

struct spoolss_EnumPerMachineConnections {
  Text in_server;
  Blob in_buffer;
  uint32_t in_offered;
  uint32_t out_count;
  List<spoolss_PrinterInfo4> out_info;
  uint32_t out_needed;
  WERROR result;
};
NDR_CALL(spoolss_EnumPerMachineConnections,
         87,
         optional_text(M(in_server)),
         blob(M(in_buffer)).unique(),
         number(M(in_offered)),
         number(M(out_count)).ref().sent_after(M(out_needed)),
         list(M(out_info), M(out_count)).ref_to_unique().in_buffer(M(in_offered)),
         number(M(out_needed)).ref());

struct spoolss_XcvData {
  policy_handle* in_handle;
  Text in_function_name;
  Blob in_in_data;
  uint32_t in__in_data_length;
  List<uint8_t> out_out_data;
  uint32_t in_out_data_size;
  uint32_t out_needed;
  uint32_t in_status_code;
  uint32_t out_status_code;
  WERROR result;
};
NDR_CALL(spoolss_XcvData,
         88,
         record(M(in_handle)).ref(),
         text(M(in_function_name)),
         blob(M(in_in_data)),
         number(M(in__in_data_length)),
         list(M(out_out_data), M(in_out_data_size)).ref(),
         number(M(in_out_data_size)),
         number(M(out_needed)).ref(),
         number(M(in_status_code)).ref(),
         number(M(out_status_code)).ref());
