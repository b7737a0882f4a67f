// Printer handles, and the records that several areas share.
#pragma once

#include "librpc/interface/common.h"

// MS-DTYP 2.3.13
struct spoolss_Time {
  uint16_t year;
  uint16_t month;
  uint16_t day_of_week;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t millisecond;
};
NDR_STRUCT(spoolss_Time,
           Private,
           number(M(year)),
           number(M(month)),
           number(M(day_of_week)),
           number(M(day)),
           number(M(hour)),
           number(M(minute)),
           number(M(second)),
           number(M(millisecond)));

// ---- Device modes

extern const ndr::Opaque device_mode_codec;

// MS-RPRN 2.2.2.1
struct spoolss_DeviceMode {
  Text devicename;
  uint32_t specversion;
  uint16_t driverversion;
  uint16_t size;
  uint16_t __driverextra_length;
  uint32_t fields;
  uint32_t orientation;
  uint32_t papersize;
  uint16_t paperlength;
  uint16_t paperwidth;
  uint16_t scale;
  uint16_t copies;
  uint32_t defaultsource;
  uint32_t printquality;
  uint32_t color;
  uint32_t duplex;
  uint16_t yresolution;
  uint32_t ttoption;
  uint32_t collate;
  Text formname;
  uint16_t logpixels;
  uint32_t bitsperpel;
  uint32_t pelswidth;
  uint32_t pelsheight;
  uint32_t displayflags;
  uint32_t displayfrequency;
  uint32_t icmmethod;
  uint32_t icmintent;
  uint32_t mediatype;
  uint32_t dithertype;
  uint32_t reserved1;
  uint32_t reserved2;
  uint32_t panningwidth;
  uint32_t panningheight;
  Blob driverextra_data;
};
NDR_STRUCT(spoolss_DeviceMode,
           opaque(device_mode_codec, true),
           text_field(M(devicename), 32).with(Cut),
           number(M(specversion), spoolss_DeviceModeSpecVersion),
           number(M(driverversion)),
           number(M(size)),
           number(M(__driverextra_length)),
           number(M(fields), spoolss_DeviceModeFields),
           number(M(orientation), spoolss_DeviceModeOrientation),
           number(M(papersize), spoolss_DeviceModePaperSize),
           number(M(paperlength)),
           number(M(paperwidth)),
           number(M(scale)),
           number(M(copies)),
           number(M(defaultsource), spoolss_DeviceModeDefaultSource),
           number(M(printquality), spoolss_DeviceModePrintQuality),
           number(M(color), spoolss_DeviceModeColor),
           number(M(duplex), spoolss_DeviceModeDuplex),
           number(M(yresolution)),
           number(M(ttoption), spoolss_DeviceModeTTOption),
           number(M(collate), spoolss_DeviceModeCollate),
           text_field(M(formname), 32).with(Cut),
           number(M(logpixels)),
           number(M(bitsperpel)),
           number(M(pelswidth)),
           number(M(pelsheight)),
           number(M(displayflags), spoolss_DeviceModeNUp),
           number(M(displayfrequency)),
           number(M(icmmethod), spoolss_DeviceModeICMMethod),
           number(M(icmintent), spoolss_DeviceModeICMIntent),
           number(M(mediatype), spoolss_DeviceModeMediaType),
           number(M(dithertype), spoolss_DeviceModeDitherType),
           number(M(reserved1)),
           number(M(reserved2)),
           number(M(panningwidth)),
           number(M(panningheight)),
           blob(M(driverextra_data)).with(Trailing));

// MS-RPRN 2.2.1.2.1
struct spoolss_DevmodeContainer {
  uint32_t _ndr_size;
  spoolss_DeviceMode* devmode;
};
NDR_STRUCT(spoolss_DevmodeContainer,
           Public,
           number(M(_ndr_size)),
           record(M(devmode)).measured_by(M(_ndr_size)));

// ---- What a client says about itself (MS-RPRN 2.2.1.11)

struct ClientInfo {
  Text client;
  Text user;
  uint32_t build;
  uint32_t major;
  uint32_t minor;
  uint32_t processor;
};
NDR_ROWS(ClientInfo,
         optional_text(M(client)),
         optional_text(M(user)),
         number(M(build)),
         number(M(major), spoolss_MajorVersion),
         number(M(minor), spoolss_MinorVersion),
         number(M(processor), spoolss_ProcessorArchitecture));

struct spoolss_UserLevel1 {
  uint32_t size;
  ClientInfo info;
};
NDR_STRUCT(spoolss_UserLevel1, Private, number(M(size)), members_of(M(info)));

struct spoolss_UserLevel2 {
  uint32_t not_used;
};
NDR_STRUCT(spoolss_UserLevel2, Private, number(M(not_used), uint32_as<Wire::PointerSized>));

struct spoolss_UserLevel3 {
  uint32_t size;
  uint32_t flags;
  uint32_t size2;
  ClientInfo info;
  uint64_t reserved;
};
NDR_STRUCT(spoolss_UserLevel3,
           Private,
           number(M(size)),
           number(M(flags)),
           number(M(size2)),
           members_of(M(info)),
           number(M(reserved), udlong));

NDR_UNION(spoolss_UserLevel,
          Tagged,
          arm(1, pointer_to<spoolss_UserLevel1>("level1")),
          arm(2, pointer_to<spoolss_UserLevel2>("level2")),
          arm(3, pointer_to<spoolss_UserLevel3>("level3")));

struct spoolss_UserLevelCtr {
  uint32_t level;
  spoolss_UserLevel user_info;
};
NDR_STRUCT(spoolss_UserLevelCtr, Public, number(M(level)), choice(M(user_info), M(level)));

// ---- Operations

struct spoolss_OpenPrinter {
  Text in_printername;
  Text in_datatype;
  spoolss_DevmodeContainer in_devmode_ctr;
  uint32_t in_access_mask;
  policy_handle* out_handle;
  WERROR result;
};
NDR_CALL(spoolss_OpenPrinter,
         1,
         optional_text(M(in_printername)),
         optional_text(M(in_datatype)),
         record(M(in_devmode_ctr)),
         number(M(in_access_mask), spoolss_AccessRights),
         record(M(out_handle)).ref());

struct spoolss_ClosePrinter {
  policy_handle* in_handle;
  policy_handle* out_handle;
  WERROR result;
};
NDR_CALL(spoolss_ClosePrinter, 29, record(M(in_handle)).ref(), record(M(out_handle)).ref());

struct spoolss_OpenPrinterEx {
  Text in_printername;
  Text in_datatype;
  spoolss_DevmodeContainer in_devmode_ctr;
  uint32_t in_access_mask;
  spoolss_UserLevelCtr in_userlevel_ctr;
  policy_handle* out_handle;
  WERROR result;
};
NDR_CALL(spoolss_OpenPrinterEx,
         69,
         optional_text(M(in_printername)),
         optional_text(M(in_datatype)),
         record(M(in_devmode_ctr)),
         number(M(in_access_mask), spoolss_AccessRights),
         record(M(in_userlevel_ctr)),
         record(M(out_handle)).ref());
