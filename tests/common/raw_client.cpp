/*
 * Opens a loopback TCP connection from a chosen source address, pushes raw bytes through it and
 * notices when the other side hangs up. socket_ owns the descriptor, and -1 means there is no
 * connection; a move hands it over so that one object closes it. WaitClosed is the only reader: it
 * gathers what arrives and remembers the end once seen.
 */
#include "tests/common/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace harvester::testing {

RawClient::RawClient(int port, const std::string& source) {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) return;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  // Binding first fixes the source address; its port stays 0, so the system picks a free one.
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(socket_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(socket_);
    socket_ = -1;
  }
}

RawClient::~RawClient() {
  if (socket_ >= 0) ::close(socket_);
}

RawClient::RawClient(RawClient&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)),
      closed_(other.closed_),
      received_(std::move(other.received_)) {}

RawClient& RawClient::operator=(RawClient&& other) noexcept {
  if (this != &other) {
    if (socket_ >= 0) ::close(socket_);
    socket_ = std::exchange(other.socket_, -1);
    closed_ = other.closed_;
    received_ = std::move(other.received_);
  }
  return *this;
}

bool RawClient::Send(std::string_view bytes) {
  while (!bytes.empty() && socket_ >= 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would kill the test. A send may take only part of the bytes, hence the loop.
    const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return socket_ >= 0;
}

bool RawClient::WaitClosed(std::chrono::milliseconds within) {
  // A client that never connected counts as closed.
  if (socket_ < 0 || closed_) return true;
  const auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{socket_, POLLIN, 0};
    // The time left is worked out anew in each round, so a server that trickles bytes can't
    // stretch the wait. It is clamped to 0 because poll takes a negative timeout as no limit.
    if (::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) {
      return false;
    }
    char buffer[4096];
    const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
    // Zero is an orderly end and a negative result an error such as a reset; both count as closed.
    if (got <= 0) {
      closed_ = true;
      return true;
    }
    received_.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace harvester::testing
