#pragma once
// A bare TCP client on loopback for servers under attack: it sends exactly the bytes given, as
// slowly as the test likes, from any 127.x.y.z source address, and sees the server hang up.

#include <chrono>
#include <string>
#include <string_view>

namespace harvester::testing {

class RawClient {
 public:
  // Connects to 127.0.0.1:port from the given loopback source address.
  explicit RawClient(int port, const std::string& source = "127.0.0.1");
  ~RawClient();
  RawClient(RawClient&& other) noexcept;
  RawClient& operator=(RawClient&& other) noexcept;
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return socket_ >= 0; }
  // False when the server has ended the connection.
  bool Send(std::string_view bytes);
  // Reads until the server ends the connection (true) or the time passes (false); what it sent
  // is kept in Received().
  bool WaitClosed(std::chrono::milliseconds within);
  // Whether the server has ended the connection already (reads what is there, never waits).
  bool Closed() { return WaitClosed(std::chrono::milliseconds{0}); }
  const std::string& Received() const { return received_; }

 private:
  int socket_ = -1;
  bool closed_ = false;
  std::string received_;
};

}  // namespace harvester::testing
