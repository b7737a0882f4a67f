// The whole print interface.
#pragma once

#include "librpc/interface/devmode_extras.h"
#include "librpc/interface/drivers.h"
#include "librpc/interface/forms_data.h"
#include "librpc/interface/handles.h"
#include "librpc/interface/jobs.h"
#include "librpc/interface/notify.h"
#include "librpc/interface/ports.h"
#include "librpc/interface/printers.h"
#include "runtime/ndr/ndr.h"

template <class... T>
inline constexpr std::array<const ndr::Type*, sizeof...(T)> descriptions{
    &ndr::Described<T>::type...};

// Structures and unions, in the order in which they are published.
inline constexpr auto spoolss_records = descriptions<
    spoolss_Time, spoolss_TimeCtr, spoolss_PrinterInfo0, spoolss_PSDRVEXTRA351,
    spoolss_PSDRVEXTRA400, spoolss_PSDRVEXTRA500, spoolss_PSDRVEXTRA, spoolss_UNIDRVEXTRA3_4,
    spoolss_UNIDRVEXTRA500, spoolss_UNIDRVEXTRA, spoolss_JTEXP, spoolss_OEM_DMEXTRA,
    spoolss_DeviceModeExtraDataPostScript, spoolss_DeviceModeExtraDataUniDriver, spoolss_DeviceMode,
    spoolss_PrinterInfo1, spoolss_PrinterInfo2, spoolss_PrinterInfo3, spoolss_PrinterInfo4,
    spoolss_PrinterInfo5, spoolss_PrinterInfo6, spoolss_PrinterInfo7, spoolss_DeviceModeInfo,
    spoolss_PrinterInfo, spoolss_DevmodeContainer, spoolss_JobInfo1, spoolss_JobInfo2,
    spoolss_JobInfo3, spoolss_JobInfo4, spoolss_JobInfo, spoolss_SetJobInfo1, spoolss_SetJobInfo2,
    spoolss_SetJobInfo4, spoolss_SetJobInfo, spoolss_JobInfoContainer, spoolss_SetPrinterInfo0,
    spoolss_SetPrinterInfo1, spoolss_SetPrinterInfo2, spoolss_SetPrinterInfo3,
    spoolss_SetPrinterInfo4, spoolss_SetPrinterInfo5, spoolss_SetPrinterInfo6,
    spoolss_SetPrinterInfo7, spoolss_SetPrinterInfo8, spoolss_SetPrinterInfo9,
    spoolss_SetPrinterInfo, spoolss_SetPrinterInfoCtr, spoolss_StringArray, spoolss_AddDriverInfo1,
    spoolss_AddDriverInfo2, spoolss_AddDriverInfo3, spoolss_AddDriverInfo4, spoolss_AddDriverInfo5,
    spoolss_AddDriverInfo6, spoolss_AddDriverInfo8, spoolss_AddDriverInfo, spoolss_AddDriverInfoCtr,
    spoolss_DriverInfo1, spoolss_DriverInfo2, spoolss_DriverInfo3, spoolss_DriverInfo4,
    spoolss_DriverInfo5, spoolss_DriverInfo6, spoolss_DriverInfo7, spoolss_DriverInfo8,
    spoolss_DriverFileInfo, spoolss_DriverInfo101, spoolss_DriverInfo, spoolss_DriverDirectoryInfo1,
    spoolss_DriverDirectoryInfo, spoolss_PrintProcessorInfo1, spoolss_PrintProcessorInfo,
    spoolss_PrintProcessorDirectoryInfo1, spoolss_PrintProcessorDirectoryInfo,
    spoolss_DocumentInfo1, spoolss_DocumentInfo, spoolss_DocumentInfoCtr, spoolss_OSVersion,
    spoolss_OSVersionEx, spoolss_PrinterData, spoolss_FormSize, spoolss_FormArea, spoolss_FormInfo1,
    spoolss_FormInfo2, spoolss_FormInfo, spoolss_AddFormInfo1, spoolss_AddFormInfo2,
    spoolss_AddFormInfo, spoolss_AddFormInfoCtr, spoolss_PortInfo1, spoolss_PortInfo2,
    spoolss_PortInfo3, spoolss_PortInfoFF, spoolss_PortInfo, spoolss_MonitorInfo1,
    spoolss_MonitorInfo2, spoolss_MonitorInfo, spoolss_SetPortInfo1, spoolss_SetPortInfo2,
    spoolss_SetPortInfo3, spoolss_SetPortInfoFF, spoolss_SetPortInfo, spoolss_SetPortInfoContainer,
    UNIVERSAL_FONT_ID, UNIVERSAL_FONT_ID_ctr, spoolss_AddMonitorInfo1, spoolss_AddMonitorInfo2,
    spoolss_AddMonitorInfo, spoolss_MonitorContainer, spoolss_PrintProcDataTypesInfo1,
    spoolss_PrintProcDataTypesInfo, spoolss_PortVarContainer, spoolss_Field,
    spoolss_NotifyOptionType, spoolss_NotifyOption, spoolss_NotifyString, spoolss_NotifyData,
    spoolss_Notify, spoolss_NotifyInfo, spoolss_ReplyPrinterInfo, spoolss_UserLevel1,
    spoolss_UserLevel2, spoolss_UserLevel3, spoolss_UserLevel, spoolss_UserLevelCtr,
    spoolss_PrinterEnumValues, spoolss_KeyNames, spoolss_PortData1, spoolss_PortData2,
    spoolss_MonitorUi, RPC_BINARY_CONTAINER, RPC_BIDI_DATA_u, RPC_BIDI_DATA, RPC_BIDI_REQUEST_DATA,
    RPC_BIDI_REQUEST_CONTAINER, RPC_BIDI_RESPONSE_DATA, RPC_BIDI_RESPONSE_CONTAINER,
    spoolss_CorePrinterDriver, propertyBlob, spoolss_PrintPropertyValueUnion,
    spoolss_PrintPropertyValue, spoolss_PrintNamedProperty, spoolss_BranchOfficeJobDataPrinted,
    spoolss_BranchOfficeJobDataRendered, spoolss_BranchOfficeJobDataError,
    spoolss_BranchOfficeJobDataPipelineFailed, spoolss_BranchOfficeLogOfflineFileFull,
    spoolss_BranchOfficeJobInfo, spoolss_BranchOfficeJobData, spoolss_BranchOfficeJobDataContainer>;

// In ascending order of opnum.
inline constexpr auto spoolss_calls = descriptions<
    spoolss_EnumPrinters, spoolss_OpenPrinter, spoolss_SetJob, spoolss_GetJob, spoolss_EnumJobs,
    spoolss_AddPrinter, spoolss_DeletePrinter, spoolss_SetPrinter, spoolss_GetPrinter,
    spoolss_AddPrinterDriver, spoolss_EnumPrinterDrivers, spoolss_GetPrinterDriver,
    spoolss_GetPrinterDriverDirectory, spoolss_DeletePrinterDriver, spoolss_AddPrintProcessor,
    spoolss_EnumPrintProcessors, spoolss_GetPrintProcessorDirectory, spoolss_StartDocPrinter,
    spoolss_StartPagePrinter, spoolss_WritePrinter, spoolss_EndPagePrinter, spoolss_AbortPrinter,
    spoolss_ReadPrinter, spoolss_EndDocPrinter, spoolss_AddJob, spoolss_ScheduleJob,
    spoolss_GetPrinterData, spoolss_SetPrinterData, spoolss_ClosePrinter, spoolss_AddForm,
    spoolss_DeleteForm, spoolss_GetForm, spoolss_SetForm, spoolss_EnumForms, spoolss_EnumPorts,
    spoolss_EnumMonitors, spoolss_AddPort, spoolss_DeletePort, spoolss_CreatePrinterIC,
    spoolss_PlayGDIScriptOnPrinterIC, spoolss_DeletePrinterIC, spoolss_DeletePrintProcessor,
    spoolss_EnumPrintProcessorDataTypes, spoolss_ResetPrinter, spoolss_GetPrinterDriver2,
    spoolss_FindClosePrinterNotify, spoolss_ReplyOpenPrinter, spoolss_RouterReplyPrinter,
    spoolss_ReplyClosePrinter, spoolss_AddPortEx, spoolss_RemoteFindFirstPrinterChangeNotifyEx,
    spoolss_RouterReplyPrinterEx, spoolss_RouterRefreshPrinterChangeNotify, spoolss_OpenPrinterEx,
    spoolss_AddPrinterEx, spoolss_SetPort, spoolss_EnumPrinterData, spoolss_DeletePrinterData,
    spoolss_SetPrinterDataEx, spoolss_GetPrinterDataEx, spoolss_EnumPrinterDataEx,
    spoolss_EnumPrinterKey, spoolss_DeletePrinterDataEx, spoolss_DeletePrinterKey,
    spoolss_DeletePrinterDriverEx, spoolss_AddPerMachineConnection,
    spoolss_DeletePerMachineConnection, spoolss_EnumPerMachineConnections, spoolss_XcvData,
    spoolss_AddPrinterDriverEx, spoolss_SendRecvBidiData, spoolss_GetCorePrinterDrivers,
    spoolss_GetPrinterDriverPackagePath, spoolss_GetJobNamedPropertyValue,
    spoolss_SetJobNamedProperty, spoolss_DeleteJobNamedProperty, spoolss_EnumJobNamedProperties,
    spoolss_LogJobInfoForBranchOffice>;

inline constexpr auto spoolss_calls_by_opnum = [] {
  std::array<const ndr::ndr_interface_call*, spoolss_calls.back()->opnum + 1> calls{};
  for (const ndr::Type* call : spoolss_calls) calls[call->opnum] = call;
  return calls;
}();

// MS-RPRN 2.1
inline constexpr ndr::Interface ndr_table_spoolss{
    {{0x12345678, 0x1234, 0xABCD, {0xEF, 0x00}, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}}, 1},
    spoolss_calls_by_opnum,
};
