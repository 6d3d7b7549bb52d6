#pragma once
// An HTTP server on 127.0.0.1 (port chosen by the system) built on raw sockets: it records every
// request exactly as it arrived and answers with scripted raw bytes. It also stands in for an
// HTTP proxy, since a proxy receives plain requests with an absolute address.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace harvester::testing {

struct RecordedRequest {
  std::string raw;                       // every byte: request line, headers, empty line, body
  std::string requestLine;               // "GET /path HTTP/1.1"
  std::vector<std::string> headerLines;  // in the order received, without CR LF
  std::string body;

  // The value of the first header of that name (ignoring case), trimmed; empty when absent.
  std::string Header(std::string_view name) const;
  int HeaderCount(std::string_view name) const;
  // headerLines without the Host line, whose port changes from run to run.
  std::vector<std::string> LinesWithoutHost() const;
};

// One client connection, handed to the handler for each request on it.
class ServerConnection {
 public:
  ServerConnection(int socket, int stopEvent);
  bool Send(std::string_view bytes);
  // Ends the connection once the handler returns.
  void Close() { closeAfterReply_ = true; }
  // Ends the connection with a reset (RST) rather than an orderly close once the handler returns.
  void Reset();
  // Waits until the client closes the connection (true), the server stops or the time passes.
  bool WaitForPeerClose(std::chrono::milliseconds timeout);

  bool closeAfterReply() const { return closeAfterReply_; }
  bool peerClosed() const { return peerClosed_; }

 private:
  int socket_;
  int stopEvent_;
  bool closeAfterReply_ = false;
  bool peerClosed_ = false;
};

class RecordingServer {
 public:
  using Handler = std::function<void(const RecordedRequest&, ServerConnection&)>;

  explicit RecordingServer(Handler handler);
  // Answers every request with the same raw bytes.
  explicit RecordingServer(std::string rawReply);
  ~RecordingServer();
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  int Port() const { return port_; }
  std::string HostPort() const;                        // "127.0.0.1:<port>"
  std::string Url(std::string_view path = "/") const;  // "http://127.0.0.1:<port>" + path

  std::vector<RecordedRequest> Requests() const;
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
  // Connections that the client closed (rather than the server).
  int PeerCloses() const;
  bool WaitForPeerCloses(int count, std::chrono::milliseconds timeout) const;

 private:
  void AcceptLoop();
  void Serve(int socket);

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  int stopEvent_ = -1;  // readable once the server stops
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedRequest> requests_;
  int peerCloses_ = 0;
  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::vector<Connection> connections_;  // finished ones are joined as new ones arrive
  std::thread acceptor_;
};

// "HTTP/1.1 <status> <reason>", a Content-Length for body, the extra header lines (each ended by
// CR LF), an empty line and the body.
std::string HttpReply(int status, std::string_view body, std::string_view extraHeaders = {});

}  // namespace harvester::testing
