/*
 * Binds a loopback TCP socket to a port the system picks and reads its number back; the destructor
 * closes the socket, which gives the port up.
 */
#include "tests/common/refused_port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace harvester::testing {

RefusedPort::RefusedPort() : socket_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The zeroed address asks for port 0, a free one, so getsockname has to tell which was given.
  if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "cannot bind a loopback port";
    return;
  }
  port_ = ntohs(address.sin_port);
}

RefusedPort::~RefusedPort() {
  if (socket_ >= 0) close(socket_);
}

std::string RefusedPort::Root() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

}  // namespace harvester::testing
