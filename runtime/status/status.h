// The names of status codes. A code without one is given in hex.
#pragma once

#include <cstdint>
#include <string>

namespace status {

std::string win_errstr(uint32_t code);
std::string hresult_errstr_const(uint32_t code);
// The status of a fault PDU: one of DCE's, or a Win32 code.
std::string fault_errstr(uint32_t code);

}  // namespace status
