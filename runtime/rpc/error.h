#pragma once

#include <cstdint>
#include <string>

namespace rpc {

// The network failed. `code` is an errno, and the text names host and port.
struct NetworkError {
  int code;
  std::string text;
};

// A host name did not resolve. `code` is the resolver's (EAI_...), and the text names the host.
struct LookupError {
  int code;
  std::string text;
};

// The peer refused, faulted, or broke the protocol. `code` is its status or one of those below.
struct PeerError {
  uint32_t code;
  std::string text;
};

// MS-ERREF 2.2
inline constexpr uint32_t RPC_S_UNKNOWN_IF = 1717;
inline constexpr uint32_t RPC_S_CALL_FAILED_DNE = 1727;
inline constexpr uint32_t RPC_S_PROTOCOL_ERROR = 1728;
inline constexpr uint32_t RPC_S_SEC_PKG_ERROR = 1825;

inline void expect(bool condition, const char* otherwise, uint32_t code = RPC_S_PROTOCOL_ERROR) {
  if (!condition) [[unlikely]]
    throw PeerError{code, std::string("protocol violation: ") + otherwise};
}

}  // namespace rpc
