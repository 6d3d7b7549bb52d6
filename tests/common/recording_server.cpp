/*
 * Accepts loopback connections, parses HTTP requests off each, records them and hands them to a
 * handler that writes whatever reply it likes. One thread accepts, and each connection has its own
 * thread in Serve until the peer leaves, the handler asks for a close or the server stops.
 * stopEvent_ is written once and never read, so it stays readable and wakes all the polling
 * threads. requests_ and peerCloses_ are guarded by mutex_, and changed_ wakes tests waiting on
 * them; connections_ belongs to the accepting thread until the destructor has joined it.
 */
#include "tests/common/recording_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace harvester::testing {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char above 127 can have.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// Waits until socket reports one of events, or the stop event fires (false), or timeoutMs passes
// (false; -1 waits without limit). Sleeps in the kernel: an idle server costs nothing.
bool WaitFor(int socket, short events, int stopEvent, int timeoutMs = -1) {
  pollfd fds[2] = {{socket, events, 0}, {stopEvent, POLLIN, 0}};
  while (true) {
    const int ready = poll(fds, 2, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    // The stop event wins even when the socket is ready too. An error or hang-up on the socket
    // counts as ready, so that the caller's next recv or send reports it.
    if (ready <= 0 || fds[1].revents != 0) return false;
    return true;
  }
}

int BoundListener(int& port) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) throw std::runtime_error("socket");
  const int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname reads back below.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 64) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Nothing owns the descriptor yet, so it has to be closed before the throw.
    close(listener);
    throw std::runtime_error("bind");
  }
  port = ntohs(address.sin_port);
  return listener;
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

std::string RecordedRequest::Header(std::string_view name) const {
  const std::string wanted = Lower(name);
  for (const std::string& line : headerLines) {
    const size_t colon = line.find(':');
    // Trim returns a view into the temporary made by substr. That lives until the end of this
    // expression, by which time Lower has copied it.
    if (colon != std::string::npos && Lower(Trim(line.substr(0, colon))) == wanted) {
      return std::string(Trim(std::string_view(line).substr(colon + 1)));
    }
  }
  // An absent header and an empty one both give an empty string; HeaderCount tells them apart.
  return {};
}

int RecordedRequest::HeaderCount(std::string_view name) const {
  const std::string wanted = Lower(name);
  return static_cast<int>(std::count_if(headerLines.begin(), headerLines.end(), [&](const auto& l) {
    const size_t colon = l.find(':');
    return colon != std::string::npos && Lower(Trim(l.substr(0, colon))) == wanted;
  }));
}

std::vector<std::string> RecordedRequest::LinesWithoutHost() const {
  std::vector<std::string> lines;
  for (const std::string& line : headerLines) {
    // The match is case-sensitive, so a line spelled "host:" stays in the list.
    if (!line.starts_with("Host:")) lines.push_back(line);
  }
  return lines;
}

ServerConnection::ServerConnection(int socket, int stopEvent)
    : socket_(socket), stopEvent_(stopEvent) {}

bool ServerConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!WaitFor(socket_, POLLOUT, stopEvent_)) return false;
    const ssize_t sent = send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    // A send may accept only part of the bytes, so the view shrinks until nothing is left. Empty
    // input succeeds without touching the socket.
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

void ServerConnection::Reset() {
  // A zero linger time makes the close that follows the handler send RST.
  const linger abort{1, 0};
  setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  closeAfterReply_ = true;
}

bool ServerConnection::WaitForPeerClose(std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  char buffer[4096];
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // False means either that the time is up or that the server is stopping. The deadline is fixed
    // at the start, so arriving data doesn't extend the wait.
    if (left <= 0 || !WaitFor(socket_, POLLIN, stopEvent_, static_cast<int>(left))) return false;
    // Whatever the client sends during the wait is read and dropped, so a further request sent
    // meanwhile is neither recorded nor answered.
    if (recv(socket_, buffer, sizeof buffer, 0) <= 0) {
      peerClosed_ = true;
      closeAfterReply_ = true;
      return true;
    }
  }
}

RecordingServer::RecordingServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = BoundListener(port_);
  stopEvent_ = eventfd(0, EFD_CLOEXEC);
  // Started last, since the loop uses the listener and the stop event at once.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

RecordingServer::RecordingServer(std::string rawReply)
    : RecordingServer([reply = std::move(rawReply)](const RecordedRequest&, ServerConnection& c) {
        c.Send(reply);
      }) {}

RecordingServer::~RecordingServer() {
  // Set before the event is written, so that threads woken by it already see the stop and don't
  // count their end as a close by the peer.
  stopping_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(stopEvent_, &one, sizeof one);
  // The acceptor is joined first because it alone changes connections_; the descriptors are closed
  // only after the last thread that polls them has ended.
  acceptor_.join();
  for (Connection& connection : connections_)
    connection.thread.join();
  close(listener_);
  close(stopEvent_);
}

std::string RecordingServer::HostPort() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string RecordingServer::Url(std::string_view path) const {
  return "http://" + HostPort() + std::string(path);
}

std::vector<RecordedRequest> RecordingServer::Requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

bool RecordingServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The condition is checked before sleeping, so requests that came before this call count too.
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

int RecordingServer::PeerCloses() const {
  const std::lock_guard lock(mutex_);
  return peerCloses_;
}

bool RecordingServer::WaitForPeerCloses(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return peerCloses_ >= count; });
}

void RecordingServer::AcceptLoop() {
  while (WaitFor(listener_, POLLIN, stopEvent_)) {
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Threads that have finished are reaped at each new connection. Their flag is set as their
    // last step, so join hardly waits, and a long test doesn't pile up dead threads.
    std::erase_if(connections_, [](Connection& connection) {
      if (!*connection.finished) return false;
      connection.thread.join();
      return true;
    });
    // Shared by the thread and its list entry, so the flag stays valid when the entry is moved.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, client, finished] {
      Serve(client);
      // Closing here, after Serve, is what carries out a Reset asked for by the handler.
      close(client);
      *finished = true;
    });
    connections_.push_back({std::move(thread), std::move(finished)});
  }
}

void RecordingServer::Serve(int socket) {
  ServerConnection connection(socket, stopEvent_);
  // Bytes received beyond one request stay here and begin the next one on the same connection.
  std::string pending;
  char buffer[16384];
  const auto readMore = [&]() {
    if (!WaitFor(socket, POLLIN, stopEvent_)) return false;
    const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    pending.append(buffer, static_cast<size_t>(got));
    return true;
  };
  const auto peerGone = [&] {
    // Ends caused by the server's own stop are left out of the count.
    if (stopping_) return;
    const std::lock_guard lock(mutex_);
    ++peerCloses_;
    changed_.notify_all();
  };

  while (!stopping_) {
    size_t headerEnd;
    while ((headerEnd = pending.find("\r\n\r\n")) == std::string::npos) {
      if (!readMore()) return peerGone();
    }
    RecordedRequest request;
    const std::string head = pending.substr(0, headerEnd);
    size_t lineStart = head.find("\r\n");
    request.requestLine = head.substr(0, lineStart);
    while (lineStart != std::string::npos) {
      const size_t next = head.find("\r\n", lineStart + 2);
      // For "GET / HTTP/1.1\r\nHost: a\r\nAccept: b" lineStart is 14 and next is 23, so 7
      // characters from 16 give "Host: a". On the last line next is npos, and substr cuts the huge
      // length at the end of head.
      request.headerLines.push_back(head.substr(lineStart + 2, next - lineStart - 2));
      lineStart = next;
    }
    const std::string lengthText = request.Header("Content-Length");
    const size_t bodyLength = lengthText.empty() ? 0 : std::stoul(lengthText);
    // The 4 is the blank line's "\r\n\r\n": with headerEnd at 50 and a body of 10, reading goes on
    // until 64 bytes are there.
    while (pending.size() < headerEnd + 4 + bodyLength) {
      if (!readMore()) return peerGone();
    }
    request.body = pending.substr(headerEnd + 4, bodyLength);
    request.raw = pending.substr(0, headerEnd + 4 + bodyLength);
    pending.erase(0, request.raw.size());
    {
      const std::lock_guard lock(mutex_);
      // Recorded before the handler runs, so a client that has its reply can rely on finding the
      // request in the list.
      requests_.push_back(request);
      changed_.notify_all();
    }
    handler_(request, connection);
    // Has to come before the next check: WaitForPeerClose sets both flags, and the plain return
    // would leave this close uncounted.
    if (connection.peerClosed()) return peerGone();
    if (connection.closeAfterReply()) return;
  }
}

std::string HttpReply(int status, std::string_view body, std::string_view extraHeaders) {
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  // extraHeaders must be empty or whole lines that each end in CR LF, because the next line adds
  // only the blank line that closes the head.
  reply += extraHeaders;
  reply += "\r\n";
  reply += body;
  return reply;
}

}  // namespace harvester::testing
