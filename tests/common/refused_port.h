#pragma once
// A loopback port that refuses every connection for as long as the object lives: a socket bound
// to it that never listens, so no other program can take the port meanwhile.

#include <string>

namespace harvester::testing {

class RefusedPort {
 public:
  RefusedPort();
  ~RefusedPort();
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>", no trailing slash.
  std::string Root() const;

 private:
  int socket_ = -1;
  int port_ = 0;
};

}  // namespace harvester::testing
