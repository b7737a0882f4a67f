// Change notifications and bidirectional queries.
#pragma once

#include "librpc/interface/handles.h"
#include "runtime/ndr/winreg.h"

// ---- Notifications (MS-RPRN 2.2.1.13)

inline constexpr ndr::Type printer_notify_field =
    ndr::named(ndr::uint16, printer_notify_field_values);
inline constexpr ndr::Type job_notify_field = ndr::named(ndr::uint16, job_notify_field_values);

NDR_UNION(spoolss_Field,
          Untagged,
          arm(0, number(Arm<uint16_t>("field"), printer_notify_field)),
          arm(1, number(Arm<uint16_t>("field"), job_notify_field)),
          otherwise(number(Arm<uint16_t>("field"))));

struct spoolss_NotifyOptionType {
  uint32_t type;
  uint16_t u1;
  uint32_t u2;
  uint32_t u3;
  uint32_t count;
  List<spoolss_Field> fields;
};
NDR_STRUCT(spoolss_NotifyOptionType,
           Private,
           number(M(type), spoolss_NotifyType),
           number(M(u1)),
           number(M(u2)),
           number(M(u3)),
           number(M(count)),
           list(M(fields), M(count)).unique().switched_by(M(type)));

struct spoolss_NotifyOption {
  uint32_t version;
  uint32_t flags;
  uint32_t count;
  List<spoolss_NotifyOptionType> types;
};
NDR_STRUCT(spoolss_NotifyOption,
           Public,
           number(M(version)),
           number(M(flags), spoolssNotifyOptionFlags),
           number(M(count)),
           list(M(types), M(count)).unique());

struct spoolss_NotifyString {
  uint32_t size;
  Text string;
};
NDR_STRUCT(spoolss_NotifyString,
           Private,
           number(M(size)),
           optional_text(M(string)).measured_by(M(size)).with(InBytes));

struct spoolss_TimeCtr {
  uint32_t size;
  spoolss_Time* time;
};
NDR_STRUCT(spoolss_TimeCtr, Public, number(M(size)), record(M(time)).measured_by(M(size)));

NDR_UNION(spoolss_NotifyData,
          Tagged,
          arm(1, numbers(Arm<uint32_t[2]>("integer"))),
          arm(2, holding<spoolss_NotifyString>("string")),
          arm(3, holding<spoolss_DevmodeContainer>("devmode")),
          arm(4, holding<spoolss_TimeCtr>("time")),
          arm(5, holding<sec_desc_buf>("sd")));

struct spoolss_Notify {
  uint32_t type;
  spoolss_Field field;
  uint32_t variable_type;
  uint32_t job_id;
  spoolss_NotifyData data;
};
NDR_STRUCT(spoolss_Notify,
           Private,
           number(M(type), spoolss_NotifyType),
           choice(M(field), M(type)),
           number(M(variable_type), spoolss_NotifyTable),
           number(M(job_id)),
           choice(M(data), M(variable_type)));

struct spoolss_NotifyInfo {
  uint32_t version;
  uint32_t flags;
  uint32_t count;
  List<spoolss_Notify> notifies;
};
NDR_STRUCT(spoolss_NotifyInfo,
           Public,
           number(M(version)),
           number(M(flags)),
           number(M(count)),
           list(M(notifies), M(count)));

NDR_UNION(spoolss_ReplyPrinterInfo, Tagged, arm(0, pointer_to<spoolss_NotifyInfo>("info0")));

// ---- Bidirectional data (MS-RPRN 2.2.1.12)

inline constexpr ndr::Type bidi_type = ndr::named(ndr::uint32, bidi_type_values);

struct RPC_BINARY_CONTAINER {
  uint32_t cbBuf;
  List<uint8_t> pszString;
};
NDR_STRUCT(RPC_BINARY_CONTAINER, Private, number(M(cbBuf)), list(M(pszString), M(cbBuf)).unique());

// A printer may answer with a float. Its bits are kept, so that the other items survive.
NDR_UNION(RPC_BIDI_DATA_u,
          Tagged,
          arm(0, number(Arm<uint32_t>("bData"))),
          arm(1, number(Arm<uint32_t>("iData"))),
          arm(2, number(Arm<uint32_t>("fData")).with(WireOnly)),
          arm(3, number(Arm<uint32_t>("bData"))),
          arm(4, optional_text(Arm<Text>("sData"))),
          arm(5, optional_text(Arm<Text>("sData"))),
          arm(6, optional_text(Arm<Text>("sData"))),
          arm(7, holding<RPC_BINARY_CONTAINER>("biData")));

struct RPC_BIDI_DATA {
  uint32_t dwBidiType;
  RPC_BIDI_DATA_u u;
};
NDR_STRUCT(RPC_BIDI_DATA, Private, number(M(dwBidiType), bidi_type), choice(M(u), M(dwBidiType)));

struct RPC_BIDI_REQUEST_DATA {
  uint32_t dwReqNumber;
  Text pSchema;
  RPC_BIDI_DATA data;
};
NDR_STRUCT(RPC_BIDI_REQUEST_DATA,
           Private,
           number(M(dwReqNumber)),
           optional_text(M(pSchema)),
           record(M(data)));

struct RPC_BIDI_REQUEST_CONTAINER {
  uint32_t Version;
  uint32_t Flags;
  uint32_t Count;
  List<RPC_BIDI_REQUEST_DATA*> aData;
};
NDR_STRUCT(RPC_BIDI_REQUEST_CONTAINER,
           Public,
           number(M(Version)),
           number(M(Flags)),
           number(M(Count)),
           list(M(aData), M(Count)));

struct RPC_BIDI_RESPONSE_DATA {
  uint32_t dwResult;
  uint32_t dwReqNumber;
  Text pSchema;
  RPC_BIDI_DATA data;
};
NDR_STRUCT(RPC_BIDI_RESPONSE_DATA,
           Private,
           number(M(dwResult)),
           number(M(dwReqNumber)),
           optional_text(M(pSchema)),
           record(M(data)));

struct RPC_BIDI_RESPONSE_CONTAINER {
  uint32_t Version;
  uint32_t Flags;
  uint32_t Count;
  List<RPC_BIDI_RESPONSE_DATA*> aData;
};
NDR_STRUCT(RPC_BIDI_RESPONSE_CONTAINER,
           Public,
           number(M(Version)),
           number(M(Flags)),
           number(M(Count)),
           list(M(aData), M(Count)));

// ---- Operations of a print server

struct spoolss_FindClosePrinterNotify {
  policy_handle* in_handle;
  WERROR result;
};
NDR_CALL(spoolss_FindClosePrinterNotify, 56, record(M(in_handle)).ref());

struct spoolss_RemoteFindFirstPrinterChangeNotifyEx {
  policy_handle* in_handle;
  uint32_t in_flags;
  uint32_t in_options;
  Text in_local_machine;
  uint32_t in_printer_local;
  spoolss_NotifyOption* in_notify_options;
  WERROR result;
};
NDR_CALL(spoolss_RemoteFindFirstPrinterChangeNotifyEx,
         65,
         record(M(in_handle)).ref(),
         number(M(in_flags), spoolss_PrinterChangeFlags),
         number(M(in_options)),
         optional_text(M(in_local_machine)),
         number(M(in_printer_local)),
         record(M(in_notify_options)));

struct spoolss_RouterRefreshPrinterChangeNotify {
  policy_handle* in_handle;
  uint32_t in_change_low;
  spoolss_NotifyOption* in_options;
  spoolss_NotifyInfo* out_info;
  WERROR result;
};
NDR_CALL(spoolss_RouterRefreshPrinterChangeNotify,
         67,
         record(M(in_handle)).ref(),
         number(M(in_change_low)),
         record(M(in_options)),
         record(M(out_info)).ref_to_unique());

struct spoolss_SendRecvBidiData {
  policy_handle in_hPrinter;
  Text in_pAction;
  RPC_BIDI_REQUEST_CONTAINER* in_pReqData;
  RPC_BIDI_RESPONSE_CONTAINER* out_ppRespData;
  WERROR result;
};
NDR_CALL(spoolss_SendRecvBidiData,
         97,
         record(M(in_hPrinter)),
         optional_text(M(in_pAction)),
         record(M(in_pReqData)).ref(),
         record(M(out_ppRespData)).ref_to_unique());

// ---- Operations that a print server calls on a registered machine (MS-RPRN 3.2.4.1)

struct ReplyBuffer {
  uint32_t in_bufsize;
  List<uint8_t> in_buffer;
};
NDR_ROWS(ReplyBuffer,
         number(M(in_bufsize)).at_most(512),
         list(M(in_buffer), M(in_bufsize)).unique());

struct spoolss_ReplyOpenPrinter {
  Text in_server_name;
  uint32_t in_printer_local;
  uint32_t in_type;
  ReplyBuffer buffer;
  policy_handle* out_handle;
  WERROR result;
};
NDR_CALL(spoolss_ReplyOpenPrinter,
         58,
         text(M(in_server_name)),
         number(M(in_printer_local)),
         number(M(in_type), winreg_Type),
         members_of(M(buffer)),
         record(M(out_handle)).ref());

struct spoolss_RouterReplyPrinter {
  policy_handle* in_handle;
  uint32_t in_flags;
  ReplyBuffer buffer;
  WERROR result;
};
NDR_CALL(spoolss_RouterReplyPrinter,
         59,
         record(M(in_handle)).ref(),
         number(M(in_flags), spoolss_PrinterChangeFlags),
         members_of(M(buffer)));

struct spoolss_ReplyClosePrinter {
  policy_handle* in_handle;
  policy_handle* out_handle;
  WERROR result;
};
NDR_CALL(spoolss_ReplyClosePrinter, 60, record(M(in_handle)).ref(), record(M(out_handle)).ref());

struct spoolss_RouterReplyPrinterEx {
  policy_handle* in_handle;
  uint32_t in_color;
  uint32_t in_flags;
  uint32_t out_reply_result;
  uint32_t in_reply_type;
  spoolss_ReplyPrinterInfo in_info;
  WERROR result;
};
NDR_CALL(spoolss_RouterReplyPrinterEx,
         66,
         record(M(in_handle)).ref(),
         number(M(in_color)),
         number(M(in_flags), spoolss_PrinterChangeFlags),
         number(M(out_reply_result), spoolss_PrinterNotifyFlags).ref(),
         number(M(in_reply_type)),
         choice(M(in_info), M(in_reply_type)));
