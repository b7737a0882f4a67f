// The client side of NTLMv2 (MS-NLMP), in its strongest form only.
#pragma once

#include <nettle/arcfour.h>
#include <nettle/hmac.h>

#include <array>
#include <string>

#include "runtime/ndr/stream.h"

namespace rpc::ntlm {

using ndr::Buffer;
using ndr::Bytes;
using Key = std::array<uint8_t, 16>;
using Signature = std::array<uint8_t, 16>;

// In UTF-8.
struct Identity {
  std::string_view user;
  std::string_view domain;
  std::string_view password;
  std::string_view workstation;
};

// The client's contribution to one login.
struct Nonces {
  std::array<uint8_t, 8> client_challenge;
  Key session_key;
  uint64_t time;  // a FILETIME

  static Nonces fresh();
};

// MS-NLMP 3.3.2
struct Responses {
  Responses(const Identity& identity,
            const Nonces& nonces,
            Bytes server_challenge,
            Bytes target_info);

  Buffer lm;
  Buffer nt;
  Key encrypted_session_key;
};

Bytes negotiate_message();
// Throws a PeerError if the challenge offers less than we asked for.
void authenticate_message(Buffer& out, const Identity& identity, Nonces nonces, Bytes challenge);

// One direction of a sealed stream (MS-NLMP 3.4). The signature covers `message` in the clear, of
// which the part `secret` is encrypted in place.
class Stream {
 public:
  Stream(const Key& session_key, std::string_view direction);

  Signature seal(Bytes message, std::span<uint8_t> secret);
  bool unseal(Bytes message, std::span<uint8_t> secret, Bytes signature);

 private:
  Signature checksum(Bytes message);
  void encrypt(std::span<uint8_t> bytes);

  hmac_md5_ctx signer_;
  arcfour_ctx cipher_;
  uint32_t sequence_ = 0;
};

struct Session {
  explicit Session(const Key& key)
      : outgoing(key, "client-to-server"), incoming(key, "server-to-client") {}

  Stream outgoing;
  Stream incoming;
};

}  // namespace rpc::ntlm
