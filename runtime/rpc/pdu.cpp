#include "runtime/rpc/pdu.h"

#include <algorithm>

#include "runtime/ndr/decoder.h"

namespace rpc {
namespace {

using ndr::peek;
using ndr::Writer;

enum PduType : uint8_t {
  Request = 0,
  Response = 2,
  Fault = 3,
  Bind = 11,
  BindAccepted = 12,
  BindRefused = 13,
  Auth3 = 16
};
enum PduFlag : uint8_t { First = 1, Last = 2 };

constexpr size_t call_header_size = 24, fault_header_size = 32, trailer_size = 8;
constexpr size_t seal_alignment = 16, seal_overhead = trailer_size + sizeof(ntlm::Signature);
constexpr uint8_t ntlm_auth_type = 10, packet_privacy = 6;
// There is one presentation context and one security context.
constexpr uint16_t context_id = 0;
constexpr uint32_t auth_context_id = 0;

bool is_big_endian(Bytes header) { return header[4] >> 4 == 0; }

void write_header(Writer& writer,
                  PduType type,
                  uint8_t flags,
                  size_t body_size,
                  size_t token_size,
                  uint32_t call_id) {
  const size_t size = header_size + body_size + (token_size ? trailer_size + token_size : 0);
  ndr::require(size <= 0xFFFF, ndr::Error::Length);
  const uint8_t start[] = {5, 0, type, flags, 0x10, 0, 0, 0};
  writer.bytes(start);
  writer.put(2, size);
  writer.put(2, token_size);
  writer.put(4, call_id);
}

// MS-RPCE 2.2.2.11
void write_trailer(Writer& writer, uint8_t padding) {
  const uint8_t start[] = {ntlm_auth_type, packet_privacy, padding, 0};
  writer.bytes(start);
  writer.put(4, auth_context_id);
}

// A received PDU, whose header fragment_size() has passed.
struct Fragment {
  Fragment(std::span<uint8_t> pdu, uint32_t call_id)
      : type(pdu[2]),
        flags(pdu[3]),
        big_endian(is_big_endian(pdu)),
        token(pdu.last(peek(&pdu[10], 2, big_endian))),
        content(pdu.first(pdu.size() - (token.empty() ? 0 : trailer_size + token.size()))) {
    expect(peek(&pdu[12], 4, big_endian) == call_id, "the answer belongs to another call");
    if (token.empty()) return;
    const Bytes trailer = pdu.subspan(content.size(), trailer_size);
    expect(trailer[0] == ntlm_auth_type && trailer[1] == packet_privacy &&
               peek(&trailer[4], 4, big_endian) == auth_context_id,
           "the answer is not sealed as agreed",
           RPC_S_SEC_PKG_ERROR);
    padding = trailer[2];
  }

  const uint8_t type;
  const uint8_t flags;
  const bool big_endian;
  const Bytes token;
  const std::span<uint8_t> content;  // from the header up to the trailer
  size_t padding = 0;
};

// MS-RPCE 3.3.3.5.1: statuses that no server may send, success first among them.
constexpr uint32_t forbidden_faults[] = {0x00000000,
                                         0x80000001,
                                         0x80000002,
                                         0x80000003,
                                         0xC0000005,
                                         0xC0000006,
                                         0xC000001D,
                                         0xC0000096,
                                         0xC00000AA,
                                         0xC00000FD,
                                         0xC0000194,
                                         0xC0000235,
                                         0xC0000409,
                                         0xC0000420};

PeerError fault_of(const Fragment& fragment) {
  expect(fragment.content.size() >= call_header_size + 4, "a fault without a status");
  const uint32_t code = peek(&fragment.content[call_header_size], 4, fragment.big_endian);
  expect(std::find(std::begin(forbidden_faults), std::end(forbidden_faults), code) ==
             std::end(forbidden_faults),
         "a fault with a status that no server may send");
  return {code, "RPC fault: " + status::fault_errstr(code)};
}

}  // namespace

size_t fragment_size(Bytes header) {
  expect(header[0] == 5 && header[1] <= 1 && header[4] >> 4 <= 1, "the answer is not DCE/RPC");
  const size_t size = peek(&header[8], 2, is_big_endian(header));
  const size_t token_size = peek(&header[10], 2, is_big_endian(header));
  const size_t least = header_size + (token_size ? trailer_size + token_size : 0);
  expect(size >= least && size <= largest_fragment, "impossible fragment length");
  return size;
}

void write_bind(Buffer& out, uint32_t call_id, const ndr_syntax_id& interface, Bytes token) {
  Writer writer(out);
  write_header(writer, Bind, First | Last, 56, token.size(), call_id);
  writer.put(2, largest_fragment);  // to send
  writer.put(2, largest_fragment);  // to receive
  writer.put(4, 0);                 // a new association group
  writer.put(4, 1);                 // presentation contexts
  writer.put(2, context_id);
  writer.put(2, 1);  // transfer syntaxes
  for (const ndr_syntax_id* syntax : {&interface, &ndr_transfer_syntax}) {
    ndr::ndr_push_struct_blob(out, ndr::Described<ndr_syntax_id>::type, syntax);
  }
  if (token.empty()) return;
  write_trailer(writer, 0);
  writer.bytes(token);
}

// MS-RPCE 2.2.2.10
void write_auth3(Buffer& out, uint32_t call_id, Bytes token) {
  Writer writer(out);
  write_header(writer, Auth3, First | Last, 4, token.size(), call_id);
  writer.zeroed(4);
  write_trailer(writer, 0);
  writer.bytes(token);
}

BindAck read_bind_ack(std::span<uint8_t> pdu, uint32_t call_id) {
  const Fragment fragment(pdu, call_id);
  if (fragment.type == Fault) throw fault_of(fragment);
  return parsing("answer to the bind", [&] {
    ndr::Decoder reader(fragment.content, {.big_endian = fragment.big_endian});
    reader.bytes(header_size);
    if (fragment.type == BindRefused) {
      throw PeerError{RPC_S_CALL_FAILED_DNE,
                      "the server refused the bind, reason " + std::to_string(reader.get(2))};
    }
    expect(fragment.type == BindAccepted, "unexpected answer to the bind");
    reader.get(2);  // what it will send, which our own offer bounds
    const size_t largest_request = std::min<size_t>(reader.get(2), largest_fragment);
    reader.get(4);                // the association group
    reader.bytes(reader.get(2));  // the secondary address
    reader.align(4);
    expect(reader.get(1) == 1, "the bind was answered for other contexts");
    reader.align(4);
    const uint16_t result = reader.get(2), reason = reader.get(2);
    if (result != 0) {
      throw PeerError{
          RPC_S_UNKNOWN_IF,
          "the server refused the bind to this interface, reason " + std::to_string(reason)};
    }
    ndr_syntax_id chosen{};
    reader.whole_record(ndr::Described<ndr_syntax_id>::type, reinterpret_cast<uint8_t*>(&chosen));
    expect(chosen == ndr_transfer_syntax,
           "the server chose a transfer syntax that was not offered");
    expect(largest_request >= call_header_size + seal_alignment + seal_overhead,
           "impossible fragment length");
    return BindAck{largest_request, fragment.token};
  });
}

size_t write_request(Buffer& out, const Call& call, const Stub& stub, size_t sent, size_t largest) {
  const size_t room =
      (largest - call_header_size - (call.session ? seal_overhead : 0)) & -seal_alignment;
  const size_t left = stub.size() - sent, size = std::min(left, room);
  const size_t padded = call.session ? ndr::round_up(size, seal_alignment) : size;
  const uint8_t flags = (sent == 0 ? First : 0) | (size == left ? Last : 0);

  Writer writer(out);
  write_header(writer,
               Request,
               flags,
               call_header_size - header_size + padded,
               call.session ? sizeof(ntlm::Signature) : 0,
               call.id);
  writer.put(4, left);
  writer.put(2, context_id);
  writer.put(2, call.opnum);
  size_t start = 0;
  for (const Bytes piece : stub.pieces) {
    const size_t from = std::max(sent, start), to = std::min(sent + size, start + piece.size());
    if (from < to) writer.bytes(piece.subspan(from - start, to - from));
    start += piece.size();
  }
  if (call.session) {
    writer.zeroed(padded - size);
    write_trailer(writer, padded - size);
    const std::span<uint8_t> pdu(&out[out.size() - writer.position()], writer.position());
    writer.bytes(call.session->outgoing.seal(pdu, pdu.subspan(call_header_size, padded)));
  }
  return sent + size;
}

bool Reply::add(std::span<uint8_t> pdu) {
  const Fragment fragment(pdu, call_.id);
  const bool is_fault = fragment.type == Fault, is_last = fragment.flags & Last;
  expect(is_fault || fragment.type == Response, "unexpected answer to a request");
  expect(fragment.content.size() >= call_header_size, "impossible fragment length");
  const size_t stub_at =
      std::min(is_fault ? fault_header_size : call_header_size, fragment.content.size());
  const std::span<uint8_t> padded = fragment.content.subspan(stub_at);

  // Servers send faults unsigned. A forged one can make a call fail, but never succeed.
  if (!is_fault || !fragment.token.empty()) {
    expect(call_.session || fragment.token.empty(), "a sealed answer to a plain call");
    expect(!call_.session || !fragment.token.empty(),
           "the answer is not sealed",
           RPC_S_SEC_PKG_ERROR);
    expect(!call_.session ||
               call_.session->incoming.unseal(pdu.first(pdu.size() - fragment.token.size()),
                                              padded,
                                              fragment.token),
           "the answer has a wrong signature",
           RPC_S_SEC_PKG_ERROR);
  }
  if (is_fault) {
    // If more of it follows, the stream cannot be used again.
    if (!is_last) throw fault_of(fragment);
    fault_ = fault_of(fragment);
    return true;
  }

  expect(fragment.padding <= padded.size(), "impossible padding");
  const Bytes stub = padded.first(padded.size() - fragment.padding);
  expect(peek(&pdu[20], 2, fragment.big_endian) == context_id,
         "the answer belongs to another interface");
  expect(started_ != bool(fragment.flags & First), "fragments out of order");
  expect(!started_ || fragment.big_endian == big_endian_, "fragments in different byte orders");
  expect(!started_ || is_last || !stub.empty(), "empty fragments");
  expect(stub.size() <= limit_ - size_, "the answer is larger than the largest reply allowed");
  if (stub_) stub_->append(stub);
  size_ += stub.size();
  started_ = true;
  big_endian_ = fragment.big_endian;
  return is_last;
}

}  // namespace rpc
