#include "runtime/rpc/ntlm.h"

#include <nettle/md4.h>
#include <nettle/memops.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cwctype>
#include <system_error>

#include "runtime/ndr/text.h"
#include "runtime/rpc/error.h"

namespace rpc::ntlm {
namespace {

using ndr::peek;
using ndr::poke;
using ndr::Writer;

// MS-NLMP 2.2.2.5
enum Flag : uint32_t {
  Unicode = 0x00000001,
  RequestTarget = 0x00000004,
  Sign = 0x00000010,
  Seal = 0x00000020,
  Ntlm = 0x00000200,
  AlwaysSign = 0x00008000,
  ExtendedSessionSecurity = 0x00080000,
  TargetInfo = 0x00800000,
  Version = 0x02000000,
  Keys128 = 0x20000000,
  KeyExchange = 0x40000000,
};
constexpr uint32_t required_flags =
    Unicode | Sign | Seal | ExtendedSessionSecurity | Keys128 | KeyExchange;
constexpr uint32_t our_flags = required_flags | RequestTarget | Ntlm | AlwaysSign | Version;

// MS-NLMP 2.2.2.1
enum AvId {
  MsvAvEOL = 0,
  MsvAvNbComputerName = 1,
  MsvAvNbDomainName = 2,
  MsvAvFlags = 6,
  MsvAvTimestamp = 7
};
constexpr uint32_t mic_is_present = 2;

constexpr uint8_t magic[8] = "NTLMSSP";
// Only the last byte, the revision of the protocol, means anything (MS-NLMP 2.2.2.10).
constexpr uint8_t version[8] = {0, 0, 0, 0, 0, 0, 0, 15};

constexpr auto negotiate = [] {
  std::array<uint8_t, 40> message{};
  std::copy_n(magic, 8, message.begin());
  message[8] = 1;
  for (int i = 0; i < 4; ++i) message[12 + i] = our_flags >> 8 * i & 0xFF;
  message[20] = message[28] = message.size();  // where the empty domain and workstation lie
  std::copy_n(version, 8, message.begin() + 32);
  return message;
}();

Key hmac_md5(const Key& key, std::initializer_list<Bytes> pieces) {
  hmac_md5_ctx context;
  hmac_md5_set_key(&context, key.size(), key.data());
  for (const Bytes piece : pieces) hmac_md5_update(&context, piece.size(), piece.data());
  Key digest;
  hmac_md5_digest(&context, digest.size(), digest.data());
  return digest;
}

struct Utf16 : Buffer {
  explicit Utf16(std::string_view text) {
    ndr::write_utf16(text, Writer(*this).zeroed(2 * ndr::utf16_length(text)));
  }
  ~Utf16() { explicit_bzero(data(), size()); }

  // Unit by unit, as servers do it: a sharp s stays one character.
  void make_upper_case() {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    for (uint8_t* unit = data(); unit < data() + size(); unit += 2) {
      poke(unit, 2, unicode ? towupper_l(peek(unit, 2), unicode) : std::towupper(peek(unit, 2)));
    }
  }
};

Key ntowf_v2(const Identity& identity) {
  const Utf16 password(identity.password);
  md4_ctx context;
  md4_init(&context);
  md4_update(&context, password.size(), password.data());
  Key hash;
  md4_digest(&context, hash.size(), hash.data());
  explicit_bzero(&context, sizeof context);

  Utf16 user(identity.user);
  user.make_upper_case();
  return hmac_md5(hash, {user, Utf16(identity.domain)});
}

// Copies the server's pairs and adds our promise of a MIC. Returns whether it told its time.
bool rewrite_target_info(Buffer& out, Bytes pairs, uint64_t& time) {
  uint32_t flags = mic_is_present;
  bool has_time = false, has_computer = false, has_domain = false;
  for (;;) {
    const Bytes head = ndr::slice(pairs, 0, 4);
    const uint16_t id = peek(&head[0], 2);
    const Bytes value = ndr::slice(pairs, 4, peek(&head[2], 2));
    if (id == MsvAvEOL) break;
    if (id == MsvAvTimestamp) time = ndr::Reader(value).get(8);
    has_time |= id == MsvAvTimestamp;
    has_computer |= id == MsvAvNbComputerName;
    has_domain |= id == MsvAvNbDomainName;
    if (id == MsvAvFlags) {
      flags |= ndr::Reader(value).get(4);
    } else {
      out.append(pairs.first(4 + value.size()));
    }
    pairs = pairs.subspan(4 + value.size());
  }
  // MS-NLMP 3.1.5.1.2: without both names there is no login that seals.
  expect(has_computer && has_domain,
         "the NTLM challenge names no server or no domain",
         RPC_S_SEC_PKG_ERROR);
  Writer writer(out);
  writer.put(2, MsvAvFlags);
  writer.put(2, 4);
  writer.put(4, flags);
  writer.put(4, MsvAvEOL);
  return has_time;
}

// MS-NLMP 3.4.5.2, 3.4.5.3
Key derive(const Key& session_key, std::string_view direction, std::string_view purpose) {
  std::string label = "session key to ";
  label.append(direction).append(" ").append(purpose).append(" key magic constant");
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, session_key.size(), session_key.data());
  md5_update(&context, label.size() + 1, reinterpret_cast<const uint8_t*>(label.c_str()));
  Key key;
  md5_digest(&context, key.size(), key.data());
  return key;
}

}  // namespace

Nonces Nonces::fresh() {
  Nonces nonces;
  if (getentropy(&nonces, sizeof nonces))
    throw std::system_error(errno, std::generic_category(), "getentropy");
  using Ticks = std::chrono::duration<uint64_t, std::ratio<1, 10'000'000>>;
  constexpr std::chrono::seconds from_1601_to_1970{11'644'473'600};
  const auto now =
      std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch());
  nonces.time = (now + from_1601_to_1970).count();
  return nonces;
}

Responses::Responses(const Identity& identity,
                     const Nonces& nonces,
                     Bytes server_challenge,
                     Bytes target_info) {
  const Key key = ntowf_v2(identity);
  lm.append(hmac_md5(key, {server_challenge, nonces.client_challenge}));
  lm.append(nonces.client_challenge);

  Buffer blob;
  Writer writer(blob);
  writer.put(8, 0x0101);
  writer.put(8, nonces.time);
  writer.bytes(nonces.client_challenge);
  writer.zeroed(4);
  writer.bytes(target_info);
  writer.zeroed(4);
  const Key proof = hmac_md5(key, {server_challenge, blob});
  nt.append(proof);
  nt.append(blob);

  const Key base_key = hmac_md5(key, {proof});
  arcfour_ctx cipher;
  arcfour_set_key(&cipher, base_key.size(), base_key.data());
  arcfour_crypt(&cipher, sizeof(Key), encrypted_session_key.data(), nonces.session_key.data());
}

Bytes negotiate_message() { return negotiate; }

// MS-NLMP 2.2.1.2, 2.2.1.3, 3.1.5.1.2
void authenticate_message(Buffer& out, const Identity& identity, Nonces nonces, Bytes challenge) {
  expect(challenge.size() >= 48 && !std::memcmp(challenge.data(), magic, 8) &&
             peek(&challenge[8], 4) == 2,
         "the answer to the login is no NTLM challenge",
         RPC_S_SEC_PKG_ERROR);
  const uint32_t offered = peek(&challenge[20], 4);
  if (required_flags & ~offered) {
    throw PeerError{RPC_S_SEC_PKG_ERROR,
                    "the server does not offer NTLMv2 sealing with extended session security, "
                    "128-bit keys and key exchange"};
  }
  Buffer target_info;
  const Bytes pairs = ndr::slice(challenge, peek(&challenge[44], 4), peek(&challenge[40], 2));
  const bool has_time = rewrite_target_info(target_info, pairs, nonces.time);
  Responses responses(identity, nonces, challenge.subspan(24, 8), target_info);
  if (has_time) std::memset(responses.lm.data(), 0, responses.lm.size());

  constexpr size_t mic_at = 72, payload_at = 88;
  const Utf16 domain(identity.domain), user(identity.user), workstation(identity.workstation);
  const Bytes fields[] =
      {responses.lm, responses.nt, domain, user, workstation, responses.encrypted_session_key};
  Writer writer(out);
  writer.bytes(magic);
  writer.put(4, 3);
  size_t offset = payload_at;
  for (const Bytes field : fields) {
    ndr::require(field.size() <= 0xFFFF, ndr::Error::Length);
    writer.put(2, field.size());
    writer.put(2, field.size());
    writer.put(4, std::exchange(offset, offset + field.size()));
  }
  writer.put(4, (offered & (our_flags | TargetInfo)) | Version);
  writer.bytes(version);
  writer.zeroed(payload_at - mic_at);
  for (const Bytes field : fields) writer.bytes(field);

  const Key mic = hmac_md5(nonces.session_key, {negotiate, challenge, out});
  std::copy(mic.begin(), mic.end(), &out[mic_at]);
}

Stream::Stream(const Key& session_key, std::string_view direction) {
  hmac_md5_set_key(&signer_, sizeof(Key), derive(session_key, direction, "signing").data());
  arcfour_set_key(&cipher_, sizeof(Key), derive(session_key, direction, "sealing").data());
}

// MS-NLMP 3.4.4.2, but for the encryption of the checksum, which must come after the message's.
Signature Stream::checksum(Bytes message) {
  Signature signature{1};
  poke(&signature[12], 4, sequence_++);
  hmac_md5_update(&signer_, 4, &signature[12]);
  hmac_md5_update(&signer_, message.size(), message.data());
  hmac_md5_digest(&signer_, 8, &signature[4]);
  return signature;
}

void Stream::encrypt(std::span<uint8_t> bytes) {
  arcfour_crypt(&cipher_, bytes.size(), bytes.data(), bytes.data());
}

Signature Stream::seal(Bytes message, std::span<uint8_t> secret) {
  Signature signature = checksum(message);
  encrypt(secret);
  encrypt({&signature[4], 8});
  return signature;
}

bool Stream::unseal(Bytes message, std::span<uint8_t> secret, Bytes signature) {
  encrypt(secret);
  Signature expected = checksum(message);
  encrypt({&expected[4], 8});
  return signature.size() == expected.size() &&
         memeql_sec(signature.data(), expected.data(), expected.size());
}

}  // namespace rpc::ntlm
