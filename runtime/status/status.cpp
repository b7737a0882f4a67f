#include "runtime/status/status.h"

#include <cstdio>
#include <span>

namespace status {
namespace {

struct Name {
  uint32_t code;
  const char* text;
};

// MS-ERREF 2.2
constexpr Name win32_names[] = {
    {0, "ERROR_SUCCESS"},
    {1, "ERROR_INVALID_FUNCTION"},
    {2, "ERROR_FILE_NOT_FOUND"},
    {3, "ERROR_PATH_NOT_FOUND"},
    {5, "ERROR_ACCESS_DENIED"},
    {6, "ERROR_INVALID_HANDLE"},
    {8, "ERROR_NOT_ENOUGH_MEMORY"},
    {13, "ERROR_INVALID_DATA"},
    {14, "ERROR_OUTOFMEMORY"},
    {21, "ERROR_NOT_READY"},
    {28, "ERROR_OUT_OF_PAPER"},
    {29, "ERROR_WRITE_FAULT"},
    {30, "ERROR_READ_FAULT"},
    {31, "ERROR_GEN_FAILURE"},
    {32, "ERROR_SHARING_VIOLATION"},
    {50, "ERROR_NOT_SUPPORTED"},
    {53, "ERROR_BAD_NETPATH"},
    {61, "ERROR_PRINTQ_FULL"},
    {62, "ERROR_NO_SPOOL_SPACE"},
    {63, "ERROR_PRINT_CANCELLED"},
    {65, "ERROR_NETWORK_ACCESS_DENIED"},
    {67, "ERROR_BAD_NET_NAME"},
    {80, "ERROR_FILE_EXISTS"},
    {87, "ERROR_INVALID_PARAMETER"},
    {111, "ERROR_BUFFER_OVERFLOW"},
    {112, "ERROR_DISK_FULL"},
    {120, "ERROR_CALL_NOT_IMPLEMENTED"},
    {122, "ERROR_INSUFFICIENT_BUFFER"},
    {123, "ERROR_INVALID_NAME"},
    {124, "ERROR_INVALID_LEVEL"},
    {126, "ERROR_MOD_NOT_FOUND"},
    {127, "ERROR_PROC_NOT_FOUND"},
    {160, "ERROR_BAD_ARGUMENTS"},
    {170, "ERROR_BUSY"},
    {183, "ERROR_ALREADY_EXISTS"},
    {234, "ERROR_MORE_DATA"},
    {259, "ERROR_NO_MORE_ITEMS"},
    {995, "ERROR_OPERATION_ABORTED"},
    {997, "ERROR_IO_PENDING"},
    {1003, "ERROR_CAN_NOT_COMPLETE"},
    {1004, "ERROR_INVALID_FLAGS"},
    {1080, "ERROR_CANNOT_DETECT_DRIVER_FAILURE"},
    {1168, "ERROR_NOT_FOUND"},
    {1210, "ERROR_INVALID_COMPUTERNAME"},
    {1215, "ERROR_INVALID_SHARENAME"},
    {1223, "ERROR_CANCELLED"},
    {1314, "ERROR_PRIVILEGE_NOT_HELD"},
    {1326, "ERROR_LOGON_FAILURE"},
    {1338, "ERROR_INVALID_SECURITY_DESCR"},
    {1359, "ERROR_INTERNAL_ERROR"},
    {1460, "ERROR_TIMEOUT"},
    {1717, "RPC_S_UNKNOWN_IF"},
    {1722, "RPC_S_SERVER_UNAVAILABLE"},
    {1723, "RPC_S_SERVER_TOO_BUSY"},
    {1726, "RPC_S_CALL_FAILED"},
    {1728, "RPC_S_PROTOCOL_ERROR"},
    {1733, "RPC_S_INVALID_TAG"},
    {1734, "RPC_S_INVALID_BOUND"},
    {1745, "RPC_S_PROCNUM_OUT_OF_RANGE"},
    {1764, "RPC_S_CANNOT_SUPPORT"},
    {1780, "RPC_X_NULL_REF_POINTER"},
    {1783, "RPC_X_BAD_STUB_DATA"},
    {1784, "ERROR_INVALID_USER_BUFFER"},
    {1795, "ERROR_PRINTER_DRIVER_ALREADY_INSTALLED"},
    {1796, "ERROR_UNKNOWN_PORT"},
    {1797, "ERROR_UNKNOWN_PRINTER_DRIVER"},
    {1798, "ERROR_UNKNOWN_PRINTPROCESSOR"},
    {1799, "ERROR_INVALID_SEPARATOR_FILE"},
    {1800, "ERROR_INVALID_PRIORITY"},
    {1801, "ERROR_INVALID_PRINTER_NAME"},
    {1802, "ERROR_PRINTER_ALREADY_EXISTS"},
    {1803, "ERROR_INVALID_PRINTER_COMMAND"},
    {1804, "ERROR_INVALID_DATATYPE"},
    {1805, "ERROR_INVALID_ENVIRONMENT"},
    {1816, "ERROR_NOT_ENOUGH_QUOTA"},
    {1825, "RPC_S_SEC_PKG_ERROR"},
    {1901, "ERROR_INVALID_TIME"},
    {1902, "ERROR_INVALID_FORM_NAME"},
    {1903, "ERROR_INVALID_FORM_SIZE"},
    {1904, "ERROR_ALREADY_WAITING"},
    {1905, "ERROR_PRINTER_DELETED"},
    {1906, "ERROR_INVALID_PRINTER_STATE"},
    {1930, "ERROR_KM_DRIVER_BLOCKED"},
    {3000, "ERROR_UNKNOWN_PRINT_MONITOR"},
    {3001, "ERROR_PRINTER_DRIVER_IN_USE"},
    {3002, "ERROR_SPOOL_FILE_NOT_FOUND"},
    {3003, "ERROR_SPL_NO_STARTDOC"},
    {3004, "ERROR_SPL_NO_ADDJOB"},
    {3005, "ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED"},
    {3006, "ERROR_PRINT_MONITOR_ALREADY_INSTALLED"},
    {3007, "ERROR_INVALID_PRINT_MONITOR"},
    {3008, "ERROR_PRINT_MONITOR_IN_USE"},
    {3009, "ERROR_PRINTER_HAS_JOBS_QUEUED"},
    {3010, "ERROR_SUCCESS_REBOOT_REQUIRED"},
    {3011, "ERROR_SUCCESS_RESTART_REQUIRED"},
    {3012, "ERROR_PRINTER_NOT_FOUND"},
    {3013, "ERROR_PRINTER_DRIVER_WARNED"},
    {3014, "ERROR_PRINTER_DRIVER_BLOCKED"},
    {3015, "ERROR_PRINTER_DRIVER_PACKAGE_IN_USE"},
    {3016, "ERROR_CORE_DRIVER_PACKAGE_NOT_FOUND"},
    {3017, "ERROR_FAIL_REBOOT_REQUIRED"},
    {3018, "ERROR_FAIL_REBOOT_INITIATED"},
    {3019, "ERROR_PRINTER_DRIVER_DOWNLOAD_NEEDED"},
    {3022, "ERROR_PRINTER_NOT_SHAREABLE"},
};

// MS-ERREF 2.1.1
constexpr Name hresult_names[] = {
    {0x00000000, "S_OK"},
    {0x00000001, "S_FALSE"},
    {0x80004001, "E_NOTIMPL"},
    {0x80004003, "E_POINTER"},
    {0x80004004, "E_ABORT"},
    {0x80004005, "E_FAIL"},
    {0x8000FFFF, "E_UNEXPECTED"},
    {0x80070005, "E_ACCESSDENIED"},
    {0x8007000E, "E_OUTOFMEMORY"},
    {0x80070057, "E_INVALIDARG"},
};

// C706 appendix E, and the endpoint mapper's answer of MS-RPCE 2.2.1.2.5
constexpr Name dce_names[] = {
    {0x16C9A0D6, "ept_s_not_registered"},
    {0x1C000006, "nca_s_fault_invalid_tag"},
    {0x1C000007, "nca_s_fault_invalid_bound"},
    {0x1C00000D, "nca_s_fault_cancel"},
    {0x1C000012, "nca_s_fault_unspec"},
    {0x1C00001A, "nca_s_fault_context_mismatch"},
    {0x1C00001B, "nca_s_fault_remote_no_memory"},
    {0x1C010002, "nca_s_op_rng_error"},
    {0x1C010003, "nca_s_unk_if"},
    {0x1C01000B, "nca_s_proto_error"},
    {0x1C010013, "nca_s_out_args_too_big"},
    {0x1C010014, "nca_s_server_too_busy"},
};

const char* find(std::span<const Name> names, uint32_t code) {
  for (const Name& name : names) {
    if (name.code == code) return name.text;
  }
  return nullptr;
}

std::string hex(uint32_t code) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", code);
  return text;
}

}  // namespace

std::string win_errstr(uint32_t code) {
  const char* name = find(win32_names, code);
  return name ? name : hex(code);
}

std::string hresult_errstr_const(uint32_t code) {
  if (const char* name = find(hresult_names, code)) return name;
  // MS-ERREF 2.1.2
  const char* name = code >> 16 == 0x8007 ? find(win32_names, code & 0xFFFF) : nullptr;
  return name ? std::string("HRESULT_FROM_WIN32(") + name + ")" : hex(code);
}

std::string fault_errstr(uint32_t code) {
  const char* name = find(dce_names, code);
  return name ? name : win_errstr(code);
}

}  // namespace status
