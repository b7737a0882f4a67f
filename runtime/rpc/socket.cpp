#include "runtime/rpc/socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <cstring>
#include <future>
#include <thread>

#include "runtime/rpc/error.h"

namespace rpc {
namespace {

// No system call waits longer than this, so that the deadline and interrupts are looked at. The
// socket blocks, with this as its timeout, which saves a poll() for every message.
constexpr std::chrono::milliseconds moment{50};

struct Lookup {
  int error;
  int system_error;  // the errno of EAI_SYSTEM, which is the resolver thread's own
  std::vector<sockaddr_storage> addresses;
};

Lookup look_up(const std::string& host, int flags) {
  addrinfo hints{}, *first = nullptr;
  hints.ai_flags = flags;
  hints.ai_socktype = SOCK_STREAM;
  Lookup lookup{getaddrinfo(host.c_str(), nullptr, &hints, &first), errno, {}};
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(first, freeaddrinfo);
  for (const addrinfo* entry = first; entry; entry = entry->ai_next) {
    std::memcpy(&lookup.addresses.emplace_back(), entry->ai_addr, entry->ai_addrlen);
  }
  return lookup;
}

// What a system call returns that has waited for a moment in vain.
ssize_t not_yet() {
  errno = EAGAIN;
  return -1;
}

}  // namespace

// Repeats a system call until it has an answer: its result, or minus its errno.
template <class Call>
ssize_t Socket::wait_for(Call call, Patience patience) const {
  ssize_t result;
  auto work = [&] {
    result = call();
    if (result < 0) result = -errno;
  };
  do {
    if (Clock::now() >= patience.deadline) return -ETIMEDOUT;
    patience.waiter([](void* context) { (*static_cast<decltype(work)*>(context))(); }, &work);
  } while (result == -EAGAIN || result == -EINTR);
  return result;
}

Socket::Socket(const std::string& host, uint16_t port, Patience patience, const Socket* same_host)
    : name_(host + " port " + std::to_string(port)) {
  const auto addresses = same_host ? std::vector{same_host->address_} : resolve(host, patience);
  int error = EHOSTUNREACH;
  for (size_t i = 0; i < addresses.size(); ++i) {
    address_ = addresses[i];
    // The port lies in the same place in both address families.
    const in_port_t wire_port = htons(port);
    std::memcpy(reinterpret_cast<char*>(&address_) + offsetof(sockaddr_in, sin_port),
                &wire_port,
                sizeof wire_port);
    // An address that stays silent must leave time for the others.
    const auto share = (patience.deadline - Clock::now()) / static_cast<int>(addresses.size() - i);
    error = try_connect({Clock::now() + share, patience.waiter});
    if (!error) return;
  }
  fail(error);
}

std::vector<sockaddr_storage> Socket::resolve(const std::string& host, Patience patience) const {
  Lookup lookup = look_up(host, AI_NUMERICHOST);
  if (!lookup.error) return lookup.addresses;

  // The resolver knows neither our deadline nor interrupts, so it gets a thread that can be left.
  std::packaged_task<Lookup()> task([host] { return look_up(host, 0); });
  std::future<Lookup> answer = task.get_future();
  std::thread(std::move(task)).detach();
  auto is_ready = [&] {
    return answer.wait_for(moment) == std::future_status::ready ? 0 : not_yet();
  };
  if (const ssize_t result = wait_for(is_ready, patience)) fail(-result);
  lookup = answer.get();
  if (lookup.error == EAI_SYSTEM) fail(lookup.system_error);
  if (lookup.error) throw LookupError{lookup.error, name_ + ": " + gai_strerror(lookup.error)};
  return lookup.addresses;
}

// Returns an errno, or 0.
int Socket::try_connect(Patience patience) {
  fd_ = Descriptor(socket(address_.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const int fd = fd_.get();
  if (fd < 0) return errno;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address_), sizeof address_) && errno != EINPROGRESS)
    return errno;

  pollfd writable{fd, POLLOUT, 0};
  auto is_ready = [&] {
    const int ready = poll(&writable, 1, moment.count());
    return ready ? ready : not_yet();
  };
  if (const ssize_t result = wait_for(is_ready, patience); result < 0) return -result;
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size)) return errno;
  if (error) return error;

  const int on = 1;
  const timeval timeout{0, std::chrono::microseconds(moment).count()};
  const bool failed = setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) ||
                      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) ||
                      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) ||
                      fcntl(fd, F_SETFL, 0);
  return failed ? errno : 0;
}

void Socket::send(std::span<const uint8_t> bytes, Patience patience) {
  auto send_some = [&](int flags) {
    return ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | flags);
  };
  // Mostly there is room, and nothing to wait for.
  bytes = bytes.subspan(std::max<ssize_t>(send_some(MSG_DONTWAIT), 0));
  while (!bytes.empty()) {
    const ssize_t sent = wait_for([&] { return send_some(0); }, patience);
    if (sent < 0) fail(-sent);
    bytes = bytes.subspan(sent);
  }
}

size_t Socket::receive(std::span<uint8_t> room, Patience patience) {
  const ssize_t size =
      wait_for([&] { return recv(fd_.get(), room.data(), room.size(), 0); }, patience);
  if (size < 0) fail(-size);
  if (size == 0) fail(ECONNRESET, "The server closed the connection");
  return size;
}

void Socket::require_open() const {
  if (fd_.get() < 0) fail(ENOTCONN, "The connection was closed after an earlier failure");
}

void Socket::fail(int code, const char* reason) const {
  throw NetworkError{code, name_ + ": " + (reason ? reason : std::strerror(code))};
}

}  // namespace rpc
