// A libFuzzer target for everything that reads a peer's bytes.
//
// The first byte picks a reader. For a structure or an operation it is the type's place in the
// module, and the second byte holds the options. An operation's request is followed by its reply,
// and two bytes in front give the request's size.
#include <cstdlib>

#include "librpc/interface/spoolss.h"
#include "runtime/ndr/trail.h"
#include "runtime/rpc/epmapper.h"

namespace {

using namespace ndr;

enum Target : uint8_t { Descriptor = 250, BindAck, Challenge, MapReply, Reply };
enum Option : uint8_t { BigEndian = 1, Ndr64 = 2, Sealed = 4 };

void insist_on(bool condition) {
  if (!condition) std::abort();
}

template <class Work>
bool attempt(Work work) {
  try {
    work();
    return true;
  } catch (Error code) {
    insist_on(code != Error::Alloc);
    // Where it arose is found from what was walked, which must hold whatever the bytes were.
    insist_on(failure_note().find('?') == std::string::npos);
  } catch (const rpc::PeerError&) {
  }
  return false;
}

// Whatever was decoded, even in half, can be copied, printed and encoded. And what the encoder
// makes of a whole message, the decoder takes. No decoding asks for more than its budget.
template <class Pull, class Print, class Push>
void exercise(const Type& type, uint8_t* record, Bytes in, Pull pull, Print print, Push push) {
  const size_t before = gavroc::ledger.bytes_requested;
  const bool whole = attempt([&] { pull(in); });
  insist_on(gavroc::ledger.bytes_requested - before <=
            Budget::multiple * in.size() + Budget::allowance);
  clone_record(type, record);
  Buffer text, out;
  attempt([&] { print(text); });
  // The exception: a query that succeeds without an answer is encoded with a buffer of zeros.
  const bool unanswered =
      std::any_of(type.members.begin(), type.members.end(), [&](const Member& m) {
        return m.room && !pointee(record + m.offset) && !has_failed(type, record);
      });
  if (attempt([&] { push(out); }) && whole && !unanswered)
    insist_on(attempt([&] { require_all_consumed(out, pull(out), type); }));
}

void structure(const Type& type, Bytes in) {
  const Hold record = new_record(type);
  exercise(
      type,
      record.get(),
      in,
      [&](Bytes bytes) { return ndr_pull_struct_blob(bytes, type, record.get()); },
      [&](Buffer& out) { ndr_print_struct_string(out, type, record.get()); },
      [&](Buffer& out) { ndr_push_struct_blob(out, type, record.get()); });
}

void operation(const Type& call, Syntax syntax, Bytes in) {
  const Hold record = new_record(call);
  auto message = [&](Half half, Bytes bytes) {
    exercise(
        call,
        record.get(),
        bytes,
        [&](Bytes bytes) {
          return ndr_pull_function_blob(bytes, call, half, syntax, record.get());
        },
        [&](Buffer& out) { ndr_print_function_string(out, call, half, record.get()); },
        [&](Buffer& out) { ndr_push_function_blob(out, call, half, syntax, record.get()); });
  };
  const size_t size = std::min<size_t>(peek(in.data(), 2), in.size() - 2);
  message(Half::In, in.subspan(2, size));
  // A reply is as large as its request offers, which is the caller's choice and not a peer's.
  for (const Member& m : call.members) {
    const int8_t room = m.room ? m.room : m.kind == Kind::Text ? m.count : 0;
    if (room && sibling(m, room, record.get()) > 0xFFFF) return;
  }
  message(Half::Out, in.subspan(2 + size));
}

// Hands each PDU to `take`, in a block of its own size, until that returns true.
template <class Take>
void pdus(Bytes in, Take take) {
  attempt([&] {
    for (;;) {
      const size_t size = rpc::fragment_size(slice(in, 0, rpc::header_size));
      const Hold pdu = gavroc::data_blob_gavroc_named(slice(in, 0, size));
      if (take(std::span(pdu.get(), size))) return;
      in = in.subspan(size);
    }
  });
}

void run(size_t target, uint8_t options, Bytes in) {
  const Syntax syntax{bool(options & BigEndian), bool(options & Ndr64)};
  Buffer out;
  if (target < spoolss_records.size()) {
    if (spoolss_records[target]->is_public) structure(*spoolss_records[target], in);
  } else if (target - spoolss_records.size() < spoolss_calls.size()) {
    operation(*spoolss_calls[target - spoolss_records.size()], syntax, in);
  } else if (target == Descriptor) {
    structure(Described<security_descriptor>::type, in);
  } else if (target == BindAck) {
    pdus(in, [](auto pdu) { return rpc::read_bind_ack(pdu, 1), true; });
  } else if (target == Challenge) {
    attempt([&] {
      rpc::ntlm::authenticate_message(out, {"user", "domain", "word", "desk"}, {}, in);
    });
  } else if (target == MapReply) {
    attempt([&] { rpc::read_map_reply(in, syntax); });
  } else if (target == Reply) {
    rpc::ntlm::Session session({});
    rpc::Reply reply({2, 0, options & Sealed ? &session : nullptr}, &out, 4096);
    pdus(in, [&](auto pdu) { return reply.add(pdu); });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 4) run(data[0], data[1], {data + 2, size - 2});
  insist_on(gavroc::ledger.live_blocks == 0);
  return 0;
}
