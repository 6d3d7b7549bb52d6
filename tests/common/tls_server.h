#pragma once
// An https server on 127.0.0.1 (port chosen by the system) with a self-signed certificate made
// when it starts, which no client trusts.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace harvester::testing {

class TlsServer {
 public:
  // Answers every GET with body.
  explicit TlsServer(std::string body);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  int Port() const { return port_; }
  std::string Url(std::string_view path = "/") const;  // "https://127.0.0.1:<port>" + path
  // Requests that got past the TLS handshake.
  int Requests() const { return requests_; }

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace harvester::testing
