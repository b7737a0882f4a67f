#pragma once

#include <memory>

#include "runtime/rpc/binding.h"
#include "runtime/rpc/pdu.h"
#include "runtime/rpc/socket.h"

namespace rpc {

struct Settings {
  Clock::duration timeout;  // for all of one call, and for all of connecting
  size_t largest_reply;
  uint16_t epmapper_port;
  Waiter waiter;
};

// A connection bound to one interface. It makes one call at a time, and never repeats one.
class Connection {
 public:
  // With an identity, every call is sealed.
  static std::unique_ptr<Connection> open(const Binding& binding,
                                          const ndr_syntax_id& interface,
                                          const Settings& settings,
                                          const ntlm::Identity* identity);

  // When a call that begins now must be done.
  Clock::time_point deadline() const { return Clock::now() + settings_.timeout; }

  // Returns the syntax of the reply. A call that gives up waiting for its answer, as its time runs
  // out or the waiter throws, leaves the answer owed, and the next call reads and drops it first.
  // Any other failure but a fault closes the connection, so that the rest of one reply is never
  // taken for the next; so does a drain that runs out of time.
  ndr::Syntax call(uint16_t opnum, const Stub& request, Buffer& reply, Clock::time_point deadline);

  // The host and port, which every failure names.
  const std::string& peer() const { return socket_.name(); }

 private:
  Connection(Socket socket, const Settings& settings)
      : socket_(std::move(socket)), settings_(settings) {}

  void bind(const ndr_syntax_id& interface, const ntlm::Identity* identity, Patience patience);
  ndr::Syntax call(uint16_t opnum, const Stub& request, Buffer& reply, Patience patience);
  void flush(Patience patience);
  void receive(Reply& reply, Patience patience);
  // Valid until the next is asked for.
  std::span<uint8_t> next_fragment(Patience patience);

  Socket socket_;
  const Settings settings_;
  std::optional<ntlm::Session> session_;
  size_t largest_request_ = 0;
  uint32_t last_call_id_ = 0;
  std::optional<Reply> owed_;

  Buffer outbox_;
  uint8_t inbox_[64 << 10];
  std::span<uint8_t> unread_{inbox_, 0};
};

}  // namespace rpc
