#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rpc {

struct Binding {
  std::string host;
  uint16_t port = 0;  // 0 asks the endpoint mapper
};

inline constexpr char accepted_bindings[] =
    "the binding must be ncacn_ip_tcp:host or ncacn_ip_tcp:host[port], with a host name, an IPv4 "
    "or "
    "an IPv6 address and a port from 1 to 65535; there are no other transports or options";

std::optional<Binding> parse_binding(std::string_view text);

}  // namespace rpc
