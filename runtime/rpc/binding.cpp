#include "runtime/rpc/binding.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace rpc {
namespace {

bool is_name(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
  });
}

bool is_ipv6(std::string_view text) {
  const size_t zone = text.find('%');
  if (zone != text.npos && !is_name(text.substr(zone + 1))) return false;
  in6_addr address;
  return inet_pton(AF_INET6, std::string(text.substr(0, zone)).c_str(), &address) == 1;
}

}  // namespace

std::optional<Binding> parse_binding(std::string_view text) {
  constexpr std::string_view transport = "ncacn_ip_tcp:";
  if (!text.starts_with(transport) || text.find('\0') != text.npos) return {};
  text.remove_prefix(transport.size());

  Binding binding;
  if (const size_t open = text.find('['); open != text.npos) {
    if (!text.ends_with(']')) return {};
    const auto [end, error] = std::from_chars(&text[open + 1], &text.back(), binding.port);
    if (error != std::errc() || end != &text.back() || binding.port == 0) return {};
    text = text.substr(0, open);
  }
  if (!is_name(text) && !is_ipv6(text)) return {};
  binding.host = text;
  return binding;
}

}  // namespace rpc
