// Jobs, documents, named job properties and the branch-office log.
#pragma once

#include "librpc/interface/handles.h"

// The numbers that end levels 1 and 2.
struct JobState1 {
  uint32_t status;
  uint32_t priority;
  uint32_t position;
  uint32_t total_pages;
  uint32_t pages_printed;
  spoolss_Time submitted;
};
NDR_ROWS(JobState1,
         number(M(status), spoolss_JobStatus),
         number(M(priority)),
         number(M(position)),
         number(M(total_pages)),
         number(M(pages_printed)),
         record(M(submitted)));

struct JobState2 {
  uint32_t status;
  uint32_t priority;
  uint32_t position;
  uint32_t start_time;
  uint32_t until_time;
  uint32_t total_pages;
  uint32_t size;
  spoolss_Time submitted;
  uint32_t time;
  uint32_t pages_printed;
};
NDR_ROWS(JobState2,
         number(M(status), spoolss_JobStatus),
         number(M(priority)),
         number(M(position)),
         number(M(start_time)),
         number(M(until_time)),
         number(M(total_pages)),
         number(M(size)),
         record(M(submitted)),
         number(M(time)),
         number(M(pages_printed)));

// ---- What a server reports (MS-RPRN 2.2.2.6)

struct spoolss_JobInfo1 {
  uint32_t job_id;
  Text printer_name;
  Text server_name;
  Text user_name;
  Text document_name;
  Text data_type;
  Text text_status;
  JobState1 state;
};
NDR_STRUCT(spoolss_JobInfo1,
           Flat,
           number(M(job_id)),
           plain_string(M(printer_name)),
           plain_string(M(server_name)),
           plain_string(M(user_name)),
           plain_string(M(document_name)),
           plain_string(M(data_type)),
           plain_string(M(text_status)),
           members_of(M(state)));

struct spoolss_JobInfo2 {
  uint32_t job_id;
  Text printer_name;
  Text server_name;
  Text user_name;
  Text document_name;
  Text notify_name;
  Text data_type;
  Text print_processor;
  Text parameters;
  Text driver_name;
  spoolss_DeviceMode* devmode;
  Text text_status;
  security_descriptor* secdesc;
  JobState2 state;
};
NDR_STRUCT(spoolss_JobInfo2,
           Flat,
           number(M(job_id)),
           plain_string(M(printer_name)),
           plain_string(M(server_name)),
           plain_string(M(user_name)),
           plain_string(M(document_name)),
           plain_string(M(notify_name)),
           plain_string(M(data_type)),
           plain_string(M(print_processor)),
           plain_string(M(parameters)),
           plain_string(M(driver_name)),
           record(M(devmode)),
           plain_string(M(text_status)),
           spoolss_security_descriptor(M(secdesc)),
           members_of(M(state)));

struct spoolss_JobInfo3 {
  uint32_t job_id;
  uint32_t next_job_id;
  uint32_t reserved;
};
NDR_STRUCT(spoolss_JobInfo3, Flat, number(M(job_id)), number(M(next_job_id)), number(M(reserved)));

struct spoolss_JobInfo4 {
  spoolss_JobInfo2 level2;
  uint32_t size_high;
};
NDR_STRUCT(spoolss_JobInfo4, Flat, members_of(M(level2)), number(M(size_high)));

NDR_UNION(spoolss_JobInfo,
          Untagged,
          arm(1, holding<spoolss_JobInfo1>("info1")),
          arm(2, holding<spoolss_JobInfo2>("info2")),
          arm(3, holding<spoolss_JobInfo3>("info3")),
          arm(4, holding<spoolss_JobInfo4>("info4")),
          otherwise(nothing));

// ---- What a client sends (MS-RPRN 2.2.1.7, 2.2.1.4)

struct spoolss_SetJobInfo1 {
  uint32_t job_id;
  Text printer_name;
  Text server_name;
  Text user_name;
  Text document_name;
  Text data_type;
  Text text_status;
  JobState1 state;
};
NDR_STRUCT(spoolss_SetJobInfo1,
           Private,
           number(M(job_id)),
           optional_text(M(printer_name)),
           optional_text(M(server_name)),
           optional_text(M(user_name)),
           optional_text(M(document_name)),
           optional_text(M(data_type)),
           optional_text(M(text_status)),
           members_of(M(state)));

struct spoolss_SetJobInfo2 {
  uint32_t job_id;
  Text printer_name;
  Text server_name;
  Text user_name;
  Text document_name;
  Text notify_name;
  Text data_type;
  Text print_processor;
  Text parameters;
  Text driver_name;
  uint32_t _devmode_ptr;
  Text text_status;
  uint32_t _secdesc_ptr;
  JobState2 state;
};
NDR_STRUCT(spoolss_SetJobInfo2,
           Private,
           number(M(job_id)),
           optional_text(M(printer_name)),
           optional_text(M(server_name)),
           optional_text(M(user_name)),
           optional_text(M(document_name)),
           optional_text(M(notify_name)),
           optional_text(M(data_type)),
           optional_text(M(print_processor)),
           optional_text(M(parameters)),
           optional_text(M(driver_name)),
           number(M(_devmode_ptr), uint3264),
           optional_text(M(text_status)),
           number(M(_secdesc_ptr), uint3264),
           members_of(M(state)));

struct spoolss_SetJobInfo4 {
  spoolss_SetJobInfo2 level2;
  uint32_t size_high;
};
NDR_STRUCT(spoolss_SetJobInfo4, Private, members_of(M(level2)), number(M(size_high)));

NDR_UNION(spoolss_SetJobInfo,
          Tagged,
          arm(1, pointer_to<spoolss_SetJobInfo1>("info1")),
          arm(2, pointer_to<spoolss_SetJobInfo2>("info2")),
          arm(3, pointer_to<spoolss_JobInfo3>("info3")),
          arm(4, pointer_to<spoolss_SetJobInfo4>("info4")),
          otherwise(nothing));

struct spoolss_JobInfoContainer {
  uint32_t level;
  spoolss_SetJobInfo info;
};
NDR_STRUCT(spoolss_JobInfoContainer, Public, number(M(level)), choice(M(info), M(level)));

struct spoolss_DocumentInfo1 {
  Text document_name;
  Text output_file;
  Text datatype;
};
NDR_STRUCT(spoolss_DocumentInfo1,
           Private,
           optional_text(M(document_name)),
           optional_text(M(output_file)),
           optional_text(M(datatype)));

NDR_UNION(spoolss_DocumentInfo,
          Tagged,
          arm(1, pointer_to<spoolss_DocumentInfo1>("info1")),
          otherwise(nothing));

struct spoolss_DocumentInfoCtr {
  uint32_t level;
  spoolss_DocumentInfo info;
};
NDR_STRUCT(spoolss_DocumentInfoCtr, Public, number(M(level)), choice(M(info), M(level)));

// ---- Named properties (MS-RPRN 2.2.1.14)

struct propertyBlob {
  uint32_t cbBuf;
  List<uint8_t> pBuf;
};
NDR_STRUCT(propertyBlob, Private, number(M(cbBuf)), list(M(pBuf), M(cbBuf)).unique());

NDR_UNION(spoolss_PrintPropertyValueUnion,
          Tagged,
          arm(1, optional_text(Arm<Text>("propertyString"))),
          arm(2, number(Arm<uint32_t>("propertyInt32"))),
          arm(3, number(Arm<uint64_t>("propertyInt64"))),
          arm(4, number(Arm<uint8_t>("propertyByte"))),
          arm(5, holding<propertyBlob>("propertyBlob")));

struct spoolss_PrintPropertyValue {
  uint32_t ePropertyType;
  spoolss_PrintPropertyValueUnion value;
};
NDR_STRUCT(spoolss_PrintPropertyValue,
           Public,
           number(M(ePropertyType), spoolss_EPrintPropertyType),
           choice(M(value), M(ePropertyType)));

struct spoolss_PrintNamedProperty {
  Text propertyName;
  spoolss_PrintPropertyValue propertyValue;
};
NDR_STRUCT(spoolss_PrintNamedProperty,
           Public,
           optional_text(M(propertyName)),
           record(M(propertyValue)));

// ---- The branch-office log (MS-RPRN 2.2.1.15)

struct spoolss_BranchOfficeJobDataPrinted {
  uint32_t Status;
  Text pDocumentName;
  Text pUserName;
  Text pMachineName;
  Text pPrinterName;
  Text pPortName;
  uint64_t Size;
  uint32_t TotalPages;
};
NDR_STRUCT(spoolss_BranchOfficeJobDataPrinted,
           Private,
           number(M(Status)),
           optional_text(M(pDocumentName)),
           optional_text(M(pUserName)),
           optional_text(M(pMachineName)),
           optional_text(M(pPrinterName)),
           optional_text(M(pPortName)),
           number(M(Size)),
           number(M(TotalPages)));

struct spoolss_BranchOfficeJobDataRendered {
  uint64_t Size;
  uint32_t ICMMethod;
  int16_t Color;
  int16_t PrintQuality;
  int16_t YResolution;
  int16_t Copies;
  int16_t TTOption;
};
NDR_STRUCT(spoolss_BranchOfficeJobDataRendered,
           Private,
           number(M(Size)),
           number(M(ICMMethod)),
           number(M(Color)),
           number(M(PrintQuality)),
           number(M(YResolution)),
           number(M(Copies)),
           number(M(TTOption)));

struct spoolss_BranchOfficeJobDataError {
  WERROR LastError;
  Text pDocumentName;
  Text pUserName;
  Text pPrinterName;
  Text pDataType;
  uint64_t TotalSize;
  uint64_t PrintedSize;
  uint32_t TotalPages;
  uint32_t PrintedPages;
  Text pMachineName;
  Text pJobError;
  Text pErrorDescription;
};
NDR_STRUCT(spoolss_BranchOfficeJobDataError,
           Private,
           number(M(LastError)),
           optional_text(M(pDocumentName)),
           optional_text(M(pUserName)),
           optional_text(M(pPrinterName)),
           optional_text(M(pDataType)),
           number(M(TotalSize)),
           number(M(PrintedSize)),
           number(M(TotalPages)),
           number(M(PrintedPages)),
           optional_text(M(pMachineName)),
           optional_text(M(pJobError)),
           optional_text(M(pErrorDescription)));

struct spoolss_BranchOfficeJobDataPipelineFailed {
  Text pDocumentName;
  Text pPrinterName;
  Text pExtraErrorInfo;
};
NDR_STRUCT(spoolss_BranchOfficeJobDataPipelineFailed,
           Private,
           optional_text(M(pDocumentName)),
           optional_text(M(pPrinterName)),
           optional_text(M(pExtraErrorInfo)));

struct spoolss_BranchOfficeLogOfflineFileFull {
  Text pMachineName;
};
NDR_STRUCT(spoolss_BranchOfficeLogOfflineFileFull, Private, optional_text(M(pMachineName)));

NDR_UNION(spoolss_BranchOfficeJobInfo,
          Tagged,
          arm(1, holding<spoolss_BranchOfficeJobDataPrinted>("LogJobPrinted")),
          arm(2, holding<spoolss_BranchOfficeJobDataRendered>("LogJobRendered")),
          arm(3, holding<spoolss_BranchOfficeJobDataError>("LogJobError")),
          arm(4, holding<spoolss_BranchOfficeJobDataPipelineFailed>("LogPipelineFailed")),
          arm(5, holding<spoolss_BranchOfficeLogOfflineFileFull>("LogOfflineFileFull")));

struct spoolss_BranchOfficeJobData {
  uint32_t eEventType;
  uint32_t JobId;
  spoolss_BranchOfficeJobInfo JobInfo;
};
NDR_STRUCT(spoolss_BranchOfficeJobData,
           Private,
           number(M(eEventType), EBranchOfficeJobEventType),
           number(M(JobId)),
           choice(M(JobInfo), M(eEventType)));

struct spoolss_BranchOfficeJobDataContainer {
  uint32_t cJobDataEntries;
  List<spoolss_BranchOfficeJobData> JobData;
};
NDR_STRUCT(spoolss_BranchOfficeJobDataContainer,
           Public,
           number(M(cJobDataEntries)),
           list(M(JobData), M(cJobDataEntries)));

// ---- Operations

struct spoolss_SetJob {
  policy_handle* in_handle;
  uint32_t in_job_id;
  spoolss_JobInfoContainer* in_ctr;
  uint32_t in_command;
  WERROR result;
};
NDR_CALL(spoolss_SetJob,
         2,
         record(M(in_handle)).ref(),
         number(M(in_job_id)),
         record(M(in_ctr)),
         number(M(in_command), spoolss_JobControl));

struct spoolss_GetJob {
  policy_handle* in_handle;
  uint32_t in_job_id;
  Query<spoolss_JobInfo> query;
  WERROR result;
};
NDR_CALL(spoolss_GetJob, 3, record(M(in_handle)).ref(), number(M(in_job_id)), members_of(M(query)));

struct spoolss_EnumJobs {
  policy_handle* in_handle;
  uint32_t in_firstjob;
  uint32_t in_numjobs;
  Enumeration<spoolss_JobInfo> query;
  WERROR result;
};
NDR_CALL(spoolss_EnumJobs,
         4,
         record(M(in_handle)).ref(),
         number(M(in_firstjob)),
         number(M(in_numjobs)),
         members_of(M(query)));

struct spoolss_StartDocPrinter {
  policy_handle* in_handle;
  spoolss_DocumentInfoCtr* in_info_ctr;
  uint32_t out_job_id;
  WERROR result;
};
NDR_CALL(spoolss_StartDocPrinter,
         17,
         record(M(in_handle)).ref(),
         record(M(in_info_ctr)).ref(),
         number(M(out_job_id)).ref());

struct spoolss_StartPagePrinter {
  policy_handle* in_handle;
  WERROR result;
};
NDR_CALL(spoolss_StartPagePrinter, 18, record(M(in_handle)).ref());

struct spoolss_WritePrinter {
  policy_handle* in_handle;
  Blob in_data;
  uint32_t in__data_size;
  uint32_t out_num_written;
  WERROR result;
};
NDR_CALL(spoolss_WritePrinter,
         19,
         record(M(in_handle)).ref(),
         blob(M(in_data)),
         number(M(in__data_size)),
         number(M(out_num_written)).ref());

struct spoolss_EndPagePrinter {
  policy_handle* in_handle;
  WERROR result;
};
NDR_CALL(spoolss_EndPagePrinter, 20, record(M(in_handle)).ref());

struct spoolss_AbortPrinter {
  policy_handle* in_handle;
  WERROR result;
};
NDR_CALL(spoolss_AbortPrinter, 21, record(M(in_handle)).ref());

struct spoolss_ReadPrinter {
  policy_handle* in_handle;
  List<uint8_t> out_data;
  uint32_t in_data_size;
  uint32_t out__data_size;
  WERROR result;
};
NDR_CALL(spoolss_ReadPrinter,
         22,
         record(M(in_handle)).ref(),
         list(M(out_data), M(in_data_size)).ref(),
         number(M(in_data_size)),
         number(M(out__data_size)).ref());

struct spoolss_EndDocPrinter {
  policy_handle* in_handle;
  WERROR result;
};
NDR_CALL(spoolss_EndDocPrinter, 23, record(M(in_handle)).ref());

struct spoolss_AddJob {
  policy_handle* in_handle;
  uint32_t in_level;
  List<uint8_t> in_buffer;
  List<uint8_t> out_buffer;
  uint32_t in_offered;
  uint32_t out_needed;
  WERROR result;
};
NDR_CALL(spoolss_AddJob,
         24,
         record(M(in_handle)).ref(),
         number(M(in_level)),
         list(M(in_buffer), M(in_offered)).unique(),
         list(M(out_buffer), M(in_offered)).unique(),
         number(M(in_offered)),
         number(M(out_needed)).ref());

struct spoolss_ScheduleJob {
  policy_handle* in_handle;
  uint32_t in_jobid;
  WERROR result;
};
NDR_CALL(spoolss_ScheduleJob, 25, record(M(in_handle)).ref(), number(M(in_jobid)));

struct spoolss_GetJobNamedPropertyValue {
  policy_handle* in_hPrinter;
  uint32_t in_JobId;
  Text in_pszName;
  spoolss_PrintPropertyValue* out_pValue;
  WERROR result;
};
NDR_CALL(spoolss_GetJobNamedPropertyValue,
         110,
         record(M(in_hPrinter)).ref(),
         number(M(in_JobId)),
         text(M(in_pszName)).ref(),
         record(M(out_pValue)).ref());

struct spoolss_SetJobNamedProperty {
  policy_handle* in_hPrinter;
  uint32_t in_JobId;
  spoolss_PrintNamedProperty* in_pProperty;
  WERROR result;
};
NDR_CALL(spoolss_SetJobNamedProperty,
         111,
         record(M(in_hPrinter)).ref(),
         number(M(in_JobId)),
         record(M(in_pProperty)).ref());

struct spoolss_DeleteJobNamedProperty {
  policy_handle* in_hPrinter;
  uint32_t in_JobId;
  Text in_pszName;
  WERROR result;
};
NDR_CALL(spoolss_DeleteJobNamedProperty,
         112,
         record(M(in_hPrinter)).ref(),
         number(M(in_JobId)),
         text(M(in_pszName)).ref());

struct spoolss_EnumJobNamedProperties {
  policy_handle* in_hPrinter;
  uint32_t in_JobId;
  uint32_t out_pcProperties;
  List<spoolss_PrintNamedProperty> out_ppProperties;
  WERROR result;
};
NDR_CALL(spoolss_EnumJobNamedProperties,
         113,
         record(M(in_hPrinter)).ref(),
         number(M(in_JobId)),
         number(M(out_pcProperties)).ref(),
         list(M(out_ppProperties), M(out_pcProperties)).ref_to_unique());

struct spoolss_LogJobInfoForBranchOffice {
  policy_handle* in_hPrinter;
  spoolss_BranchOfficeJobDataContainer* in_pBranchOfficeJobDataContainer;
  WERROR result;
};
NDR_CALL(spoolss_LogJobInfoForBranchOffice,
         116,
         record(M(in_hPrinter)).ref(),
         record(M(in_pBranchOfficeJobDataContainer)).ref());
