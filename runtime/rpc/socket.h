#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace rpc {

using Clock = std::chrono::steady_clock;

// How the program wants a system call made that may wait: `work` is called once, touches nothing
// but its socket, and is back within a moment. Throwing instead gives up the call.
using Waiter = void (*)(void (*work)(void* context), void* context);

// Until when an exchange may take, and how to wait for it.
struct Patience {
  Clock::time_point deadline;
  Waiter waiter;
};

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A TCP stream. Every failure is a NetworkError.
class Socket {
 public:
  // Tries the host's addresses in turn, or only the one that `same_host` is connected to.
  Socket(const std::string& host,
         uint16_t port,
         Patience patience,
         const Socket* same_host = nullptr);

  void send(std::span<const uint8_t> bytes, Patience patience);
  // Waits for one byte at least.
  size_t receive(std::span<uint8_t> room, Patience patience);

  void close() { fd_ = Descriptor(); }
  const std::string& name() const { return name_; }
  void require_open() const;

 private:
  std::vector<sockaddr_storage> resolve(const std::string& host, Patience patience) const;
  int try_connect(Patience patience);
  template <class Call>
  ssize_t wait_for(Call call, Patience patience) const;
  [[noreturn]] void fail(int code, const char* reason = nullptr) const;

  std::string name_;
  sockaddr_storage address_{};
  Descriptor fd_;
};

}  // namespace rpc
