// The PDUs of connection-oriented DCE/RPC (C706 chapter 12, MS-RPCE 2.2.2), without any I/O.
#pragma once

#include <optional>

#include "runtime/ndr/ndr.h"
#include "runtime/rpc/error.h"
#include "runtime/rpc/ntlm.h"

namespace rpc {

using ndr::Buffer;
using ndr::Bytes;

inline constexpr size_t header_size = 16;
inline constexpr size_t largest_fragment = 5840;

// The only transfer syntax that we offer.
inline constexpr ndr_syntax_id ndr_transfer_syntax{
    {0x8A885D04, 0x1CEB, 0x11C9, {0x9F, 0xE8}, {0x08, 0x00, 0x2B, 0x10, 0x48, 0x60}},
    2};

// Runs a parser of what a peer sent below the stub data, where bad bytes break the protocol.
template <class Parse>
auto parsing(const char* what, Parse parse) {
  try {
    return parse();
  } catch (ndr::Error) {
    throw PeerError{RPC_S_PROTOCOL_ERROR, std::string("protocol violation: malformed ") + what};
  }
}

// Checks the first header_size bytes of a PDU, and returns the size of all of it.
size_t fragment_size(Bytes header);

// An empty token binds anonymously.
void write_bind(Buffer& out, uint32_t call_id, const ndr_syntax_id& interface, Bytes token);
void write_auth3(Buffer& out, uint32_t call_id, Bytes token);

struct BindAck {
  size_t largest_request;
  Bytes token;
};
BindAck read_bind_ack(std::span<uint8_t> pdu, uint32_t call_id);

// What the fragments of one call have in common. `session` is null unless the call is sealed.
struct Call {
  uint32_t id;
  uint16_t opnum;
  ntlm::Session* session;
};

// The stub data of a request, in pieces that follow each other.
struct Stub {
  size_t size() const { return pieces[0].size() + pieces[1].size() + pieces[2].size(); }

  Bytes pieces[3];
};

// Appends the fragment that starts at `sent`, and returns where the next one starts.
size_t write_request(Buffer& out, const Call& call, const Stub& stub, size_t sent, size_t largest);

// Puts the fragments of a reply together, or checks and drops them.
class Reply {
 public:
  // Without a stub, the stub data is dropped as it comes, but counts toward the limit.
  Reply(const Call& call, Buffer* stub, size_t limit) : call_(call), stub_(stub), limit_(limit) {}

  // Returns whether the reply is complete. A sealed fragment is decrypted in place.
  bool add(std::span<uint8_t> pdu);

  // The rest of this reply, to be dropped.
  Reply dropping() const {
    Reply rest = *this;
    rest.stub_ = nullptr;
    return rest;
  }

  ndr::Syntax syntax() const { return {.big_endian = big_endian_}; }
  const std::optional<PeerError>& fault() const { return fault_; }

 private:
  const Call call_;
  Buffer* stub_;
  const size_t limit_;
  size_t size_ = 0;  // of the stub data so far
  bool started_ = false;
  bool big_endian_ = false;
  std::optional<PeerError> fault_;
};

}  // namespace rpc
