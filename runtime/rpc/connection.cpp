#include "runtime/rpc/connection.h"

#include "runtime/rpc/epmapper.h"

namespace rpc {
namespace {

// Fragments go out in batches: few system calls, and a buffer that stays in the cache. A batch ends
// just short of two of the kernel's 64 KiB segments, since a small third would cost as much.
constexpr size_t batch_size = 120 << 10;

}  // namespace

std::unique_ptr<Connection> Connection::open(const Binding& binding,
                                             const ndr_syntax_id& interface,
                                             const Settings& settings,
                                             const ntlm::Identity* identity) {
  const Patience patience{Clock::now() + settings.timeout, settings.waiter};
  auto connect = [&](uint16_t port, const Connection* same_host) {
    Socket socket(binding.host, port, patience, same_host ? &same_host->socket_ : nullptr);
    return std::unique_ptr<Connection>(new Connection(std::move(socket), settings));
  };

  uint16_t port = binding.port;
  std::unique_ptr<Connection> mapper;
  if (!port) {
    mapper = connect(settings.epmapper_port, nullptr);
    mapper->bind(epmapper_syntax, nullptr, patience);
    Buffer request, reply;
    write_map_request(request, interface);
    const ndr::Syntax syntax = mapper->call(ept_map_opnum, {{request}}, reply, patience);
    port = read_map_reply(reply, syntax);
    mapper->socket_.close();
  }
  std::unique_ptr<Connection> connection = connect(port, mapper.get());
  connection->bind(interface, identity, patience);
  return connection;
}

void Connection::bind(const ndr_syntax_id& interface,
                      const ntlm::Identity* identity,
                      Patience patience) {
  const uint32_t call_id = ++last_call_id_;
  write_bind(outbox_, call_id, interface, identity ? ntlm::negotiate_message() : Bytes());
  flush(patience);
  const BindAck ack = read_bind_ack(next_fragment(patience), call_id);
  largest_request_ = ack.largest_request;
  if (!identity) return;

  // The last leg has no answer: a server that refuses the login faults the first call.
  const ntlm::Nonces nonces = ntlm::Nonces::fresh();
  Buffer token;
  parsing("NTLM challenge",
          [&] { ntlm::authenticate_message(token, *identity, nonces, ack.token); });
  write_auth3(outbox_, call_id, token);
  flush(patience);
  session_.emplace(nonces.session_key);
}

ndr::Syntax Connection::call(uint16_t opnum,
                             const Stub& request,
                             Buffer& reply,
                             Clock::time_point deadline) {
  return call(opnum, request, reply, {deadline, settings_.waiter});
}

ndr::Syntax Connection::call(uint16_t opnum, const Stub& request, Buffer& stub, Patience patience) {
  socket_.require_open();
  if (owed_) [[unlikely]] {
    receive(*owed_, patience);
    owed_.reset();
  }
  const Call call{++last_call_id_, opnum, session_ ? &*session_ : nullptr};
  Reply reply(call, &stub, settings_.largest_reply);
  try {
    // Whatever came after the last answer makes this stream unfit for a call that may not be
    // repeated.
    expect(unread_.empty(), "more than the answer to the last call");
    size_t sent = 0;
    do {
      sent = write_request(outbox_, call, request, sent, largest_request_);
      if (sent == request.size() || outbox_.size() >= batch_size) flush(patience);
    } while (sent < request.size());
  } catch (...) {
    socket_.close();
    throw;
  }
  receive(reply, patience);
  if (reply.fault()) throw *reply.fault();
  return reply.syntax();
}

// Reads the rest of a reply: that of this call, or the one owed.
void Connection::receive(Reply& reply, Patience patience) {
  try {
    while (!reply.add(next_fragment(patience))) {
    }
    // A server answers one call at a time, so whatever came after the last fragment says that the
    // fragment was cut short of what the server sent. Bytes still on their way are left to the
    // next call: to ask the socket for them would cost every call a system call.
    expect(unread_.empty(), "more than the answer to the call");
  } catch (const NetworkError& error) {
    // Time that runs out leaves the stream as it was, and the next call, with time of its own,
    // reads the rest. An owed answer that takes that time too will not come.
    const bool timed_out = error.code == ETIMEDOUT && Clock::now() >= patience.deadline;
    if (timed_out && !owed_) {
      owed_.emplace(reply.dropping());
    } else {
      socket_.close();
    }
    throw;
  } catch (const PeerError&) {
    socket_.close();
    throw;
  } catch (const std::bad_alloc&) {
    socket_.close();
    throw;
  } catch (...) {
    // The waiter gave up, which leaves the stream as it was.
    if (!owed_) owed_.emplace(reply.dropping());
    throw;
  }
}

void Connection::flush(Patience patience) {
  socket_.send(outbox_, patience);
  outbox_.truncate(0);
}

std::span<uint8_t> Connection::next_fragment(Patience patience) {
  auto have = [&](size_t wanted) {
    while (unread_.size() < wanted) {
      const size_t kept = unread_.size();
      std::memmove(inbox_, unread_.data(), kept);
      // A receive that gives up leaves what came so far to the call that reads on.
      unread_ = {inbox_, kept};
      unread_ = {inbox_, kept + socket_.receive(std::span(inbox_).subspan(kept), patience)};
    }
  };
  have(header_size);
  const size_t size = fragment_size(unread_);
  have(size);
  return std::exchange(unread_, unread_.subspan(size)).first(size);
}

}  // namespace rpc
