/*
 * Turns one chosen fault into live loopback behaviour: the constructor starts a refused port, a
 * plain recording server, or a TLS server with a redirecting plain server in front, and the
 * address methods pick whichever of them exists. On the plain server each request asks the page
 * callback for the bytes at its path, and Serve then plays the fault on that connection.
 * HeadOfSize builds header blocks of an exact size for it. PeakMemory stands apart and reads this
 * process's own figures from /proc, so memory used by the server's threads counts as well.
 */
#include "tests/common/fault_server.h"

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <stdexcept>

#include "web/fetch_page.h"

namespace harvester::testing {
namespace {

using namespace std::chrono_literals;
using namespace std::string_view_literals;

// Long enough to outlast every client limit a test meets; the server's stop ends it sooner.
constexpr std::chrono::milliseconds kForever = 10min;

// A "Vm...:" line of /proc/self/status, in bytes.
long StatusBytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // For a line such as "VmRSS:   1234 kB" the field is passed without its colon; the + 1 skips
    // that, stol passes over the blanks and stops at the unit, and the result is 1234 * 1024 =
    // 1,263,616.
    if (line.starts_with(field)) return std::stol(line.substr(field.size() + 1)) * 1024;
  }
  throw std::runtime_error("no " + std::string(field) + " in /proc/self/status");
}

std::string PathOf(const RecordedRequest& request) {
  const std::string& line = request.requestLine;
  // In "GET /a?x=1 HTTP/1.1" start is 4 and end is 6, which leaves "/a". Without a space, npos + 1
  // wraps to 0 and the search begins at the front of the line.
  const size_t start = line.find(' ') + 1;
  const size_t end = line.find_first_of("? ", start);
  return line.substr(start, end - start);
}

std::string Chunk(std::string_view data) {
  char size[32];
  // The size line is hexadecimal: 20 bytes of data are announced as "14". Empty data would give a
  // zero size, which HTTP reads as the last chunk and so as the end of the body.
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + std::string(data) + "\r\n";
}

// Sends the bytes of each piece one at a time, a second apart, while the client stays.
void Trickle(ServerConnection& connection, std::initializer_list<std::string_view> pieces) {
  for (const std::string_view bytes : pieces) {
    for (const char byte : bytes) {
      // The wait is also the one-second pause. It returns true at once when the client closes; a
      // stop of the server cuts it short with false, and the next Send then fails on the same stop
      // event.
      if (!connection.Send(std::string_view(&byte, 1)) || connection.WaitForPeerClose(1s)) return;
    }
  }
  connection.Close();
}

// Sends count bytes of filler in 1 MiB pieces, framed as chunks or not, until the client goes.
void Stream(ServerConnection& connection, std::size_t count, bool chunked) {
  const std::string piece(std::size_t{1} << 20, 'z');
  const std::string chunk = Chunk(piece);
  // Only whole pieces go out, so a count of 1 MiB + 1 sends 2 MiB. With SIZE_MAX the loop ends
  // only through a failed Send, because sent is a multiple of 2^20 and can't equal that count even
  // after wrapping.
  for (std::size_t sent = 0; sent < count; sent += piece.size()) {
    if (!connection.Send(chunked ? chunk : piece)) return;
  }
  connection.Close();
}

// The head and the page go out separately, so that a large page is never copied.
void Serve(Fault fault, std::string_view page, ServerConnection& connection) {
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n";
  // Rounds down: a 5-byte page has a half of 2 bytes. The head still announces the full length,
  // which is how a client can tell that the rest is absent.
  const std::string_view half = page.substr(0, page.size() / 2);
  const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  switch (fault) {
    case Fault::kPage:
      if (connection.Send(head)) connection.Send(page);
      return;
    case Fault::kNeverAnswers:
      connection.WaitForPeerClose(kForever);
      return;
    case Fault::kOneBytePerSecond:
      return Trickle(connection, {head, page});
    case Fault::kStallsMidBody:
      if (connection.Send(head)) connection.Send(half);
      connection.WaitForPeerClose(kForever);
      return;
    case Fault::kResetMidBody:
      if (connection.Send(head)) connection.Send(half);
      // The half is in the client's socket before the reset goes out.
      connection.WaitForPeerClose(500ms);
      // Reset only prepares the socket; the RST leaves when the recording server closes it after
      // this handler returns.
      return connection.Reset();
    case Fault::kTruncatedChunked:
      // A 40-byte page goes out as two chunks of 10 bytes. The page needs at least 4 bytes, since
      // below that the first chunk would be empty and would end the body properly.
      connection.Send(chunkedHead + Chunk(half.substr(0, half.size() / 2)) +
                      Chunk(half.substr(half.size() / 2)));
      return connection.Close();
    case Fault::kEndlessBody:
      connection.Send(chunkedHead);
      return Stream(connection, SIZE_MAX, /*chunked=*/true);
    case Fault::kOversizedBody:
      connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kMaxBodyBytes + 1) +
                      "\r\n\r\n");
      return Stream(connection, kMaxBodyBytes + 1, /*chunked=*/false);
    case Fault::kRedirectLoop:
      // The answer is the same for each path: a client starting at / is sent to /loop and then
      // from /loop to /loop, until its own redirect limit ends it.
      connection.Send(HttpReply(302, "loop", "Location: /loop\r\n"));
      return;
    case Fault::kRedirectToFile:
      connection.Send(HttpReply(302, "file", "Location: file:///etc/passwd\r\n"));
      return;
    case Fault::kRedirectToOtherScheme:
      connection.Send(HttpReply(302, "ftp", "Location: ftp://127.0.0.1/pub/\r\n"));
      return;
    case Fault::kHeaderBlock5000:
      if (connection.Send(HeadOfSize(5000, page.size()))) connection.Send(page);
      return;
    case Fault::kHeaderBlock2048:
      if (connection.Send(HeadOfSize(2048, page.size()))) connection.Send(page);
      return;
    case Fault::kNotHttp:
      // The sv suffix keeps the literal's full length; taken as a plain char pointer, the text
      // would end at its NUL byte.
      connection.Send("SSH-2.0-OpenSSH_9.2p1\r\n\x00\x01\x02 binary \xFF\xFE\r\n\r\n"sv);
      return connection.Close();
    case Fault::kRefused:
    case Fault::kSelfSignedTls:
      break;
  }
  // The constructor gives these two faults other servers, so they don't come here. An exception
  // from this handler would leave a connection's thread uncaught and end the process.
  throw std::logic_error("no plain server for this fault");
}

}  // namespace

std::string_view FaultName(Fault fault) {
  switch (fault) {
    case Fault::kPage:
      return "Page";
    case Fault::kRefused:
      return "Refused";
    case Fault::kNeverAnswers:
      return "NeverAnswers";
    case Fault::kOneBytePerSecond:
      return "OneBytePerSecond";
    case Fault::kStallsMidBody:
      return "StallsMidBody";
    case Fault::kResetMidBody:
      return "ResetMidBody";
    case Fault::kTruncatedChunked:
      return "TruncatedChunked";
    case Fault::kEndlessBody:
      return "EndlessBody";
    case Fault::kOversizedBody:
      return "OversizedBody";
    case Fault::kRedirectLoop:
      return "RedirectLoop";
    case Fault::kRedirectToFile:
      return "RedirectToFile";
    case Fault::kRedirectToOtherScheme:
      return "RedirectToOtherScheme";
    case Fault::kHeaderBlock5000:
      return "HeaderBlock5000";
    case Fault::kHeaderBlock2048:
      return "HeaderBlock2048";
    case Fault::kNotHttp:
      return "NotHttp";
    case Fault::kSelfSignedTls:
      return "SelfSignedTls";
  }
  return "?";
}

FaultServer::FaultServer(Fault fault, PageFor page) : fault_(fault) {
  switch (fault) {
    case Fault::kRefused:
      refused_ = std::make_unique<RefusedPort>();
      break;
    case Fault::kSelfSignedTls:
      // The page for "/" is asked for once and copied, so in this case the callback isn't needed
      // after construction.
      tls_ = std::make_unique<TlsServer>(std::string(page("/")));
      // tls_ has to exist before this server starts, because the handler reads it from another
      // thread as soon as a request arrives.
      toTls_ = std::make_unique<RecordingServer>(
          [this](const RecordedRequest& request, ServerConnection& connection) {
            const std::string& line = request.requestLine;
            const size_t start = line.find(' ') + 1;
            // Unlike PathOf this keeps the query, so "GET /a?x=1 HTTP/1.1" is redirected to
            // "/a?x=1" on the TLS server.
            const std::string target = line.substr(start, line.find(' ', start) - start);
            connection.Send(HttpReply(302, "", "Location: " + tls_->Url(target) + "\r\n"));
          });
      break;
    default:
      server_ = std::make_unique<RecordingServer>(
          [fault, page = std::move(page)](const RecordedRequest& request,
                                          ServerConnection& connection) {
            // Runs on the connection's own thread: with several connections open, page can be
            // called by several threads at once.
            Serve(fault, page(PathOf(request)), connection);
          });
  }
}

// Members are destroyed in reverse order of declaration, so toTls_ joins its threads before tls_,
// which its handler reads, goes away. Keep that order in the class.
FaultServer::~FaultServer() = default;

std::string FaultServer::Root() const {
  // Checked first because kSelfSignedTls has two servers, and the address under test is the TLS
  // one.
  if (tls_) return tls_->Url("");
  if (server_) return server_->Url("");
  return refused_ ? refused_->Root() : std::string();
}

std::string FaultServer::HttpUrl(std::string_view path) const {
  return toTls_ ? toTls_->Url(path) : Url(path);
}

std::size_t FaultServer::Requests() const {
  return server_ ? server_->Requests().size() : 0;
}

bool FaultServer::WaitForClientCloses(int count, std::chrono::milliseconds timeout) const {
  // Without a plain server the answer is false at once, with no wait for the timeout.
  return server_ && server_->WaitForPeerCloses(count, timeout);
}

std::string HeadOfSize(std::size_t blockSize, std::size_t bodyLength) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bodyLength) +
                     "\r\nSet-Cookie: fault=1; path=/\r\nX-Pad: ";
  // The 4 is the closing pair of line ends. For a block of 2,048 and a body of 100 bytes the head
  // so far is 74 bytes, which leaves 1,970 of padding. blockSize must be at least the head's size
  // plus 4, or the unsigned subtraction wraps.
  head += std::string(blockSize - head.size() - 4, 'p') + "\r\n\r\n";
  return head;
}

PeakMemory::PeakMemory() {
  // As in a fresh process: large buffers come from and go back to the system (freeing them
  // raises glibc's threshold, after which they would stay in the heap), and freed memory kept
  // from earlier tests goes back now. Otherwise earlier tests would blur the figure.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  malloc_trim(0);
  // Writing 5 resets the high-water mark to the present size.
  std::ofstream("/proc/self/clear_refs") << "5";
  // The temporary stream above is flushed and closed at its semicolon, so the reset has reached
  // the kernel before this baseline is read.
  startBytes_ = StatusBytes("VmRSS");
}

long PeakMemory::GrowthBytes() const {
  // The mark belongs to the whole process: constructing another PeakMemory resets it for an
  // earlier one too, so measure with one at a time.
  return StatusBytes("VmHWM") - startBytes_;
}

}  // namespace harvester::testing
